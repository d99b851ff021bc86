// A private PostgreSQL server for the record-manager tests: initdb into a
// fresh temporary directory, Unix socket only (no TCP), run as `nobody` when
// the tests run as root (the server refuses root), stopped at the end.
#pragma once
#include <string>

namespace rmtest {

class PgCluster {
 public:
  ~PgCluster() { stop(); }
  // Starts the server; false with `error` saying why.
  bool start(std::string& error);
  void stop();
  // Stops the server (fast shutdown: every session is ended), and starts
  // it again on the same data (false with `error`).
  bool shut_down();
  bool start_again(std::string& error);
  // A libpq connection string reaching it (no password: local trust on a
  // socket only its own user, or root, can reach).
  const std::string& conninfo() const { return conninfo_; }
  // A new empty database on it; its connection string.
  std::string new_database(const std::string& name, std::string& error);

 private:
  bool launch_server(std::string& error);
  std::string dir_;
  std::string conninfo_;
  int pid_ = -1;
  int owner_ = -1;  // the process that started it, the only one to stop it
};

// The one server of this test binary, started at its first use; null with
// a failed test when it cannot start.
PgCluster* cluster();
void stop_cluster();

}  // namespace rmtest
