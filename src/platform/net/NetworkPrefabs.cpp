/*
 * Maps resource names to object factories. The map is built on first use, so registration may run
 * during static initialisation. Registering a name again replaces its factory.
 */
#include "platform/net/NetworkPrefabs.h"

#include <map>

namespace eng::net {

namespace {
std::map<std::string, PrefabFactory>& Registry() {
  static std::map<std::string, PrefabFactory> r;
  return r;
}
}  // namespace

void NetworkPrefabs::Register(const std::string& resource, PrefabFactory factory) {
  Registry()[resource] = std::move(factory);
}

// Null when the name was never registered.
const PrefabFactory* NetworkPrefabs::Find(const std::string& resource) {
  auto it = Registry().find(resource);
  return it == Registry().end() ? nullptr : &it->second;
}

}  // namespace eng::net
