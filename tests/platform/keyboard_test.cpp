// Terminal bytes through the real decoder and the key queue, as a table: the
// xterm, tmux/console and rxvt forms, Alt, UTF-8, the Esc that is only a key,
// and Esc for every read once input has ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/keyboard.h"
#include "platform/keydecode.h"
#include "platform/presenter.h"
#include "platform/testing.h"

namespace {

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<uint16_t> keys;
};

const KeyCase kCases[] = {
    {"letters and digits", "aZ0 9", {0x1E61, 0x2C5A, 0x0B30, 0x3920, 0x0A39}},
    {"Enter as LF, CR and CR LF", "\n\r\r\n", {0x1C0D, 0x1C0D, 0x1C0D}},
    {"Esc alone", "\x1b", {0x011B}},
    {"Backspace as DEL and BS", "\x7f\x08", {0x0E08, 0x0E08}},
    {"Tab and Shift-Tab", "\t\x1b[Z", {0x0F09, 0x0F00}},
    {"Ctrl letters", "\x01\x1a", {0x1E01, 0x2C1A}},
    {"xterm arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {0x4800, 0x5000, 0x4B00, 0x4D00}},
    {"application arrows", "\x1bOA\x1bOD", {0x4800, 0x4B00}},
    {"xterm Home End", "\x1bOH\x1bOF\x1b[H\x1b[F", {0x4700, 0x4F00, 0x4700, 0x4F00}},
    {"tmux and console Home End", "\x1b[1~\x1b[4~", {0x4700, 0x4F00}},
    {"rxvt Home End", "\x1b[7~\x1b[8~", {0x4700, 0x4F00}},
    {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
    {"F1-F4 xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
    {"F1 console and rxvt", "\x1b[[A\x1b[11~", {0x3B00, 0x3B00}},
    {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
    {"F11 F12", "\x1b[23~\x1b[24~", {0x8500, 0x8600}},
    {"Shift-F1 and Ctrl-F5", "\x1b[1;2P\x1b[15;5~", {0x5400, 0x6200}},
    {"Ctrl-Left and Ctrl-Right", "\x1b[1;5D\x1b[1;5C", {0x7300, 0x7400}},
    {"Alt letter and digit", "\x1bx\x1b" "1", {0x2D00, 0x7800}},
    {"Esc Esc", "\x1b\x1b", {0x011B, 0x011B}},
    {"unknown sequences are dropped", "\x1b[99~a\x1b[5Xb", {0x1E61, 0x3062}},
    {"UTF-8 that code page 437 has", "é½░", {0x0082, 0x00AB, 0x00B0}},
    {"UTF-8 it lacks", "€a", {0x1E61}},
    {"cut-off sequence at the end", "a\x1b[1", {0x1E61}},
};

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::testing::reset(); }
};

TEST_F(KeyboardTest, DecodesTerminalBytes) {
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    platform::testing::reset();
    platform::testing::feed_input(c.bytes.data(), c.bytes.size());
    std::vector<uint16_t> got;
    for (size_t i = 0; i < c.keys.size(); ++i) got.push_back(platform::read_key());
    EXPECT_EQ(got, c.keys);
    // Nothing is left over: the next read is the end-of-input Esc.
    EXPECT_EQ(platform::read_key(), 0x011B);
  }
}

TEST_F(KeyboardTest, EndOfInputReadsAsEscForever) {
  platform::testing::feed_input("q", 1);
  EXPECT_TRUE(platform::key_waiting());
  EXPECT_EQ(platform::read_key(), 0x1071);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(platform::key_waiting());  // a read never blocks now
    EXPECT_EQ(platform::read_key(), 0x011B);
  }
}

TEST_F(KeyboardTest, PushedKeysComeFirstInOrder) {
  platform::push_key(0x3B00);
  platform::push_key(0x1C0D);
  platform::testing::feed_input("x", 1);
  EXPECT_EQ(platform::read_key(), 0x3B00);
  EXPECT_EQ(platform::read_key(), 0x1C0D);
  EXPECT_EQ(platform::read_key(), 0x2D78);
}

std::vector<uint16_t> pumped;
int pump_calls_waiting = 0;

void test_pump(bool wait) {
  if (wait) ++pump_calls_waiting;
  if (wait || !pumped.empty()) {
    for (uint16_t k : pumped) platform::push_key(k);
    pumped.clear();
  }
}

