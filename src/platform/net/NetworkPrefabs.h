#pragma once
#include <functional>
#include <string>

#include "platform/engine/Math.h"

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace eng::net {

// Builds the object of a resource name at a position and z rotation (degrees), for creation
// over the network. The object gets a NetworkView if the factory gives it none.
using PrefabFactory = std::function<GameObject*(Engine&, Vec3 position, float rotation)>;

class NetworkPrefabs {
 public:
  static void Register(const std::string& resource, PrefabFactory factory);
  static const PrefabFactory* Find(const std::string& resource);
};

}  // namespace eng::net
