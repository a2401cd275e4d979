#pragma once

namespace svc {

// What the connections of one HTTP service may take of it (see svc::BufferedHttpServer); the config
// members of the same names set them.
struct ConnectionLimits {
  int requestTimeoutSeconds = 10;  // for a whole request, headers and body
  int maxConnections = 512;        // open at once, in all; keep it below the open-file limit
  // One player's device keeps one connection; players behind one NAT or proxy share an address.
  int maxConnectionsPerAddress = 32;
};

}  // namespace svc
