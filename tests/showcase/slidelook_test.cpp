// The demo's slides as a viewer reads them, on the frame the kit shows: every
// label of the pictures stands out from what is behind it in every colour
// state its slide goes through, the feature list's descriptions start in one
// column, the lamp board has as many lamps as it says, a word that names a
// colour is drawn in that colour (or in plain white), and the white mat of the
// clearing matches on all four sides.
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "screen/screen.h"

namespace {

struct Label {
  std::string picture;
  int x = 0, y = 0, w = 0, h = 0, colour = 0, size = 0;
  std::string text;
};

std::vector<Label> read_labels() {
  std::vector<Label> labels;
  std::ifstream in(std::string(VELTO_PICTURES) + "/labels.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Label l;
    fields >> l.picture >> l.x >> l.y >> l.w >> l.h >> l.colour >> l.size;
    std::getline(fields >> std::ws, l.text);
    labels.push_back(l);
  }
  return labels;
}

// Relative luminance and contrast ratio of two colours (0xRRGGBB), as the
// usual legibility guidelines define them.
double luminance(uint32_t rgb) {
  auto channel = [](uint32_t v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(rgb >> 16 & 255) + 0.7152 * channel(rgb >> 8 & 255) +
         0.0722 * channel(rgb & 255);
}
double contrast(uint32_t a, uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

using Palette = std::vector<uint8_t>;

// The hardware palettes a picture is seen in during the show: the target
// palette, the prompt colour's blink, and the slides' colour effects.
std::vector<Palette> palettes_of(const std::string& picture) {
  const Palette target(kTarget, kTarget + 16);
  std::vector<Palette> out = {target};
  Palette blink = target;
  blink[13] = 0x3D;
  out.push_back(blink);
  auto with = [&](const Palette& base, std::initializer_list<int> entries, uint8_t value) {
    Palette p = base;
    for (int e : entries) p[e] = value;
    return p;
  };
  if (picture == "demom4a") {  // 10, 14, 9 in blue, each lit light green or light red
    const Palette blue = with(target, {10, 14, 9}, 0x01);
    out.push_back(blue);
    for (int e : {10, 14}) out.push_back(with(blue, {e}, 0x3A));
    out.push_back(with(blue, {9}, 0x3C));
  } else if (picture == "demom4b") {  // list A in black, a light red highlight running
    const Palette black = with(target, {8, 9, 10, 11, 14, 5, 3}, 0x00);
    out.push_back(black);
    for (int e : {8, 9, 10, 11, 14, 5, 3}) out.push_back(with(black, {e}, 0x3C));
  } else if (picture == "demom2a") {  // the lamps flash
    out.push_back(with(target, {9}, 0x3C));
    out.push_back(with(target, {10}, 0x3A));
  }
  return out;
}

class SlideLook : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    IMGDIR = VELTO_PICTURES;
  }
  void TearDown() override {
    IMGDIR = "";
    EngineTest::TearDown();
  }
  static int shown_index(int x, int y) {
    return platform::gfx_pixel(platform::gfx_visual_page(), x, y);
  }
};

TEST_F(SlideLook, EveryLabelStandsOutInEveryColourItIsSeenIn) {
  const std::vector<Label> labels = read_labels();
  ASSERT_GT(labels.size(), 100u) << "labels.txt beside the pictures";
  std::string loaded;
  for (const Label& l : labels) {
    if (l.picture != loaded) {
      IMGSHOW(l.picture.c_str(), 4, 5);
      loaded = l.picture;
    }
    // The label's own pixels and the colour most of the rest of its box has.
    std::map<int, int> behind;
    int own = 0;
    for (int y = l.y; y < l.y + l.h; ++y)
      for (int x = l.x; x < l.x + l.w; ++x) {
        const int index = shown_index(x, y);
        if (index == l.colour)
          ++own;
        else
          ++behind[index];
      }
    ASSERT_GT(own, 0) << l.picture << ": \"" << l.text << "\" is not drawn";
    int background = -1;
    for (const auto& [index, n] : behind)
      if (background < 0 || n > behind[background]) background = index;
    ASSERT_GE(background, 0) << l.picture << ": \"" << l.text << "\"";
    const double needed = l.size >= 2 ? 3.0 : 4.5;  // large text may have less
    for (const Palette& palette : palettes_of(l.picture)) {
      for (int e = 0; e < 16; ++e) setpalette(e, palette[e]);
      const double ratio = contrast(platform::gfx_ega_rgb(palette[l.colour]),
                                    platform::gfx_ega_rgb(palette[background]));
      EXPECT_GE(ratio, needed) << l.picture << ": \"" << l.text << "\" in colour " << l.colour
                               << " on colour " << background << " (shown "
                               << std::hex << platform::gfx_ega_rgb(palette[l.colour]) << " on "
                               << platform::gfx_ega_rgb(palette[background]) << std::dec << ")";
    }
  }
}

// The feature list of topic 1 puts each description at one column, whatever
// the width of the feature's name in the proportional font.
TEST_F(SlideLook, FeatureDescriptionsStartInOneColumn) {
  IMGSHOW("demom3", 4, 5);
  IMGTEXT(15, 16, DEMOM3);
  const int line_height = textheight("A");
  std::vector<int> starts;
  for (int line = 2; line <= 8; ++line) {
    const int top = 16 + line * line_height;
    int name_right = -1;
    for (int y = top; y < top + line_height; ++y)
      for (int x = 0; x < 640; ++x)
        if (shown_index(x, y) == 3) name_right = std::max(name_right, x);
    ASSERT_GE(name_right, 0) << "line " << line << ": the feature's name in yellow";
    int description = 640;
    for (int y = top; y < top + line_height; ++y)
      for (int x = name_right + 1; x < 628; ++x)
        if (shown_index(x, y) == 0) description = std::min(description, x);
    ASSERT_LT(description, 628) << "line " << line << ": its description in white";
    starts.push_back(description);
  }
  const auto [first, last] = std::minmax_element(starts.begin(), starts.end());
  // The glyphs' own side bearings differ by a pixel or two.
  EXPECT_LE(*last - *first, 3) << "descriptions from column " << *first << " to " << *last;
}

// "Lines 1 to 64": the board shows 64 lamps, each a blob of red, green or
// dark grey.
TEST_F(SlideLook, LampBoardShowsTheLampsItNames) {
  IMGSHOW("demom2a", 4, 5);
  std::vector<std::vector<bool>> seen(350, std::vector<bool>(640, false));
  auto lamp = [](int index) { return index == 9 || index == 10 || index == 7; };
  int lamps = 0;
  for (int y = 130; y < 345; ++y)
    for (int x = 12; x < 628; ++x) {
      if (seen[y][x] || !lamp(shown_index(x, y))) continue;
      ++lamps;
      std::vector<std::pair<int, int>> todo = {{x, y}};
      seen[y][x] = true;
      while (!todo.empty()) {
        auto [cx, cy] = todo.back();
        todo.pop_back();
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = cx + dx, ny = cy + dy;
          if (nx < 0 || ny < 0 || nx >= 640 || ny >= 350 || seen[ny][nx]) continue;
          if (!lamp(shown_index(nx, ny))) continue;
          seen[ny][nx] = true;
          todo.push_back({nx, ny});
        }
      }
    }
  EXPECT_EQ(lamps, 64);
}

