// Picture files on the hidden page (placement, a missing right part, damaged
// files, names without regard to case) and typed slide text (line ends and
// YP, colours, clicks, a key pressed before the text).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "tools/imgconv/imgparts.h"

namespace {

using imgparts::Picture;

Picture pattern(int width, int height, int seed) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x / 5 + y + seed) % 16);
  return p;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

class PictureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("showcase-pictures-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
    EngineTest::TearDown();
  }
  static void save(const std::string& name, const Picture& p) {
    std::string error;
    ASSERT_TRUE(imgparts::write_parts(name, p, error)) << error;
  }
  // Whether the hidden page shows `p` at the picture's place in columns [from, to).
  static bool hidden_shows(const Picture& p, int from, int to) {
    for (int y = 0; y < p.height; ++y)
      for (int x = from; x < to; ++x)
        if (platform::gfx_pixel(EGAPAGW, 12 + x, 5 + y) != p.at(x, y)) return false;
    return true;
  }
  // Pixels of a colour on the visible page within a box.
  static int count(int colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += platform::gfx_pixel(platform::gfx_visual_page(), x, y) == colour;
    return n;
  }

  std::filesystem::path dir_;
  std::filesystem::path old_dir_;
};

TEST_F(PictureTest, BothPartsLandAtTheirPlacesOnTheHiddenPage) {
  const Picture p = pattern(628, 345, 0);
  save("demottl", p);
  IMGLOAD("demottl");
  EXPECT_EQ(WID, 628 - 312 - 1) << "the right part was read last";
  EXPECT_EQ(LEN, 344);
  EXPECT_EQ(IMGSIZ, 6 + 4 * 40 * 345);
  EXPECT_TRUE(hidden_shows(p, 0, 628));
  EXPECT_EQ(platform::gfx_pixel(EGAPAGR, 12, 5), 0) << "the shown page is untouched";
  EXPECT_EQ(platform::gfx_active_page(), EGAPAGW);
}

TEST_F(PictureTest, ShowFlipsPictureIntoViewAndKeepsDrawingOnIt) {
  const Picture p = pattern(200, 100, 3);
  save("demomen", p);
  IMGSHOW("demomen", 4, 5);
  EXPECT_EQ(platform::gfx_visual_page(), 1);
  EXPECT_EQ(platform::gfx_active_page(), 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(platform::gfx_palette(i), kTarget[i]);
  EXPECT_EQ(platform::gfx_pixel(1, 12 + 57, 5 + 33), p.at(57, 33));
}

TEST_F(PictureTest, MissingRightPartLeavesOldRightBesideNewLeft) {
  const Picture old_picture = pattern(400, 120, 0);
  const Picture new_picture = pattern(400, 120, 7);
  save("demom1", old_picture);
  IMGLOAD("demom1");
  save("demom2", new_picture);
  std::filesystem::remove("demom22.img");
  IMGLOAD("demom2");
  const int left = imgparts::left_width(400);
  EXPECT_TRUE(hidden_shows(new_picture, 0, left));
  EXPECT_TRUE(hidden_shows(old_picture, left, 400));
}

TEST_F(PictureTest, FileNamesMatchWithoutRegardToCase) {
  const Picture p = pattern(64, 20, 5);
  save("DEMOM3", p);
  std::filesystem::rename("DEMOM31.img", "DEMOM31.IMG");
  IMGLOAD("demom3");
  EXPECT_TRUE(hidden_shows(p, 0, 64));
}

// A picture the current directory does not hold comes from the installed
// picture directory; one the current directory holds wins over it; one found
// in neither is said on standard error, once, with both places.
TEST_F(PictureTest, MissingHereComesFromInstalledDirectory) {
  const std::filesystem::path installed = dir_ / "installed";
  std::filesystem::create_directories(installed);
  const Picture there = pattern(300, 40, 3);
  const Picture here = pattern(300, 40, 9);
  save((installed / "demom1").string(), there);
  save((installed / "demom1a").string(), there);
  save("demom1a", here);
  const std::string dir = installed.string();
  IMGDIR = dir.c_str();

  ::testing::internal::CaptureStderr();
  IMGLOAD("demom1");
  EXPECT_TRUE(hidden_shows(there, 0, 300)) << "both parts from the installed directory";
  IMGLOAD("demom1a");
  EXPECT_TRUE(hidden_shows(here, 0, 300)) << "the current directory's own picture";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing missing, nothing said";

  ::testing::internal::CaptureStderr();
  IMGLOAD("demonone");
  IMGLOAD("demonone");
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(said,
            "showcase: picture file demonone1.img: No such file or directory in " + cwd +
                ", not found in " + dir + " either\n"
                "showcase: picture file demonone2.img: No such file or directory in " + cwd +
                ", not found in " + dir + " either\n");
  EXPECT_TRUE(hidden_shows(here, 0, 300)) << "the hidden page keeps what it held";
  IMGDIR = "";
}

TEST_F(PictureTest, DamagedOrMissingFilesDrawNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: no file at all
    int16_t wid;                 // WID after the call
  };
  std::vector<uint8_t> short_file = {15, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF};  // 16 x 2 needs 22 bytes
  std::vector<uint8_t> huge = {0x7F, 0x02, 0x5D, 0x01};                     // 640 x 350: 112,006 bytes
  huge.resize(120000, 0xFF);
  std::vector<uint8_t> no_spare(20, 0xFF);
  no_spare[0] = 15;
  no_spare[2] = 1;
  no_spare[1] = no_spare[3] = 0;
  const Case cases[] = {
      {"missing", {}, 77},
      {"two bytes", {3, 0}, 77},
      {"shorter than its size", short_file, 15},
      {"without its spare bytes", no_spare, 15},
      {"reaching 64 KB", huge, 639},
  };
  for (const Case& c : cases) {
    WID = 77;
    std::filesystem::remove("bad.img");
    if (!c.bytes.empty()) write_bytes("bad.img", c.bytes);
    IMGFILE("bad.img", 12, 5);
    EXPECT_EQ(WID, c.wid) << c.what;
    int drawn = 0;
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x) drawn += platform::gfx_pixel(EGAPAGW, x, y) != 0;
    EXPECT_EQ(drawn, 0) << c.what;
  }
}

