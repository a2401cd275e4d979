/*
 * Lookups over a room's seats and views, where a seat without a session counts as kept but
 * inactive, and 0 means nobody.
 */
#include "rooms/Room.h"

#include "platform/net/wire/Limits.h"

namespace rooms {

using namespace eng::net;

Actor* Room::FindActor(uint16_t number) {
  for (auto& a : actors)
    if (a.number == number) return &a;
  return nullptr;
}

Actor* Room::FindActive(uint16_t number) {
  Actor* a = FindActor(number);
  return a && a->active() ? a : nullptr;
}

Actor* Room::SeatOf(const Session* s) {
  for (auto& a : actors)
    if (a.session == s) return &a;
  return nullptr;
}

msg::ViewInfo* Room::FindView(uint32_t view) {
  for (auto& v : views)
    if (v.view == view) return &v;
  return nullptr;
}

int Room::ActiveCount() const {
  int n = 0;
  for (auto& a : actors) n += a.active() ? 1 : 0;
  return n;
}

// Views numbered below kViewsPerActor are looked up in sceneOwners, the rest in the creation
// cache; an unknown view or a stored 0 falls to the master.
uint16_t Room::EffectiveOwner(uint32_t view) {
  uint16_t owner = 0;
  if (view >= Limits::kViewsPerActor) {
    if (auto* v = FindView(view)) owner = v->owner;
  } else if (auto it = sceneOwners.find(view); it != sceneOwners.end()) {
    owner = it->second;
  }
  return owner == 0 ? master : owner;
}

// Relies on actors being in number order: with 2 and 5 active, after 2 comes 5, and after 5 the
// second loop wraps to 2.
uint16_t Room::NextMaster(uint16_t after) const {
  for (auto& a : actors)
    if (a.active() && a.number > after) return a.number;
  for (auto& a : actors)
    if (a.active()) return a.number;
  return 0;
}

std::vector<msg::ActorInfo> Room::ActorInfos() const {
  std::vector<msg::ActorInfo> out;
  for (auto& a : actors) out.push_back({a.number, a.active(), a.props});
  return out;
}

}  // namespace rooms
