// The record-manager tests' shared helpers and the one manager of the test
// binary, started in a private runtime directory and stopped at the end.
#include "rmtest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace rmtest {

namespace {
std::string g_base;
std::string g_runtime;
std::string g_work;
int g_pid = -1;

class RmEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/rmtest.XXXXXX";
    g_base = mkdtemp(tmpl);
    g_runtime = g_base + "/run";
    g_work = g_base + "/work";
    mkdir(g_runtime.c_str(), 0700);
    mkdir(g_work.c_str(), 0755);
    setenv("XDG_RUNTIME_DIR", g_runtime.c_str(), 1);
    g_pid = start_manager(g_runtime);
    ASSERT_GT(g_pid, 0) << "the record manager did not start";
  }
  void TearDown() override {
    btrieve::Connection c;
    if (c.open(false)) {
      btrieve::Request r;
      btrieve::Reply rep;
      r.operation = btrieve::kStop;
      c.call(r, rep);
    }
    for (int i = 0; i < 100 && c.open(false); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string cmd = "rm -rf '" + g_base + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", g_base.c_str());
  }
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new RmEnvironment);
}  // namespace

const std::string& runtime() { return g_runtime; }
const std::string& work() { return g_work; }

std::string fresh_dir(const std::string& name) {
  static int n = 0;
  std::string d = g_work + "/" + name + "-" + std::to_string(++n);
  mkdir(d.c_str(), 0755);
  return d;
}

std::string program_path(const std::string& name) {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, size_t(n)) : ".";
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../btrieve/" + name;
}

int start_manager(const std::string& runtime_dir) {
  std::string bin = program_path("btrieve");
  pid_t child = fork();
  if (child == 0) {
    setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(bin.c_str(), "btrieve", "/P:2048", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  std::ifstream pid_file(runtime_dir + "/btrieve/pid");
  int pid = -1;
  pid_file >> pid;
  return pid;
}

std::string spec(uint16_t record_length, uint16_t file_flags, uint16_t keys, const std::vector<Seg>& segs,
                 uint16_t page) {
  std::string s = le16(record_length) + le16(page) + le16(keys) + le32(0) + le16(file_flags) + bytes(4);
  for (const Seg& g : segs) {
    s += le16(g.position) + le16(g.length) + le16(g.flags) + le32(0);
    s.push_back(char(g.type));
    s.push_back(char(g.null_value));
    s += bytes(4);
  }
  return s;
}

std::string record(size_t length, const std::string& text, size_t at) {
  std::string r(length, '\0');
  r.replace(at, text.size() < length - at ? text.size() : length - at, text);
  return r;
}

Program::Program(std::string dir) : directory(std::move(dir)) { EXPECT_TRUE(conn_.open(true)); }

Result Program::call(int op, const std::string& data, const std::string& key, int key_number, uint8_t* pos) {
  btrieve::Request r;
  btrieve::Reply rep;
  r.operation = uint16_t(op);
  r.key_number = int8_t(key_number);
  r.data_null = false;
  r.data_capacity = uint16_t(data.size());
  r.data = data;
  r.key_null = false;
  r.key_capacity = uint16_t(key.size());
  r.key = key;
  r.directory = directory;
  uint8_t none[btrieve::kPositionSize] = {};
  std::memcpy(r.position, pos ? pos : none, btrieve::kPositionSize);
  Result out;
  out.data = data;
  out.key = key;
  if (!conn_.call(r, rep)) return out;
  out.status = rep.status;
  out.length = rep.data_length;
  out.data.replace(0, rep.data.size(), rep.data);
  out.key.replace(0, rep.key.size(), rep.key);
  if (pos) std::memcpy(pos, rep.position, btrieve::kPositionSize);
  return out;
}

Result Program::call_null_data(int op, const std::string& key, int key_number, uint8_t* pos) {
  btrieve::Request r;
  btrieve::Reply rep;
  r.operation = uint16_t(op);
  r.key_number = int8_t(key_number);
  r.key_null = key.empty();
  r.key_capacity = uint16_t(key.size());
  r.key = key;
  r.directory = directory;
  uint8_t none[btrieve::kPositionSize] = {};
  std::memcpy(r.position, pos ? pos : none, btrieve::kPositionSize);
  Result out;
  if (!conn_.call(r, rep)) return out;
  out.status = rep.status;
  out.key = key;
  out.key.replace(0, rep.key.size(), rep.key);
  if (pos) std::memcpy(pos, rep.position, btrieve::kPositionSize);
  return out;
}

int Program::create(const std::string& name, const std::string& spec_bytes, int mode) {
  return call(btrieve::kCreate, spec_bytes, zname(name), mode, nullptr).status;
}

int Program::open(const std::string& name, uint8_t* pos, int mode) {
  return call_null_data(btrieve::kOpen, zname(name), mode, pos).status;
}

int Program::close(uint8_t* pos) { return call_null_data(btrieve::kClose, {}, 0, pos).status; }

int Program::insert(uint8_t* pos, const std::string& rec, int key_number) {
  return call(btrieve::kInsert, rec, bytes(255), key_number, pos).status;
}

}  // namespace rmtest
