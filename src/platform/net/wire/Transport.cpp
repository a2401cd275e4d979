/*
 * Maps each disconnect cause to its enumerator's spelling, as a static string that the caller must
 * not free.
 */
#include "platform/net/wire/Transport.h"

namespace eng::net {

const char* DisconnectCauseName(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::None:
      return "None";
    case DisconnectCause::ClientTimeout:
      return "ClientTimeout";
    case DisconnectCause::ServerTimeout:
      return "ServerTimeout";
    case DisconnectCause::DisconnectByServer:
      return "DisconnectByServer";
    case DisconnectCause::DisconnectByClient:
      return "DisconnectByClient";
    case DisconnectCause::VersionRefused:
      return "VersionRefused";
    case DisconnectCause::ServerFull:
      return "ServerFull";
    case DisconnectCause::BadMessage:
      return "BadMessage";
    case DisconnectCause::TooMuchTraffic:
      return "TooMuchTraffic";
  }
  // A cause can be built from any 32-bit number, so a value with no enumerator still gets a
  // printable name, not a null pointer.
  return "Unknown";
}

}  // namespace eng::net
