// A fixture for the core library's tests: a fresh working directory per test,
// the re-made PC reset, and helpers for fatal errors. The fatal path runs once
// per process (its nesting count never goes down), so every fatal error is
// raised in a death test's child; the "threadsafe" style runs that child as a
// new process from the start of the test, in the same working directory.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/presenter.h"
#include "platform/testing.h"
#include "screen/screen.h"

namespace core_test {

inline std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spill(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string le16(int v) {
  return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}
inline std::string le32(int64_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// A message file as the layout says: count, table, then `texts` laid end to
// end; each text is stored as given (callers include the NUL).
inline std::string mcv_image(const std::vector<std::string>& texts) {
  const int entries = static_cast<int>(texts.size()) + 1;
  std::string table, body;
  int64_t at = 2 + 4 * entries;
  for (const auto& t : texts) {
    table += le32(at);
    body += t;
    at += static_cast<int64_t>(t.size());
  }
  table += le32(at);
  return le16(entries) + table + body;
}

// A file with a count and a table of our choosing (lying files).
inline std::string raw_image(int count, const std::vector<int64_t>& positions, const std::string& body) {
  std::string s = le16(count);
  for (int64_t p : positions) s += le32(p);
  return s + body;
}

inline const uint8_t* cell(const uint8_t* screen, int column, int row) {
  return screen + (row * 80 + column) * 2;
}
inline std::string text_at(const uint8_t* screen, int column, int row, int width) {
  std::string t;
  for (int i = 0; i < width; ++i) t += static_cast<char>(cell(screen, column + i, row)[0]);
  return t;
}

// What a child saw after control came back to its recovery point.
struct Recovered {
  int value = 0;
  int column = 0, row = 0;  // cursor
  std::vector<uint8_t> screen = std::vector<uint8_t>(4000);
};

// A presenter that keeps the display as the program leaves it: finish()
// (the exit path) writes the cells and the cursor to final.bin.
class FinalScreen : public platform::Presenter {
 public:
  int colours() const override { return 16; }
  bool draws() const override { return false; }
  void draw(const platform::Screen&) override {}
  bool input(int, platform::KeySink&) override { return false; }
  void bell() override { ++bells; }
  void finish(const platform::Screen& screen) override {
    FILE* out = std::fopen("final.bin", "wb");
    const int head[3] = {bells, screen.cursor_column, screen.cursor_row};
    std::fwrite(head, sizeof head, 1, out);
    std::fwrite(screen.cells, 1, 4000, out);
    std::fclose(out);
  }
  void emergency() override {}
  int bells = 0;
};

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    style_ = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    old_dir_ = std::filesystem::current_path();
    if (const char* inherited = std::getenv("VELTO_CORE_TEST_DIR")) {
      dir_ = inherited;  // a death test's child
    } else {
      char name[] = "/tmp/velto-core-XXXXXX";
      ASSERT_NE(mkdtemp(name), nullptr);
      dir_ = name;
      owner_ = true;
      setenv("VELTO_CORE_TEST_DIR", name, 1);
    }
    std::filesystem::current_path(dir_);
    platform::testing::reset();
    COLOR = 1;
    EXPLODEM = 0;
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    if (owner_) {
      unsetenv("VELTO_CORE_TEST_DIR");
      std::filesystem::remove_all(dir_);
    }
    GTEST_FLAG_SET(death_test_style, style_);
  }

  // In the child: registers a recovery point, runs `fatal`, and when control
  // comes back writes what it found for the parent, runs `after`, and ends
  // the child with 0.
  static void recover(const std::function<void()>& fatal, const std::function<void()>& after = {}) {
    static std::jmp_buf point;
    const int value = setjmp(point);
    if (value == 0) {
      DISASTER = &point;
      fatal();
      std::_Exit(3);  // a fatal routine returned
    }
    FILE* out = std::fopen("recovered.bin", "wb");
    const int head[3] = {value, CURCURX(), CURCURY()};
    std::fwrite(head, sizeof head, 1, out);
    std::fwrite(FRZSEG(), 1, 4000, out);
    std::fclose(out);
    if (after) after();
    std::_Exit(0);
  }
  static Recovered recovered() { return read_state("recovered.bin"); }
  static Recovered read_state(const char* name) {
    Recovered r;
    FILE* in = std::fopen(name, "rb");
    if (in == nullptr) return r;
    int head[3] = {};
    if (std::fread(head, sizeof head, 1, in) == 1) {
      r.value = head[0];
      r.column = head[1];
      r.row = head[2];
    }
    if (std::fread(r.screen.data(), 1, 4000, in) != 4000) r.screen.assign(4000, 0);
    std::fclose(in);
    return r;
  }

  // In the child: the display at exit goes to final.bin.
  static void keep_final_screen() { platform::replace_presenter(std::make_unique<FinalScreen>()); }
  // What the child left: `value` holds the bells sounded.
  static Recovered final_screen() { return read_state("final.bin"); }

  // The log's lines, each still ending in CR.
  static std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    std::istringstream in(slurp("CATASTRO.TXT"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The message part of log line `i`, after "dd-MMM-yy hh:mm:ss ", CR removed.
  static std::string logged(size_t i = 0) {
    auto lines = log_lines();
    if (i >= lines.size()) return "(no line " + std::to_string(i) + ")";
    std::string l = lines[i];
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return l.size() >= 19 ? l.substr(19) : "(short line: " + l + ")";
  }

  std::string dir_;
  std::filesystem::path old_dir_;
  bool owner_ = false;
  std::string style_;
};

}  // namespace core_test