TEST_F(KeyboardTest, KeyPumpFeedsTheQueue) {
  platform::testing::feed_input("a", 1);  // not read while a pump is set
  pumped = {0x4800};
  pump_calls_waiting = 0;
  platform::set_key_pump(test_pump);
  EXPECT_TRUE(platform::key_waiting());
  EXPECT_EQ(platform::read_key(), 0x4800);
  pumped = {0x011B};
  EXPECT_EQ(platform::read_key(), 0x011B);
  EXPECT_EQ(pump_calls_waiting, 1);  // asked to wait once the queue was empty
  EXPECT_FALSE(platform::key_waiting());
  platform::set_key_pump(nullptr);
  EXPECT_EQ(platform::read_key(), 0x1E61);
}

}  // namespace

namespace {

// Input that arrives in pieces over time, as from a terminal: each call of
// input() hands over the next piece; between pieces it lets `gap_calls`
// calls pass empty-handed (each waiting up to its time limit, at most 5 ms).
class Trickle : public platform::Presenter {
 public:
  Trickle(std::vector<std::string> pieces, int gap_calls)
      : pieces_(std::move(pieces)), gap_calls_(gap_calls) {}
  int colours() const override { return 16; }
  bool draws() const override { return false; }
  void draw(const platform::Screen&) override {}
  bool input(int timeout_ms, platform::KeySink& sink) override {
    if (next_ >= pieces_.size()) return false;
    if (waited_ < gap_calls_ && next_ > 0) {
      ++waited_;
      if (timeout_ms != 0) usleep(static_cast<useconds_t>(timeout_ms < 0 || timeout_ms > 5 ? 5000 : timeout_ms * 1000));
      return true;
    }
    waited_ = 0;
    const std::string& p = pieces_[next_++];
    sink.bytes(p.data(), p.size());
    return true;
  }
  void bell() override {}
  void finish(const platform::Screen&) override {}
  void emergency() override {}

 private:
  std::vector<std::string> pieces_;
  int gap_calls_;
  int waited_ = 0;
  size_t next_ = 0;
};

TEST(KeyDecoder, WaitsForTheRestOfASequenceUnlessFinal) {
  struct {
    const char* bytes;
    platform::Decoded waiting;  // more may come
    uint16_t final_key;         // nothing more comes (0: skipped)
  } const cases[] = {
      {"\x1b", platform::Decoded::NeedMore, 0x011B},
      {"\x1b[", platform::Decoded::NeedMore, 0},
      {"\x1b[1;5", platform::Decoded::NeedMore, 0},
      {"\x1bO", platform::Decoded::NeedMore, 0x1800},  // Alt-O
      {"\x1b[[", platform::Decoded::NeedMore, 0},
      {"\xc3", platform::Decoded::NeedMore, 0},
      {"\xe2\x96", platform::Decoded::NeedMore, 0},
      {"\x1b[A", platform::Decoded::Key, 0x4800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(platform::decode_key(c.bytes, false).result, c.waiting);
    platform::DecodeStep last = platform::decode_key(c.bytes, true);
    EXPECT_NE(last.result, platform::Decoded::NeedMore);
    EXPECT_EQ(last.used, std::strlen(c.bytes));
    EXPECT_EQ(last.result == platform::Decoded::Key ? last.key : 0, c.final_key);
  }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  platform::testing::reset();
  platform::replace_presenter(std::make_unique<Trickle>(
      std::vector<std::string>{"\x1b[", "1", "5~", "\x1bO", "P"}, 0));
  EXPECT_EQ(platform::read_key(), 0x3F00);  // F5
  EXPECT_EQ(platform::read_key(), 0x3B00);  // F1
  platform::testing::reset();
}

TEST(KeyDecoder, LoneEscIsEscOnceTheEscDelayHasPassed) {
  // Esc, then nothing for well over the Esc delay, then "q": Esc and q, not Alt-Q.
  platform::testing::reset();
  platform::replace_presenter(
      std::make_unique<Trickle>(std::vector<std::string>{"\x1b", "q"}, 40));
  EXPECT_EQ(platform::read_key(), 0x011B);
  EXPECT_EQ(platform::read_key(), 0x1071);
  platform::testing::reset();
}

}  // namespace
