// The slideshow driver with the graphics kit headless and a virtual clock: the
// slide wait, the main loop's key handling and every step of the four topic
// scripts (which pictures they load and where their texts end).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/gfx/graphics.h"
#include "platform/keyboard.h"
#include "showcase/showcase.h"

namespace {

const char* const kPictureNames[] = {
    "demottl", "demomen", "demom1",  "demom1a", "demom1b", "demom1c", "demom1d",
    "demom1e", "demom1f", "demom2",  "demom2a", "demom2b", "demom3",  "demom3a",
    "demom3b", "demom3c", "demom3d", "demom4",  "demom4a", "demom4b", "demom4c",
    "demom4d", "demom4f", "demom4g", "demom4h", "democre"};

// Each test picture is a left part only, one row high, whose width tells it
// apart: WID after a load names the picture loaded last.
std::map<std::string, int> picture_ids;

class Driver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    dir_ = std::filesystem::temp_directory_path() /
           ("showcase-driver-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    int id = 100;
    for (const char* name : kPictureNames) {
      picture_ids[name] = id;
      const int width = id + 1;
      const int plane_bytes = (width + 7) / 8;
      std::vector<unsigned char> file = {static_cast<unsigned char>(id), 0, 0, 0};
      file.resize(4 + 4 * plane_bytes + 2, 0);
      FILE* f = std::fopen((dir_ / (std::string(name) + "1.img")).c_str(), "wb");
      std::fwrite(file.data(), 1, file.size(), f);
      std::fclose(f);
      ++id;
    }
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    IMGDIR = "";  // pictures only from the test's own directory
    ASSERT_EQ(ISEVGA(), 1);
    platform::gfx_set_virtual_clock(true);
  }
  static void TearDownTestSuite() {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  void SetUp() override {
    EGAINIT();
    std::memcpy(EGAORG, EGAP2B, sizeof EGAORG);
    EGAPAGR = 0;
    EGAPAGW = 1;
    settextstyle(SANS_SERIF_FONT, HORIZ_DIR, 1);
    AUTOMODE = 0;
    AUTODLAY = 1;
    SKIPWAIT = 0;
    C = 0;
    platform::gfx_reset_counters();
  }
  void TearDown() override { EGADINIT(); }

  static std::filesystem::path dir_;
  static std::filesystem::path old_dir_;
};
std::filesystem::path Driver::dir_;
std::filesystem::path Driver::old_dir_;

TEST_F(Driver, SlideWaitTimesOutWithoutBlinkingWhenUnattended) {
  AUTOMODE = 1;
  EXPECT_EQ(GENDELAY(5), 0);
  EXPECT_EQ(platform::gfx_counters().delayed_ms, 4900u);  // (10 x 5 - 1) waits of 100 ms
  EXPECT_EQ(platform::gfx_counters().palette_writes, 1u);  // only the final 05h
  EXPECT_EQ(platform::gfx_palette(13), 0x05);
}

TEST_F(Driver, SlideWaitBlinksThePromptEverySixTurns) {
  EXPECT_EQ(GENDELAY(5), 0);
  EXPECT_EQ(platform::gfx_counters().delayed_ms, 4900u);
  // 49 waits: toggles after waits 6, 12, ... 48, then the final 05h.
  EXPECT_EQ(platform::gfx_counters().palette_writes, 9u);
  EXPECT_EQ(platform::gfx_palette(13), 0x05);
}

TEST_F(Driver, SlideWaitEndsAtAKey) {
  platform::push_key(0x3B00);  // F1: no character, the scan code times 256
  EXPECT_EQ(GENDELAY(5), 0x3B00);
  EXPECT_EQ(platform::gfx_counters().delayed_ms, 0u);
  // A slide time whose 16-bit wait count is negative ends at once.
  EXPECT_EQ(GENDELAY(4000), 0);
  EXPECT_EQ(platform::gfx_counters().delayed_ms, 0u);
}

struct KeyCase {
  const char* what;
  ShowState before;
  int key;
  int slash_a;
  int automode_before;
  ShowState after;
  int automode_after;
};

bool same(const ShowState& a, const ShowState& b) {
  return a.topic == b.topic && a.step == b.step && a.last_topic == b.last_topic &&
         a.idle == b.idle && a.quit == b.quit;
}

TEST_F(Driver, KeyHandling) {
  const KeyCase cases[] = {
      {"menu: 3 starts topic 3", {0, 0, 1, 0, 0}, '3', 0, 0, {3, 0, 3, 0, 0}, 0},
      {"menu: timeout starts the next topic", {0, 0, 2, 0, 0}, 0, 0, 0, {3, 0, 3, 0, 0}, 0},
      {"menu: timeout after topic 4 is the menu again", {0, 0, 4, 0, 0}, 0, 0, 0,
       {5, 0, 5, 0, 0}, 0},
      {"menu: other key is a timeout", {0, 0, 0, 0, 0}, 'x', 0, 0, {1, 0, 1, 0, 0}, 0},
      {"menu: Esc ends", {0, 0, 1, 0, 0}, 27, 0, 0, {-1, 0, 1, 0, 1}, 0},
      {"menu: 5 ends", {0, 0, 1, 0, 0}, '5', 0, 0, {-1, 0, 1, 0, 1}, 0},
      {"topic: 2 only advances", {1, 3, 1, 0, 0}, '2', 0, 0, {1, 3, 1, 0, 0}, 0},
      {"topic: timeout advances", {1, 3, 1, 0, 0}, 0, 0, 0, {1, 3, 1, 0, 0}, 0},
      {"topic: Esc is the menu", {4, 1, 4, 0, 0}, 27, 0, 0, {0, 0, 4, 0, 0}, 0},
      {"topic: 5 ends", {3, 7, 3, 0, 0}, '5', 0, 0, {-1, 7, 3, 0, 1}, 0},
      {"/a: a key turns unattended mode off", {1, 2, 1, 2, 0}, 'x', 1, 1, {1, 2, 1, 2, 0}, 0},
      {"/a: third timeout counts", {1, 2, 1, 2, 0}, 0, 1, 0, {1, 2, 1, 3, 0}, 0},
      {"/a: fourth timeout turns it on", {1, 2, 1, 3, 0}, 0, 1, 0, {1, 2, 1, 4, 0}, 1},
      {"/a: later timeouts keep it on", {1, 2, 1, 9, 0}, 0, 1, 1, {1, 2, 1, 10, 0}, 1},
      {"no /a: timeouts are not counted", {1, 2, 1, 0, 0}, 0, 0, 0, {1, 2, 1, 0, 0}, 0},
  };
  for (const KeyCase& c : cases) {
    ShowState s = c.before;
    AUTOMODE = static_cast<int16_t>(c.automode_before);
    SHOWKEY(s, c.key, c.slash_a);
    EXPECT_TRUE(same(s, c.after)) << c.what << ": topic " << s.topic << " step " << s.step
                                  << " last " << s.last_topic << " idle " << s.idle
                                  << " quit " << s.quit;
    EXPECT_EQ(AUTOMODE, c.automode_after) << c.what;
  }
}

TEST_F(Driver, EscDuringTopic2SubstitutionRestoresTargetPalette) {
  uint8_t target[17];
  std::memcpy(target, EGAP2B, sizeof target);
  // Step 1 of topic 2 substitutes entry 12's blue into entries 10, 14 and 9.
  ASSERT_EQ(SHOWSTEP(2, 0), 1);
  ASSERT_EQ(SHOWSTEP(2, 1), 1);
  EXPECT_NE(std::memcmp(EGAP2B, target, 16), 0);
  ShowState s{2, 2, 2, 0, 0};
  SHOWKEY(s, 27, 0);
  EXPECT_EQ(s.topic, 0);
  EXPECT_EQ(std::memcmp(EGAP2B, target, sizeof target), 0);
}

struct Step {
  const char* loaded_last;  // picture whose part was read last
  int yp;                   // where the step's text ended
  int more;                 // 1: the topic goes on
  int skipwait;
};

TEST_F(Driver, EveryStepOfEveryTopic) {
  const std::map<int, std::vector<Step>> scripts = {
      {1,
       {{"demom3a", 176, 1, 0}, {"demom3b", 80, 1, 0}, {"demom3c", 64, 1, 0},
        {"demom3d", 64, 1, 0}, {"demomen", 80, 1, 0}, {"demomen", 80, 0, 0}}},
      {2,
       {{"demom4a", 112, 1, 0}, {"demom4a", 92, 1, 0}, {"demom4b", 64, 1, 0},
        {"demom4d", 80, 1, 0}, {"demom4f", 80, 1, 0}, {"demom4g", 64, 1, 0},
        {"demomen", 80, 1, 0}, {"demomen", 80, 0, 0}}},
      {3,
       {{"demom1a", 244, 1, 0}, {"demom1b", 228, 1, 0}, {"demom1c", 48, 1, 0},
        {"demom1d", 48, 1, 0}, {"demom1e", 64, 1, 0}, {"demom1f", 48, 1, 0},
        {"demom2", 32, 1, 0}, {"demom2a", 208, 1, 0}, {"demom2a", 112, 1, 1},
        {"demom2b", 48, 1, 1}, {"demomen", 56, 1, 0}, {"demomen", 56, 0, 0}}},
      {4, {{"democre", 80, 1, 0}, {"demomen", 80, 1, 0}, {"demomen", 80, 0, 0}}},
  };
  for (const auto& [topic, steps] : scripts) {
    for (size_t step = 0; step < steps.size(); ++step) {
      SKIPWAIT = 0;
      const Step& want = steps[step];
      int more = SHOWSTEP(topic, static_cast<int>(step));
      EXPECT_EQ(more, want.more) << "topic " << topic << " step " << step;
      EXPECT_EQ(WID, picture_ids[want.loaded_last]) << "topic " << topic << " step " << step;
      EXPECT_EQ(YP, want.yp) << "topic " << topic << " step " << step;
      EXPECT_EQ(SKIPWAIT, want.skipwait) << "topic " << topic << " step " << step;
    }
  }
}

TEST_F(Driver, WholeShowByKeys) {
  EGADINIT();
  // Esc on the title ends before the menu is shown.
  platform::push_key(27);
  char arg0[] = "showcase";
  char* argv1[] = {arg0, nullptr};
  EXPECT_EQ(MAIN(1, argv1), 0);
  EXPECT_EQ(WID, picture_ids["demomen"]);  // loaded into the hidden page, never flipped
  EXPECT_EQ(platform::gfx_visual_page(), 1);  // the title's page

  // 5 on the title only moves on to the menu; 5 on the menu ends with a fade.
  platform::push_key('5');
  platform::push_key('5');
  EXPECT_EQ(MAIN(1, argv1), 0);
  EXPECT_EQ(platform::gfx_visual_page(), 0);  // the menu's page
  for (int entry = 0; entry < 16; ++entry) EXPECT_EQ(platform::gfx_palette(entry), 0) << entry;

  // "/a" with a slide time: unattended from the start, the time clamped to
  // what the 16-bit wait count can hold.
  char slash_a[] = "/A";
  char big[] = "70000";
  char negative[] = "-5";
  char* argv_big[] = {arg0, slash_a, big, nullptr};
  char* argv_negative[] = {arg0, slash_a, negative, nullptr};
  platform::push_key(27);
  EXPECT_EQ(MAIN(3, argv_big), 0);
  EXPECT_EQ(AUTODLAY, 3276);
  EXPECT_EQ(AUTOMODE, 1);
  platform::push_key(27);
  EXPECT_EQ(MAIN(3, argv_negative), 0);
  EXPECT_EQ(AUTODLAY, 0);
  EGAINIT();  // the fixture's TearDown closes graphics again
}

// "/a SECONDS": the low 16 bits of the number, then held to what the 16-bit
// wait count can hold; a time negative in 16 bits is held to 0, the default.
TEST_F(Driver, SlashATimeIsItsLow16BitsHeldToTheWaitCount) {
  EGADINIT();
  struct Case {
    const char* given;
    int slide_seconds;
  };
  const Case cases[] = {
      {"5", 5},          {"3276", 3276}, {"3277", 3276}, {"65539", 3},
      {"131077", 5},     {"65535", 0},   {"-5", 0},      {"0", 0},
      {"4294967297", 1}, {"soon", 0},
  };
  for (const Case& c : cases) {
    char arg0[] = "showcase";
    char slash_a[] = "/a";
    std::string given = c.given;
    char* argv[] = {arg0, slash_a, given.data(), nullptr};
    platform::push_key(27);
    EXPECT_EQ(MAIN(3, argv), 0) << c.given;
    EXPECT_EQ(AUTODLAY, c.slide_seconds) << c.given;
    EXPECT_EQ(AUTOMODE, 1) << c.given;
  }
  EGAINIT();  // the fixture's TearDown closes graphics again
}

TEST_F(Driver, OutOfMemoryForAPictureEndsGraphicsBeforeTheReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the text display's rows, written at exit, to the matcher
        ALCBUDGET = 10;  // less than any picture part needs
        IMGLOAD("demom1");
      },
      ::testing::ExitedWithCode(90), "There is not enough memory to continue");
  // The report waits for a key: with graphics still owning the screen that
  // key would have to come from the (unseen) window and the run would hang.
}

}  // namespace
