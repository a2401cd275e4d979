#pragma once
// A throwaway PostgreSQL 15 cluster on a free loopback port, with its data in a private temp
// folder: the fixture of the tests that run the backend's store on PostgreSQL. Postgres() starts one
// for the whole test binary; each test makes a database of its own in it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FreePort.h"
#include "TempDir.h"

namespace kel::testing {

// A throwaway PostgreSQL 15 cluster. initdb refuses root, so as root it runs as "postgres".
class PostgresServer {
 public:
  PostgresServer() {
    const std::string bin = "/usr/lib/postgresql/15/bin/";
    if (!std::filesystem::exists(bin + "initdb") || !std::filesystem::exists(bin + "pg_ctl")) {
      why_ = "PostgreSQL 15 is not installed (" + bin + ")";
      return;
    }
    dir_ = MakeTempDir("kelvara-pg");
    if (dir_.empty()) {
      why_ = "no temporary folder";
      return;
    }
    std::string as;
    if (geteuid() == 0) {
      passwd* pw = getpwnam("postgres");
      if (!pw || !std::filesystem::exists("/usr/sbin/runuser")) {
        why_ = "running as root without a postgres user to run initdb as";
        return;
      }
      if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        why_ = "cannot hand the temporary folder to postgres";
        return;
      }
      as = "/usr/sbin/runuser -u postgres -- ";
    }
    const std::string log = dir_ + "/log";
    if (std::system((as + bin + "initdb -D " + dir_ + "/data -A trust -U kelvara --no-locale -E UTF8 >" +
                     log + " 2>&1")
                        .c_str()) != 0) {
      why_ = "initdb failed, see " + log;
      return;
    }
    for (int attempt = 0; attempt < 3 && conninfo_.empty(); ++attempt) {
      const int port = FreeLoopbackPort(SOCK_STREAM);
      const std::string opts = "-p " + std::to_string(port) + " -k " + dir_ +
                               " -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off";
      // The server writes its own log, as the user it runs as.
      if (std::system((as + bin + "pg_ctl -D " + dir_ + "/data -w -t 30 -l " + dir_ + "/server.log -o '" +
                       opts + "' start >>" + log + " 2>&1")
                          .c_str()) == 0)
        conninfo_ = "host=127.0.0.1 port=" + std::to_string(port) + " user=kelvara dbname=postgres";
    }
    if (conninfo_.empty()) why_ = "pg_ctl start failed, see " + dir_ + "/server.log";
    stopCmd_ = as + bin + "pg_ctl -D " + dir_ + "/data -m immediate -w stop >/dev/null 2>&1";
  }
  ~PostgresServer() {
    if (!conninfo_.empty()) [[maybe_unused]]
      int rc = std::system(stopCmd_.c_str());
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::string& conninfo() const { return conninfo_; }
  const std::string& why() const { return why_; }

 private:
  std::string dir_, conninfo_, why_, stopCmd_;
};

inline PostgresServer& Postgres() {
  static PostgresServer server;
  return server;
}

}  // namespace kel::testing
