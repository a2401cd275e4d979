#pragma once
#include <httplib.h>

namespace backend {

// httplib's server with two changes to how a connection is served: an answer goes out in one send
// (httplib writes the headers and the body apart, so a client wakes twice per answer), and the wait
// for a keep-alive connection's next request is a plain poll (httplib's polls for 10 ms and then
// sleeps 1 ms, which delays a request that arrives after a pause).
class BufferedHttpServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace backend
