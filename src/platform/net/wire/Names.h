#pragma once
#include <cstdint>
#include <string>

namespace eng::net {

// Room names: 1 to 32 of A-Z a-z 0-9 _ -. Versions: 1 to 32 printable ASCII characters, no spaces.
bool ValidRoomName(const std::string& name);
bool ValidVersion(const std::string& version);

// Codes of a refused join, with the text that travels with them. Wire values: never renumber.
enum class JoinError : uint16_t {
  NoSuchRoom = 1,
  RoomFull = 2,
  RoomClosed = 3,
  NoRandomMatch = 4,
  NameTaken = 5,
  BadName = 6,
  AlreadyInRoom = 7,
  BadOptions = 8,
  SeatGone = 9,
  NotReady = 10,
  Moved = 11,             // with a redirect: for a client that cannot follow it
  TooManyRedirects = 12,  // the client's own: the servers sent it round
};
const char* JoinErrorText(JoinError e);

}  // namespace eng::net
