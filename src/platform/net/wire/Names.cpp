/*
 * Checks names and version strings against a length limit and a permitted set of characters, and
 * turns a join error code into a fixed English sentence. The functions share no state and do not
 * call each other.
 */
#include "platform/net/wire/Names.h"

#include "platform/net/wire/Limits.h"

namespace eng::net {

bool ValidRoomName(const std::string& name) {
  if (name.empty() || name.size() > Limits::kMaxRoomName) return false;
  for (char c : name) {
    // Spelled-out ASCII ranges keep the result independent of the locale. One space, dot or byte
    // of an accented UTF-8 letter rejects the whole name.
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool ValidVersion(const std::string& version) {
  if (version.empty() || version.size() > Limits::kMaxVersion) return false;
  // Keeps '!' (33) to '~' (126). Bytes above 127 fail either way: as negative values where char is
  // signed, as too large where it is not.
  for (char c : version)
    if (c <= ' ' || c > '~') return false;
  return true;
}

const char* JoinErrorText(JoinError e) {
  switch (e) {
    case JoinError::NoSuchRoom:
      return "No room of that name";
    case JoinError::RoomFull:
      return "The room is full";
    case JoinError::RoomClosed:
      return "The room is closed";
    case JoinError::NoRandomMatch:
      return "No open room to join";
    case JoinError::NameTaken:
      return "A room of that name exists";
    case JoinError::BadName:
      return "The room name is not valid";
    case JoinError::AlreadyInRoom:
      return "Already in a room";
    case JoinError::BadOptions:
      return "The room options are not valid";
    case JoinError::SeatGone:
      return "The seat is no longer kept";
    case JoinError::NotReady:
      return "Not connected";
    case JoinError::Moved:
      return "The room is on another server, and this game is too old to follow it there";
    case JoinError::TooManyRedirects:
      return "The room servers sent this game from one to another too many times";
  }
  // Reached when a number outside the enumerators was cast to JoinError.
  return "Refused";
}

}  // namespace eng::net
