#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/net/wire/Messages.h"

namespace rooms {

struct Session;

struct Actor {
  uint16_t number = 0;
  Session* session = nullptr;  // null while the seat is kept for a departed participant
  eng::net::Properties props;
  uint64_t token = 0;  // proves a rejoin
  double leftAt = 0;
  bool active() const { return session != nullptr; }
};

struct Room {
  std::string version, name;
  uint64_t serial = 0;                 // creation order, for the oldest-first random join
  eng::net::msg::RoomOptions options;  // playerTtlMs resolved, never -1
  eng::net::Properties props;
  std::vector<Actor> actors;  // by actor number
  // A number is never given twice while the room lives: one that came round again would let a
  // newcomer pass for whoever holds it. They travel as 16 bits, and 0 stands for nobody.
  static constexpr uint32_t kLastActor = 65535;
  uint32_t nextActor = 1;
  uint16_t master = 0;
  std::vector<eng::net::msg::ViewInfo> views;  // the creation cache, oldest first
  std::map<uint32_t, uint16_t> sceneOwners;    // scene views handed away from the master
  double emptySince = -1;                      // no active participant since then
  bool joinable = false;                       // as the directory was last told

  // Takes a random newcomer now.
  bool Joinable() const { return TakesNewcomers() && options.listed && HasFreeSeat() && ActiveCount() > 0; }

  Actor* FindActor(uint16_t number);
  Actor* FindActive(uint16_t number);
  Actor* SeatOf(const Session* s);  // the seat this connection is in, if any
  eng::net::msg::ViewInfo* FindView(uint32_t view);
  int ActiveCount() const;
  bool HasFreeSeat() const { return options.maxPlayers == 0 || actors.size() < options.maxPlayers; }
  // Open to newcomers: as its flags say, and while it has numbers left to give.
  bool TakesNewcomers() const { return options.open && nextActor <= kLastActor; }
  // The owner a stream or a transfer is checked against: 0 stands for the master.
  uint16_t EffectiveOwner(uint32_t view);
  // The next active participant after `after`, wrapping; 0 when nobody is active.
  uint16_t NextMaster(uint16_t after) const;
  std::vector<eng::net::msg::ActorInfo> ActorInfos() const;
};

}  // namespace rooms
