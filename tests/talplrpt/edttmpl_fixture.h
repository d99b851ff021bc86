// The interactive screens' tests: a host directory with a talpolls.mcv made
// from a table of messages, the questionnaire list loaded from it as the
// program loads it, a known start-up screen, and a key script in phases. Each
// time the program waits for a key with nothing queued, the screen is taken
// as a snapshot and the next phase's keys are queued (after its action, if
// any); with no phase left, Esc is queued and the overrun is counted.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "talplrpt/talplrpt.h"

namespace menu_test {

constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kF1 = 0x3B00;
constexpr int kUp = 0x4800;
constexpr int kDown = 0x5000;
constexpr int kPgUp = 0x4900;
constexpr int kPgDn = 0x5100;
constexpr int kEnd = 0x4F00;

// A message file with messages 0 to 213 (all empty unless given).
inline std::string mcv_bytes(const std::map<int, std::string>& messages) {
  const int count = 214;
  std::string body;
  std::vector<uint32_t> positions;
  const uint32_t start = 2 + 4 * (count + 1);
  for (int i = 0; i < count; ++i) {
    positions.push_back(start + static_cast<uint32_t>(body.size()));
    auto it = messages.find(i);
    if (it != messages.end()) body += it->second;
    body += '\0';
  }
  positions.push_back(start + static_cast<uint32_t>(body.size()));
  std::string bytes;
  const uint16_t n = count + 1;
  bytes += static_cast<char>(n & 0xFF);
  bytes += static_cast<char>(n >> 8);
  for (uint32_t p : positions)
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>((p >> (8 * b)) & 0xFF);
  return bytes + body;
}

inline int name_msg(int slot) { return QNNAMMSG + slot; }
inline int question_msg(int slot, int k) { return QNTXTMSG + 20 * slot + k; }

struct Snapshot {
  uint8_t cells[4000] = {};
  int cursor_size = 0;
  int cursor_x = 0;
  int cursor_y = 0;

  int glyph(int column, int row) const { return cells[(row * 80 + column) * 2]; }
  int attribute(int column, int row) const { return cells[(row * 80 + column) * 2 + 1]; }
  std::string text(int column, int row, int width) const {
    std::string t;
    for (int i = 0; i < width; ++i) t += static_cast<char>(glyph(column + i, row));
    return t;
  }
  // True when the text stands anywhere on the screen.
  bool shows(const std::string& wanted) const {
    for (int row = 0; row < 25; ++row)
      if (text(0, row, 80).find(wanted) != std::string::npos) return true;
    return false;
  }
};

struct Phase {
  std::vector<int> keys;
  std::function<void()> action;
};

struct Script {
  std::vector<Phase> phases;
  std::function<void()> on_poll;  // at every look for keys without waiting (delays)
  std::vector<Snapshot> snaps;
  size_t next = 0;
  int overruns = 0;
};

inline Script*& script() {
  static Script* current = nullptr;
  return current;
}

inline void pump(bool wait) {
  if (!wait) {
    if (script()->on_poll) script()->on_poll();
    return;
  }
  Script& s = *script();
  Snapshot snap;
  std::memcpy(snap.cells, FRZSEG(), sizeof snap.cells);
  snap.cursor_size = CURCURS();
  snap.cursor_x = CURCURX();
  snap.cursor_y = CURCURY();
  s.snaps.push_back(snap);
  if (s.next >= s.phases.size()) {
    ++s.overruns;
    platform::push_key(kEsc);
    return;
  }
  Phase& phase = s.phases[s.next++];
  if (phase.action) phase.action();
  for (int key : phase.keys) platform::push_key(static_cast<uint16_t>(key));
}

inline std::vector<int> typed(const std::string& text) { return {text.begin(), text.end()}; }
inline std::vector<int> keys(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The host directory with its questionnaire file open and listed.
class MenuHost : public HostDir {
 protected:
  void SetUp() override {
    HostDir::SetUp();
    COLOR = 1;
    EXPLODEM = 1;
    SETWIN(nullptr, 0, 0, 79, 24, 1);
    PROFF(0, 0);
    SETATR(7);
    // The screen the program found: '+' in 02h everywhere.
    uint8_t* screen = FRZSEG();
    for (int i = 0; i < 2000; ++i) {
      screen[i * 2] = '+';
      screen[i * 2 + 1] = 0x02;
    }
    std::memcpy(SAVSCN, screen, sizeof SAVSCN);
  }
  void TearDown() override {
    platform::set_key_pump(nullptr);
    script() = nullptr;
    platform::testing::fail_next_opens(0, 0);
    if (QNMBK != nullptr) {
      CLSMSG(QNMBK);
      RSTMBK();
      QNMBK = nullptr;
    }
    // The program keeps its list and table to the end; a test gives them back.
    for (int i = 0; i < QNCOUNT; ++i) {
      std::free(QNNAMES[i]);
      QNNAMES[i] = nullptr;
    }
    std::free(TMPLTAB);
    QNCOUNT = 0;
    TMPLTAB = nullptr;
    HostDir::TearDown();
  }

  // Writes talpolls.mcv (and TALPLRPT.SPC when given), then lists the
  // questionnaires and loads their templates.
  void load(const std::map<int, std::string>& messages, const char* templates = nullptr) {
    write("talpolls.mcv", mcv_bytes(messages));
    if (templates != nullptr) write("TALPLRPT.SPC", templates);
    INIMSG(2048);
    QNMBK = OPNMSG("talpolls.mcv");
    QNCOUNT = 0;
    TMPLTAB = nullptr;
    LOADQNS();
  }

  void run(Script& s, const std::function<void()>& body) {
    script() = &s;
    platform::set_key_pump(pump);
    body();
    platform::set_key_pump(nullptr);
    script() = nullptr;
    EXPECT_EQ(s.overruns, 0) << "the program waited for more keys than the script has";
    EXPECT_EQ(s.next, s.phases.size()) << "phases left unused";
  }

  static bool screen_is_startup() { return std::memcmp(FRZSEG(), SAVSCN, sizeof SAVSCN) == 0; }
};

}  // namespace menu_test