// A slide text that names a colour and highlights the word draws it in that
// colour; a word in plain white names what the picture shows.
TEST(SlideWords, ColourNamesAreDrawnInTheirColourOrWhite) {
  const std::map<std::string, std::set<int>> named = {
      {"red", {0, 1}}, {"green", {0, 2}}, {"yellow", {0, 3}}, {"cyan", {0, 6}},
      {"grey", {0, 8}}, {"blue", {0}},    {"magenta", {0}},
  };
  const unsigned char* const tables[] = {
      DEMOM1,  DEMOM1A, DEMOM1B,  DEMOM1C,  DEMOM1D, DEMOM1E, DEMOM1F, DEMOM2,  DEMOM2A,
      DEMOM2A1, DEMOM2B, DEMOM3,  DEMOM3A,  DEMOM3B, DEMOM3C, DEMOM3D, DEMOM4,  DEMOM4A,
      DEMOM4A1, DEMOM4A2, DEMOM4B, DEMOM4C, DEMOM4D, DEMOM4F, DEMOM4G, DEMOM4H};
  for (const unsigned char* table : tables) {
    int colour = 0;
    std::string word;
    auto check = [&] {
      std::string lower;
      for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const auto it = named.find(lower);
      if (it != named.end()) {
        EXPECT_TRUE(it->second.count(colour)) << '"' << word << "\" drawn in colour " << colour;
      }
      word.clear();
    };
    for (const unsigned char* p = table; *p; ++p) {
      if (*p >= 0x80) {
        check();
        colour = *p - 0x80;
      } else if (std::isalpha(*p)) {
        word += static_cast<char>(*p);
      } else {
        check();
      }
    }
    check();
  }
}

// The clearing leaves colour 0 (white) in the 12 columns left of a picture
// and the 5 rows above it; every picture repeats that strip on its right and
// bottom edges, so the frame is the same on opposite sides.
TEST_F(SlideLook, WhiteMatMatchesOnAllSides) {
  const char* const pictures[] = {
      "demottl", "demomen", "demom1",  "demom1a", "demom1b", "demom1c", "demom1d",
      "demom1e", "demom1f", "demom2",  "demom2a", "demom2b", "demom3",  "demom3a",
      "demom3b", "demom3c", "demom3d", "demom4",  "demom4a", "demom4b", "demom4c",
      "demom4d", "demom4f", "demom4g", "demom4h", "democre"};
  for (const char* name : pictures) {
    EGAINIT();  // the screen as the show finds it: cleared to colour 0
    EGAPAGR = 0;
    EGAPAGW = 1;
    IMGSHOW(name, 4, 5);
    int wrong = 0;
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x) {
        const bool mat = x < 12 || x >= 628 || y < 5 || y >= 345;
        const int index = shown_index(x, y);
        if (mat ? index != 0 : (x == 12 || x == 627 || y == 5 || y == 344) && index == 0) {
          ++wrong;
          if (wrong < 4) ADD_FAILURE() << name << " at (" << x << ", " << y << ")";
        }
      }
    EXPECT_EQ(wrong, 0) << name << ": the mat is white on all four sides, and only the mat";
  }
}

}  // namespace
