// A real record manager for the access-layer tests: `btrieve /P:2048` from
// this build, started once per test binary on a private runtime directory
// and stopped with `butil -stop` at the end. A death-test child inherits the
// running one through the environment instead of starting its own.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "talkwd/talkwd.h"

namespace rmtest {

inline std::string build_dir() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string exe(path);
  std::string dir = exe.substr(0, exe.rfind('/'));  // BUILD/tests
  return dir.substr(0, dir.rfind('/'));
}

inline std::string btrieve_tool(const char* name) { return build_dir() + "/btrieve/" + name; }

inline std::string read_file(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// The home of the test's record manager: HOME/run is its runtime directory,
// HOME/data the current directory of the tests.
class Server : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* home = std::getenv("TALKWD_TEST_RM_HOME")) {  // a death-test child
      home_ = home;
      owner_ = false;
    } else {
      char pattern[] = "/tmp/talkwd-rm.XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      home_ = pattern;
      mkdir((home_ + "/run").c_str(), 0700);
      mkdir((home_ + "/data").c_str(), 0700);
      setenv("TALKWD_TEST_RM_HOME", home_.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (home_ + "/run").c_str(), 1);
      std::string load = btrieve_tool("btrieve") + " /P:2048 >/dev/null 2>&1";
      started_ = std::system(load.c_str()) == 0;
      owner_ = true;
      // A test that ends the program (a fatal error) still unloads it.
      std::atexit([] {
        if (running()) (void)std::system((btrieve_tool("butil") + " -stop >/dev/null 2>&1").c_str());
      });
      running() = started_;
    }
    ASSERT_EQ(chdir((home_ + "/data").c_str()), 0);
  }
  void TearDown() override {
    if (owner_ && started_) {
      running() = false;
      std::string stop = btrieve_tool("butil") + " -stop >/dev/null 2>&1";
      if (std::system(stop.c_str()) != 0) ADD_FAILURE() << "butil -stop failed";
    }
    if (owner_) {
      if (chdir("/") != 0) ADD_FAILURE() << "chdir /";
      std::string rm = "rm -rf '" + home_ + "'";
      (void)std::system(rm.c_str());
    }
  }
  static bool& running() {
    static bool loaded = false;
    return loaded;
  }
  bool started() const { return started_ || !owner_; }
  const std::string& home() const { return home_; }

 private:
  std::string home_;
  bool owner_ = false;
  bool started_ = false;
};

Server* server();

// Makes and enters a fresh directory under the data directory, so each test
// has its own files.
inline std::string enter_fresh_dir(const char* name) {
  std::string dir = server()->home() + "/data/" + name;
  std::string rm = "rm -rf '" + dir + "'";
  (void)std::system(rm.c_str());
  mkdir(dir.c_str(), 0700);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  return dir;
}

// A key segment for a create specification.
struct Segment {
  int position;  // 1-based
  int length;
  int flags;     // 01h duplicates, 02h modifiable, 10h another segment follows, 100h typed
  int type;      // extended type, with flags 100h (0 string, 11 zstring, 14 unsigned)
};

// The file specification and key segments, 16 bytes each, as create takes them.
inline std::vector<uint8_t> specification(int record_length, int keys, int file_flags,
                                          const std::vector<Segment>& segments) {
  std::vector<uint8_t> layout(16 + 16 * segments.size(), 0);
  auto put = [&](size_t at, int value) {
    layout[at] = static_cast<uint8_t>(value);
    layout[at + 1] = static_cast<uint8_t>(value >> 8);
  };
  put(0, record_length);
  put(2, 1024);
  put(4, keys);
  put(10, file_flags);
  for (size_t i = 0; i < segments.size(); ++i) {
    size_t at = 16 + 16 * i;
    put(at, segments[i].position);
    put(at + 2, segments[i].length);
    put(at + 4, segments[i].flags);
    layout[at + 10] = static_cast<uint8_t>(segments[i].type);
  }
  return layout;
}

inline void create(const char* name, int record_length, int keys, int file_flags,
                   const std::vector<Segment>& segments) {
  std::vector<uint8_t> layout = specification(record_length, keys, file_flags, segments);
  RMCREATE(name, layout.data(), static_cast<int>(layout.size()), 0);
}

}  // namespace rmtest
