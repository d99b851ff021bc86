// A private host directory for each test: the re-made PC reset (no keys, so
// every key read is Esc), the current directory a fresh temporary one, the
// tally store empty. Helpers write and read files there.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing.h"
#include "talplrpt/talplrpt.h"

class HostDir : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::reset();
    char templ[] = "/tmp/talplrpt-test.XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    ASSERT_EQ(getcwd(old_, sizeof old_) != nullptr, true);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    QNFIRST = QNLAST = nullptr;
  }
  void TearDown() override {
    if (chdir(old_) != 0) ADD_FAILURE() << "cannot go back to " << old_;
    std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
  }

  static void write(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

  // The entries of one question as "text total/male/paid" lines.
  static std::string entries(const char* name8, int question) {
    std::string out;
    for (QNREC* r = QNFIRST; r != nullptr; r = r->next) {
      if (std::string(r->name) != name8) continue;
      for (ANSENT* e = r->first[question - 1]; e != nullptr; e = e->next)
        out += std::string(e->text) + " " + std::to_string(e->total) + "/" +
               std::to_string(e->male) + "/" + std::to_string(e->paid) + "\n";
    }
    return out;
  }

  std::string dir_;
  char old_[4096] = {};
};
