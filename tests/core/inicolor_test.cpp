// The colour decision: the display's segment, and the last word of message 1
// of bbsvelto.mcv when that file is present.
#include "core_fixture.h"

namespace core_test {
namespace {

using CoreColor = CoreTest;

TEST_F(CoreColor, ColourFollowsTheOptionAndTheDisplay) {
  struct Case {
    const char* file;    // name on disk, or null for none
    const char* option;  // text of message 1
    int mode;            // video mode: 3 colour, 7 monochrome
    int colour;
  };
  const Case cases[] = {
      {nullptr, "", 3, 1},
      {nullptr, "", 7, 0},
      {"bbsvelto.mcv", "Use colour? COLOR", 7, 1},
      {"bbsvelto.mcv", "Use colour? COLOR", 3, 1},
      {"bbsvelto.mcv", "Use colour? AUTO", 3, 1},
      {"bbsvelto.mcv", "Use colour? AUTO", 7, 0},
      {"bbsvelto.mcv", "Use colour? color", 3, 0},
      {"bbsvelto.mcv", "Use colour? auto", 3, 0},
      {"bbsvelto.mcv", "Use colour? AUTO  ", 3, 0},
      {"bbsvelto.mcv", "Use colour? NO", 3, 0},
      {"BBSVELTO.MCV", "COLOR", 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.file ? c.file : "(no file)") << " \"" << c.option
                                    << "\" mode " << c.mode);
    std::filesystem::remove("bbsvelto.mcv");
    std::filesystem::remove("BBSVELTO.MCV");
    if (c.file != nullptr) spill(c.file, mcv_image({std::string("Main options\0", 13), c.option + std::string(1, '\0')}));
    spill("talpolls.mcv", mcv_image({std::string("poll\0", 5)}));
    EXPECT_EXIT(
        {
          platform::testing::set_video_mode(c.mode);
          INIMSG(40);
          MSGBLK* polls = OPNMSG("talpolls.mcv");
          INICOLOR();
          FILE* out = std::fopen("colour.txt", "w");
          std::fprintf(out, "%d %d %d %s", COLOR, CURMBK == polls ? 1 : 0, MXMSSZ, RAWMSG(0));
          std::fclose(out);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The option file is closed and popped: the polls file is current again.
    const int buffer = c.file != nullptr ? 100 : 40;
    EXPECT_EQ(slurp("colour.txt"), std::to_string(c.colour) + " 1 " + std::to_string(buffer) + " poll");
  }
}

}  // namespace
}  // namespace core_test
