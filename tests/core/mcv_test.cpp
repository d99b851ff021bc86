// The message-file compiler (tools/mcv) against the readers of this library:
// every message of a source comes back from RAWMSG byte for byte, the listing
// shows exactly that and compiles back into the same file, and a bad source
// names its line and leaves the old output alone.
#include <sys/wait.h>
#include <unistd.h>

#include "core_fixture.h"

namespace core_test {
namespace {

// The compiler is built beside this test binary: BUILD/tools/mcv.
std::string mcv_path() {
  char self[4096];
  // readlink writes no terminator, so one byte is held back for the NUL added below.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "mcv";
  self[n] = '\0';
  // The first parent_path drops the binary's own name, the second the directory it sits in, which
  // leaves BUILD.
  return (std::filesystem::path(self).parent_path().parent_path() / "tools" / "mcv").string();
}

// A code of -1 means that the compiler did not exit normally, for example because a signal ended
// it.
struct McvRun {
  int code = -1;
  std::string out, err;
};

// Runs the compiler through the shell in the test's working directory. The path is quoted but
// `args` is not, so it can hold several words. Each run overwrites mcv.out and mcv.err, which is
// why both are read back into the result at once.
McvRun mcv(const std::string& args) {
  const std::string command = "'" + mcv_path() + "' " + args + " >mcv.out 2>mcv.err";
  const int status = std::system(command.c_str());
  McvRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp("mcv.out");
  r.err = slurp("mcv.err");
  return r;
}

class CoreMcv : public CoreTest {
 protected:
  // The failed ASSERT keeps the test body from running, so a compiler that was not built gives one
  // clear message.
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(std::filesystem::exists(mcv_path())) << mcv_path() << ": build the mcv target";
  }
  // CLSMSG does not pop the stack, so without RSTMBK this loop would never end. It must run before
  // the base class removes the directory. It counts on a stack that is not full, since popping
  // leaves the last entry in place.
  void TearDown() override {
    while (CURMBK != nullptr) {
      CLSMSG(CURMBK);
      RSTMBK();
    }
    CoreTest::TearDown();
  }
};

// Numbers 2 and 4 are left out on purpose and must come back as empty messages. Message 5 ends in
// a newline only because of the blank line before END; the line end just before the closing tag is
// not part of the text. The CR LF lines after "@lineend cr" show that the source's own line ends
// do not reach the message.
const char kSource[] =
    "# every feature of the source format\n"
    "0: Plain text\n"
    "1: Use colour? AUTO\\s\\s\n"
    "3:\n"
    "5: <<END\n"
    "\\e[1;33mTitle\\e[0m\n"
    "second line\\ttab\n"
    "\\x01\\xC4\\xff back\\\\slash\n"
    "joined \\\n"
    "here\n"
    "\n"
    "END\n"
    "@lineend crlf\n"
    "6: <<T\n"
    "crlf one\n"
    "# not a comment in a block\n"
    "T\n"
    "@lineend cr\r\n"
    "7: <<T\r\n"
    "cr a\r\n"
    "cr b\r\n"
    "T\r\n"
    "8:  leading space\n"
    "9: \\x3C<not a block\n"
    "\n"
    "10: #not a comment\n"
    "11: ─ ü ► \xE2\x94\x80\n";

// The index is the message number, and the terminators are added by the test. In message 11 the
// UTF-8 characters have become single code page 437 bytes: 0xC4, 0x81, 0x10 and again 0xC4.
const std::vector<std::string> kTexts = {
    "Plain text",
    "Use colour? AUTO  ",
    "",
    "",
    "",
    "\x1b[1;33mTitle\x1b[0m\nsecond line\ttab\n\x01\xC4\xFF back\\slash\njoined here\n",
    "crlf one\r\n# not a comment in a block",
    "cr a\rcr b",
    " leading space",
    "<<not a block",
    "#not a comment",
    "\xC4 \x81 \x10 \xC4",
};

// The listing has one spelling per text, not the source's: only the last trailing space becomes
// \s, and a text with LF becomes a block while one with CR alone stays on one line. Line ends are
// spelled out as \r, so no @lineend is needed to compile it back.
const char kListing[] =
    "# msgs.mcv: 12 messages\n"
    "0: Plain text\n"
    "1: Use colour? AUTO \\s\n"
    "2:\n"
    "3:\n"
    "4:\n"
    "5: <<END\n"
    "\\e[1;33mTitle\\e[0m\n"
    "second line\\ttab\n"
    "\\x01─\\xFF back\\\\slash\n"
    "joined here\n"
    "\n"
    "END\n"
    "6: <<END\n"
    "crlf one\\r\n"
    "# not a comment in a block\n"
    "END\n"
    "7: cr a\\rcr b\n"
    "8:  leading space\n"
    "9: \\x3C<not a block\n"
    "10: #not a comment\n"
    "11: ─ ü \\x10 ─\n";

TEST_F(CoreMcv, EveryMessageRoundTrips) {
  spill("msgs.src", kSource);
  McvRun built = mcv("build msgs.src msgs.mcv");
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_EQ(built.err, "");

  // The layout: the count, then texts with terminators right after the table.
  std::vector<std::string> stored;
  for (const auto& t : kTexts) stored.push_back(t + '\0');
  const std::string image = slurp("msgs.mcv");
  EXPECT_EQ(image, mcv_image(stored));

  // The buffer is larger than the longest text, so RAWMSG cuts nothing and the comparison covers
  // whole messages.
  INIMSG(2048);
  MSGBLK* block = OPNMSG("msgs.mcv");
  ASSERT_EQ(block->count, static_cast<int16_t>(kTexts.size()));
  for (size_t i = 0; i < kTexts.size(); ++i)
    EXPECT_EQ(std::string(RAWMSG(static_cast<int>(i))), kTexts[i]) << "message " << i;

  McvRun listed = mcv("list msgs.mcv");
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(listed.out, kListing);

  // Comparing the file images also proves that the heading line of the listing is read as a
  // comment.
  spill("again.src", listed.out);
  ASSERT_EQ(mcv("build again.src again.mcv").code, 0);
  EXPECT_EQ(slurp("again.mcv"), image);
}

TEST_F(CoreMcv, BadSourcesNameTheLineAndWriteNothing) {
  struct Case {
    std::string source;
    const char* error;
  };
  const Case cases[] = {
      {"0: a\n\n1: b\n1: c\n", "src.txt:4: message 1 is already defined on line 3"},
      {"0: a\nx: b\n", "src.txt:2: expected \"NUMBER: text\""},
      {"0 a\n", "src.txt:1: expected"},
      {"0: \\q\n", "src.txt:1: unknown escape \\q"},
      {"0: \\x4\n", "src.txt:1: \\x needs two hexadecimal digits"},
      {"0: a\\x00b\n", "src.txt:1: \\x00: a NUL byte cannot be inside a message"},
      {std::string("0: a\0b\n", 7), "src.txt:1: a NUL byte cannot be inside a message"},
      {"# x\n2: <<END\nabc\n", "src.txt:2: block of message 2 has no closing line \"END\""},
      {"2: <<END\nabc \\\nEND\n", "src.txt:2: continuation backslash on the last line"},
      {"16382: a\n", "src.txt:1: message number 16382 is above 16381"},
      {"0: a\n@lineend dos\n", "src.txt:2: @lineend takes lf, crlf or cr"},
      {"@include x\n", "src.txt:1: unknown directive"},
      {"0: a \\\n", "src.txt:1: a continuation backslash works only inside a <<TAG block"},
      {"0: " + std::string(65535, 'x') + "\n", "src.txt:1: message 0 is 65535 bytes long"},
      {"0: a\n1: 5 €\n", "src.txt:2: U+20AC has no code page 437 character"},
      {"0: \xC3(\n", "src.txt:1: bytes that are not UTF-8"},
      {"0: \xE0\x80\x80\n", "src.txt:1: bytes that are not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    spill("src.txt", c.source);
    // Planted again for each case, so that a failed build which touched the output would show.
    spill("out.mcv", "OLD");
    McvRun r = mcv("build src.txt out.mcv");
    EXPECT_EQ(r.code, 1);
    // Searched for rather than compared whole, since some cases give only the start of the error
    // text.
    EXPECT_NE(r.err.find(std::string("mcv: ") + c.error), std::string::npos) << r.err;
    EXPECT_EQ(slurp("out.mcv"), "OLD");
  }
  // No temporary file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_EQ(entry.path().filename().string().find("out.mcv."), std::string::npos) << entry.path();
  // Exit code 2 marks a command line that is not understood, 1 a build that failed.
  EXPECT_EQ(mcv("frobnicate").code, 2);
  EXPECT_EQ(mcv("build missing.src x.mcv").code, 1);
  EXPECT_FALSE(std::filesystem::exists("x.mcv"));
}

TEST_F(CoreMcv, ListingReportsWhatTheReadersRefuse) {
  // Three messages need four table entries, so texts start at 18 and the file ends at 21. Message
  // 0 is bytes 18 to 21, message 1 runs from 21 to 21 and is empty, and message 2 claims to reach
  // 9000. The listing must go on past the bad ones and still exit with 1.
  const int64_t start = 2 + 4 * 4;
  spill("lies.mcv", raw_image(4, {start, start + 3, start + 3, 9000}, std::string("ok\0", 3)));
  McvRun r = mcv("list lies.mcv");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "# lies.mcv: 3 messages\n"
            "0: ok\n"
            "# 1: unreadable: it has zero length\n"
            "# 2: unreadable: it runs past the end of the file\n");
  EXPECT_NE(r.err.find("mcv: lies.mcv: message 1: it has zero length"), std::string::npos) << r.err;

  // Nine entries would take 36 bytes, but only one entry of 4 is there.
  spill("short.mcv", raw_image(9, {start}, ""));
  r = mcv("list short.mcv");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("position table of 9 entries runs past the end"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace core_test