TEST_F(PictureTest, LineEndLeavesYpBelowNextTextContinuesThere) {
  const int height = textheight("A");
  IMGTEXT(15, 16, reinterpret_cast<const unsigned char*>("\x80" "first\nsecond\n"));
  EXPECT_EQ(YP, 16 + 2 * height);
  IMGTEXT(15, -1, reinterpret_cast<const unsigned char*>("\x81" "third"));
  EXPECT_EQ(YP, 16 + 2 * height);
  // light red (1) strokes only on the third line, starting at the same x
  EXPECT_GT(count(1, 27, YP, 27 + textwidth("third"), YP + height), 20);
  EXPECT_EQ(count(1, 0, 0, 640, YP), 0);
  EXPECT_EQ(count(1, 0, 0, 27, 350), 0);
}

TEST_F(PictureTest, ColourBytesSelectTheDrawingColour) {
  IMGTEXT(0, 100, reinterpret_cast<const unsigned char*>("\x83" "WW" "\x86" "WW"));
  const int w = textwidth("WW");
  EXPECT_GT(count(3, 12, 100, 12 + w, 116), 10);
  EXPECT_EQ(count(6, 12, 100, 12 + w, 116), 0);
  EXPECT_GT(count(6, 12 + w, 100, 12 + 2 * w, 116), 10);
}

TEST_F(PictureTest, EveryVisibleCharacterClicksAndBlanksNeither) {
  IMGTEXT(0, 0, reinterpret_cast<const unsigned char*>("\x80" "a b   c\n" "\x83" " d"));
  EXPECT_EQ(platform::gfx_counters().tones, 4u);
  EXPECT_EQ(platform::gfx_counters().delayed_ms, 4u * 50);
  EXPECT_EQ(platform::gfx_tone_hz(), 0u) << "each click ends quiet";
  EXPECT_EQ(C, 0) << "no key, C untouched";
}

// Typing keeps its 50 ms a clicked character whatever a frame costs: the
// frame that shows each new character is presented within the click's time,
// not on top of it. Only the first character's frame may come before any click.
TEST_F(PictureTest, TypingKeeps50MsACharacterWhateverFramesCost) {
  const auto* text = reinterpret_cast<const unsigned char*>(
      "\x80" "Every line runs a session of its own\n" "\x83" "mail, forums, files");
  const uint64_t clicked = 46;  // the characters that are not blanks
  for (unsigned cost_ms : {0u, 10u, 20u, 30u, 45u}) {
    platform::gfx_set_present_cost(cost_ms);
    platform::gfx_reset_counters();
    const uint64_t start = platform::gfx_clock_ms();
    IMGTEXT(15, 16, text);
    ASSERT_EQ(platform::gfx_counters().tones, clicked);
    const uint64_t took = platform::gfx_clock_ms() - start;
    EXPECT_GE(took, clicked * 50) << "frames of " << cost_ms << " ms";
    EXPECT_LE(took, clicked * 50 + cost_ms) << "frames of " << cost_ms << " ms";
    EXPECT_GE(platform::gfx_counters().frames, clicked) << "every character is shown as it comes";
  }
}

TEST_F(PictureTest, KeyWaitingBeforeTextGivesNoClicksAndLandsInC) {
  platform::push_key(0x0231);  // "1"
  IMGTEXT(15, 40, DEMOM4A2);
  EXPECT_EQ(platform::gfx_counters().tones, 0u);
  EXPECT_EQ(platform::gfx_counters().delayed_ms, 0u);
  EXPECT_EQ(C, '1');
  EXPECT_FALSE(platform::key_waiting());
  EXPECT_GT(count(1, 27, 40, 640, 40 + textheight("A")), 50) << "the whole text is still drawn";
}

TEST_F(PictureTest, EverySlideLineFitsBesidePictureInStrokedFont) {
  const unsigned char* const tables[] = {
      DEMOM1,  DEMOM1A, DEMOM1B,  DEMOM1C,  DEMOM1D, DEMOM1E, DEMOM1F, DEMOM2,  DEMOM2A,
      DEMOM2A1, DEMOM2B, DEMOM3,  DEMOM3A,  DEMOM3B, DEMOM3C, DEMOM3D, DEMOM4,  DEMOM4A,
      DEMOM4A1, DEMOM4A2, DEMOM4B, DEMOM4C, DEMOM4D, DEMOM4F, DEMOM4G, DEMOM4H};
  for (const unsigned char* table : tables) {
    // Each line typed for real: where the pen ends is where the line stops.
    std::basic_string<unsigned char> line;
    for (const unsigned char* p = table;; ++p) {
      if (*p == 0 || *p == '\n') {
        platform::push_key(0x011B);  // at once, without clicks
        IMGTEXT(15, 100, line.c_str());
        // The white mat's right strip starts at column 628.
        EXPECT_LE(getx(), 628) << std::string(line.begin(), line.end());
        if (*p == 0) break;
        line.clear();
      } else {
        line.push_back(*p);
      }
    }
  }
}

}  // namespace
