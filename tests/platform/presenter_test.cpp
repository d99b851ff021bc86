// When the display is drawn: before a key wait, during a delay, at exit, and
// otherwise at most once a frame; never when nothing changed. A recording
// presenter stands in for the terminal.
#include <gtest/gtest.h>

#include <time.h>

#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/testing.h"
#include "platform/video.h"

namespace {

struct Record {
  int draws = 0;
  int finishes = 0;
  std::string last_row0;
  bool last_mono = false;
  int cursor_column = -1;
};

class Recording : public platform::Presenter {
 public:
  explicit Recording(Record* r) : r_(r) {}
  int colours() const override { return 16; }
  bool draws() const override { return true; }
  void draw(const platform::Screen& s) override {
    ++r_->draws;
    r_->last_row0.assign(reinterpret_cast<const char*>(s.cells), 8);
    r_->last_mono = s.monochrome;
    r_->cursor_column = s.cursor_column;
  }
  bool input(int, platform::KeySink& sink) override {
    sink.bytes("k", 1);
    return true;
  }
  void bell() override {}
  void finish(const platform::Screen&) override { ++r_->finishes; }
  void emergency() override {}

 private:
  Record* r_;
};

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::reset();
    platform::replace_presenter(std::make_unique<Recording>(&rec));
    memory = platform::text_memory(platform::kColourSegment);
  }
  void TearDown() override { platform::testing::reset(); }
  Record rec;
  uint8_t* memory = nullptr;
};

double seconds_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST_F(PresenterTest, DrawsOnlyWhatChanged) {
  platform::present();
  EXPECT_EQ(rec.draws, 1);
  platform::present();
  EXPECT_EQ(rec.draws, 1);  // nothing changed
  memory[0] = 'A';
  platform::present();
  EXPECT_EQ(rec.draws, 2);
  EXPECT_EQ(rec.last_row0[0], 'A');
  platform::set_cursor_position(5, 0);
  platform::present();
  EXPECT_EQ(rec.draws, 3);  // the cursor counts as a change
  EXPECT_EQ(rec.cursor_column, 5);
}

TEST_F(PresenterTest, LazyDrawingKeepsToAboutSixtyFramesASecond) {
  const double start = seconds_now();
  int calls = 0;
  while (seconds_now() - start < 0.1) {
    memory[0] = static_cast<uint8_t>('a' + calls % 26);
    platform::present_lazily();
    ++calls;
  }
  const double elapsed = seconds_now() - start;
  EXPECT_GE(rec.draws, 1);
  // One frame is 16 ms; the coarse clock may let one more through per tick.
  EXPECT_LE(rec.draws, 2 + static_cast<int>(elapsed / 0.016) * 2);
}

TEST_F(PresenterTest, KeyWaitsAndDelaysDrawFirst) {
  platform::present();
  const int before = rec.draws;
  memory[0] = 'K';
  EXPECT_EQ(platform::read_key(), 0x256B);
  EXPECT_EQ(rec.draws, before + 1);
  EXPECT_EQ(rec.last_row0[0], 'K');
  memory[0] = 'D';
  platform::delay_ms(1);
  EXPECT_EQ(rec.draws, before + 2);
  EXPECT_EQ(rec.last_row0[0], 'D');
}

TEST_F(PresenterTest, ShowsTheMemoryOfTheMode) {
  platform::testing::set_video_mode(7);
  platform::text_memory(platform::kMonoSegment)[0] = 'M';
  platform::present();
  EXPECT_TRUE(rec.last_mono);
  EXPECT_EQ(rec.last_row0[0], 'M');
}

// A graphics kit that stays up when asked to leave.
void stay_in_graphics() { platform::set_graphics_exit(stay_in_graphics); }

TEST_F(PresenterTest, FinishesOnceAndNotWhileGraphicsRun) {
  platform::set_graphics_exit(stay_in_graphics);
  memory[0] = 'G';
  platform::present();
  platform::delay_ms(1);
  EXPECT_TRUE(platform::graphics_active());
  EXPECT_EQ(rec.draws, 0);
  platform::set_graphics_exit(nullptr);
  EXPECT_FALSE(platform::graphics_active());
  platform::finish_display();
  platform::finish_display();
  EXPECT_EQ(rec.finishes, 1);
}

int graphics_left = 0;
void leave_graphics() {
  ++graphics_left;
  platform::set_graphics_exit(nullptr);
}

TEST_F(PresenterTest, TextWrittenDuringGraphicsEndsThem) {
  graphics_left = 0;
  platform::set_graphics_exit(leave_graphics);
  memory[0] = 'F';  // a fatal-error report, say
  platform::present();
  EXPECT_EQ(graphics_left, 1);
  EXPECT_FALSE(platform::graphics_active());
  EXPECT_EQ(rec.draws, 1);
  EXPECT_EQ(rec.last_row0[0], 'F');
}

// Keys from a pump (the graphics kit's events, a test's script) say nothing
// about who owns the display.
TEST_F(PresenterTest, AKeyPumpAloneDoesNotStopDrawing) {
  platform::set_key_pump([](bool) { platform::push_key(0x011B); });
  memory[0] = 'P';
  platform::delay_ms(1);
  EXPECT_EQ(rec.draws, 1);
  EXPECT_EQ(platform::read_key(), 0x011B);
  platform::set_key_pump(nullptr);
}

}  // namespace
