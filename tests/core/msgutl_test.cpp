// Message files: opening, reading raw and with CR LF line ends, cutting to the
// buffer, the block stack, the option reader, and files that lie about
// themselves (each ends in the fatal message of the step that fails).
#include "core_fixture.h"
#include "platform/keyboard.h"

namespace core_test {
namespace {

// The reader keeps its buffer, current block and stack in globals, so what one test leaves would
// reach the next. Tests open files through `open`, which registers the block for closing, and
// choose the buffer with `use_buffer`.
class CoreMsg : public CoreTest {
 protected:
  void TearDown() override {
    for (MSGBLK* b : opened_) CLSMSG(b);
    for (auto& entry : MBSTK) entry = nullptr;
    CURMBK = nullptr;
    // MXMSSZ must go back to 0 together with the buffer: INIMSG only grows, and with an old size
    // left behind a smaller request would allocate nothing.
    std::free(MSGBUF);
    MSGBUF = nullptr;
    MXMSSZ = 0;
    ALCBUDGET = -1;
    CoreTest::TearDown();
  }
  // A fresh buffer of exactly `size` bytes (INIMSG never shrinks one).
  static void use_buffer(uint16_t size) {
    std::free(MSGBUF);
    MSGBUF = static_cast<char*>(ALCMEM(size));
    // The readers cut by MXMSSZ, so it must match the allocation exactly.
    MXMSSZ = size;
  }
  // The opened block also becomes the current one, so RAWMSG and CRLFMSG read from it straight
  // away.
  MSGBLK* open(const std::string& name, const std::string& bytes) {
    spill(name, bytes);
    MSGBLK* b = OPNMSG(name.c_str());
    opened_.push_back(b);
    return b;
  }
  // Holds only blocks that are still open. A test that closes one itself must take it out or never
  // add it, or TearDown would close it twice.
  std::vector<MSGBLK*> opened_;
};

// Adds the terminator that a stored message normally carries, since mcv_image stores texts as
// given.
std::string z(const std::string& s) { return s + '\0'; }

TEST_F(CoreMsg, OpensAndReadsByNumber) {
  use_buffer(100);
  spill("MSGS.MCV", mcv_image({z("first"), z(""), z("third line\r\nend")}));
  MSGBLK* b = OPNMSG("msgs.mcv");  // names are matched without regard to case
  opened_.push_back(b);
  EXPECT_EQ(CURMBK, b);
  EXPECT_EQ(MBSTK[0], b);
  EXPECT_EQ(b->count, 3);
  EXPECT_STREQ(b->name, "msgs.mcv");
  // -1 means that nothing has been read from this block yet; CATFIX2 shows the same number after
  // the slash.
  EXPECT_EQ(b->last, -1);
  EXPECT_STREQ(CATFIX2(), "MSG:msgs.mcv/-1");
  EXPECT_STREQ(RAWMSG(2), "third line\r\nend");
  // The result is the shared buffer itself, so the next read overwrites this text. Callers that
  // need it longer must copy it.
  EXPECT_EQ(RAWMSG(0), MSGBUF);
  EXPECT_STREQ(MSGBUF, "first");
  EXPECT_STREQ(RAWMSG(1), "");
  EXPECT_EQ(b->last, 1);
  EXPECT_EQ(STARIT, 0);
  EXPECT_STREQ(CATFIX2(), "MSG:msgs.mcv/1");
}

TEST_F(CoreMsg, LongMessageIsCutWithAnAsterisk) {
  use_buffer(100);
  // With its terminator the message takes 150 bytes. In a buffer of 100 that leaves 98 letters,
  // the asterisk at index 98 and the NUL at 99; a buffer of 150 holds it whole.
  const std::string long_text(149, 'L');
  open("cut.mcv", mcv_image({z(long_text), z("short")}));
  const std::string got = RAWMSG(0);
  EXPECT_EQ(got, std::string(98, 'L') + "*");
  EXPECT_EQ(MSGBUF[99], '\0');
  EXPECT_EQ(STARIT, 1);
  EXPECT_STREQ(RAWMSG(1), "short");
  EXPECT_EQ(STARIT, 0);
  // A message of exactly the buffer's size is not cut.
  use_buffer(150);
  EXPECT_EQ(std::string(RAWMSG(0)), long_text);
  EXPECT_EQ(STARIT, 0);
}

TEST_F(CoreMsg, MessagesWithoutTerminatorStayInsideTheBuffer) {
  use_buffer(100);
  open("nonul.mcv", mcv_image({"ABC", "DEF"}));
  EXPECT_STREQ(RAWMSG(0), "ABC");
  EXPECT_STREQ(CRLFMSG(1), "DEF");
  // All three stored bytes fit, but the last one gives way to the terminator, so "ABC" becomes
  // "AB" with no asterisk.
  use_buffer(3);
  EXPECT_STREQ(RAWMSG(0), "AB");
  EXPECT_STREQ(CRLFMSG(1), "DE");
}

// CR and LF each count as a line end of their own, so a stored CR LF doubles. "A\nB\nC" takes 6
// bytes with its NUL and each turned line end adds one: 8 bytes hold both, 7 hold one, and 6 hold
// none. When a line end finds no room, the last character is replaced by the asterisk and STARIT
// is set.
TEST_F(CoreMsg, CrlfmsgTurnsEveryLineEndIntoCrLf) {
  struct Case {
    std::string stored;
    uint16_t buffer;
    std::string expected;
    int starit;
  };
  const Case cases[] = {
      {z("A\nB"), 100, "A\r\nB", 0},
      {z("A\r\nB"), 100, "A\r\n\r\nB", 0},
      {z("\r"), 100, "\r\n", 0},
      {z("plain"), 100, "plain", 0},
      // Room for both line ends exactly.
      {z("A\nB\nC"), 8, "A\r\nB\r\nC", 0},
      // Room for one: the second stays as it is, and the text is marked cut.
      {z("A\nB\nC"), 7, "A\r\nB\n*", 1},
      {z("A\nB\nC"), 6, "A\nB\n*", 1},
      // Longer than the buffer: cut before any line end is turned.
      {z("A\nBCDEFGH"), 6, "A\nBC*", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "buffer " << c.buffer << " stored " << testing::PrintToString(c.stored));
    use_buffer(c.buffer);
    // The text under test is message 1, so the read has to use the position table and `last` has
    // to move to 1.
    MSGBLK* b = open("crlf.mcv", mcv_image({z("x"), c.stored}));
    EXPECT_EQ(std::string(CRLFMSG(1)), c.expected);
    EXPECT_EQ(STARIT, c.starit);
    EXPECT_EQ(b->last, 1);
    CLSMSG(b);
    // Closed and popped here, because the next case rewrites the same file and TearDown must not
    // close this block again.
    opened_.pop_back();
    RSTMBK();
  }
}

// Trailing white space is skipped while looking for the word but is not removed: "a b  " gives
// offset 2, and the text from there on is still "b  ". Text without a word gives its start.
TEST_F(CoreMsg, LastwordFindsTheLastWord) {
  struct Case {
    const char* text;
    size_t offset;
  };
  const Case cases[] = {
      {"Use color? AUTO", 11}, {"x  AUTO", 3},          {"AUTO  ", 0},
      {"", 0},                 {"AUTO", 0},             {"   ", 0},
      {"a\tb\r\nc\v\fd", 8},   {"one\nCOLOR\r\n", 4},   {"a b  ", 2},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(static_cast<size_t>(LASTWORD(text.data()) - text.data()), c.offset)
        << testing::PrintToString(text);
  }
}

// The result is the place of the matching word in the argument list, counted from 1, or 0 for
// none. The comparison runs to the end of the text, so blanks or a line end after the word spoil
// the match, and so does a difference in case.
TEST_F(CoreMsg, MsgchoiceComparesTheLastWordExactly) {
  use_buffer(100);
  struct Case {
    const char* text;
    int choice;
  };
  const Case cases[] = {
      {"Use color? COLOR", 1}, {"Use color? AUTO", 2}, {"AUTO", 2},       {"color", 0},
      {"Auto", 0},             {"AUTO  ", 0},          {"COLORS", 0},     {"", 0},
      {"NO COLOR\r\n", 0},     {"MONO", 0},
  };
  // A filler takes number 0, so case i is message i + 1.
  std::vector<std::string> texts = {z("message zero")};
  for (const Case& c : cases) texts.push_back(z(c.text));
  open("opt.mcv", mcv_image(texts));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(MSGCHOICE(static_cast<int>(i) + 1, "COLOR", "AUTO"), cases[i].choice) << cases[i].text;
  EXPECT_EQ(MSGCHOICE(1, "MONO", "AUTO", "COLOR"), 3);
}

TEST_F(CoreMsg, TheStackHoldsTenBlocks) {
  MSGBLK blocks[11];
  for (MSGBLK& b : blocks) {
    // A value SETMBK has to replace, so that the check for -1 means something.
    b.last = 7;
    SETMBK(&b);
    EXPECT_EQ(b.last, -1);
    EXPECT_EQ(CURMBK, &b);
  }
  // Entry 0 is the newest block. The eleventh push moves the others down and the oldest falls off
  // the end.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(MBSTK[i], &blocks[10 - i]) << i;  // blocks[0] dropped
  RSTMBK();
  EXPECT_EQ(CURMBK, &blocks[9]);
  // Popping moves entries 1 to 9 up by one and puts nothing new in the last place, so the oldest
  // block now stands in both 8 and 9.
  EXPECT_EQ(MBSTK[8], &blocks[1]);
  EXPECT_EQ(MBSTK[9], &blocks[1]);  // entry 9 keeps its value
  // The blocks are local to this test, so the globals must let go of them before it returns.
  for (auto& entry : MBSTK) entry = nullptr;
  CURMBK = nullptr;
}

TEST_F(CoreMsg, ClosingLeavesTheStackToTheCaller) {
  use_buffer(100);
  MSGBLK* outer = open("outer.mcv", mcv_image({z("outer")}));
  spill("inner.mcv", mcv_image({z("inner")}));
  // Opened without the helper, since this test closes the block itself.
  MSGBLK* inner = OPNMSG("inner.mcv");
  EXPECT_STREQ(RAWMSG(0), "inner");
  CLSMSG(inner);
  EXPECT_EQ(CURMBK, inner);  // not popped by CLSMSG
  RSTMBK();
  EXPECT_EQ(CURMBK, outer);
  EXPECT_EQ(outer->last, -1);
  EXPECT_STREQ(RAWMSG(0), "outer");
  CLSMSG(nullptr);  // does nothing
  MSGBLK unnamed;   // a block without a name (never opened) is left alone
  CLSMSG(&unnamed);
}

// A request for 0 allocates nothing, a smaller one changes nothing, and a larger one carries the
// old contents over.
TEST_F(CoreMsg, InimsgOnlyGrowsAndKeepsTheText) {
  INIMSG(0);
  EXPECT_EQ(MSGBUF, nullptr);
  INIMSG(10);
  ASSERT_NE(MSGBUF, nullptr);
  EXPECT_EQ(MXMSSZ, 10);
  std::strcpy(MSGBUF, "kept");
  INIMSG(5);
  EXPECT_EQ(MXMSSZ, 10);
  INIMSG(2048);
  EXPECT_EQ(MXMSSZ, 2048);
  EXPECT_STREQ(MSGBUF, "kept");
}

TEST_F(CoreMsg, ContextTextIsCutToItsBuffer) {
  use_buffer(100);
  // The name has 124 characters, so "MSG:" and the name alone pass the 79 that are kept, and the
  // message number is lost.
  const std::string name = std::string(120, 'n') + ".mcv";
  open(name, mcv_image({z("m")}));
  RAWMSG(0);
  const std::string context = CATFIX2();
  EXPECT_EQ(context.size(), 79u);
  EXPECT_EQ(context, ("MSG:" + name).substr(0, 79));
}

// ---- Files that lie, and the other fatal conditions -------------------------

struct Lie {
  const char* name;
  std::string bytes;  // written as f.mcv (empty: no file)
  // Runs in the child and must end in a fatal error, never return.
  std::function<void()> act;
  const char* message;
};

// Sets up a buffer first, so a later failure comes from the file. The "no buffer" case calls
// OPNMSG directly for that reason.
void open_f() {
  INIMSG(100);
  OPNMSG("f.mcv");
}

TEST_F(CoreMsg, FilesThatLieEndInTheFittingFatalMessage) {
  const std::string body = z("hello") + z("world");
  // Here start is 14 and each text takes 6 bytes, so honest positions are 14, 20 and 26, the
  // file's length. The lies shift one of these. A position past the end fails in reading, a
  // negative one already in seeking. The count of 20000 needs a table of 80000 bytes, and the body
  // is long enough to supply them, so a short file is not the cause there.
  const int64_t start = 2 + 4 * 3;  // two messages: three entries
  const Lie lies[] = {
      {"missing file", "", open_f, "OPNMSG: CAN'T OPEN \"f.mcv\" FOR INPUT"},
      {"one byte", "\x03", open_f, "OPNMSG: CAN'T READ COUNT IN \"f.mcv\""},
      {"count larger than the file", raw_image(50, {start, start + 6}, body), open_f,
       "OPNMSG: CAN'T READ POINTERS IN \"f.mcv\""},
      {"negative count", raw_image(-1, {start, start + 6, start + 12}, body), open_f,
       "OPNMSG: CAN'T READ POINTERS IN \"f.mcv\""},
      {"most negative count", raw_image(-32768, {}, body), open_f,
       "OPNMSG: CAN'T READ POINTERS IN \"f.mcv\""},
      {"count beyond one block", raw_image(20000, {start}, std::string(20000 * 4, '\x01')), open_f,
       "OPNMSG: CAN'T READ POINTERS IN \"f.mcv\""},
      {"zero count", raw_image(0, {}, body), open_f, "There is not enough memory to continue."},
      {"count 1: no messages", raw_image(1, {6}, ""), [] { open_f(); RAWMSG(0); },
       "RAWMSG: MSG NO. 0 OUT OF RANGE IN f.mcv"},
      {"negative number", mcv_image({z("a")}), [] { open_f(); RAWMSG(-1); },
       "RAWMSG: MSG NO. -1 OUT OF RANGE IN f.mcv"},
      {"number = count", mcv_image({z("a"), z("b")}), [] { open_f(); CRLFMSG(2); },
       "RAWMSG: MSG NO. 2 OUT OF RANGE IN f.mcv"},
      {"no buffer", mcv_image({z("a")}), [] { OPNMSG("f.mcv"); RAWMSG(0); }, "INIMSG NOT CALLED"},
      {"zero length", raw_image(3, {start, start, start + 6}, body), [] { open_f(); RAWMSG(0); },
       "RAWMSG: ERROR READING MSG NO. 0 IN f.mcv"},
      {"zero length, CR LF", raw_image(3, {start, start, start + 6}, body), [] { open_f(); CRLFMSG(0); },
       "MSG IDX 0 READ ERROR IN f.mcv"},
      {"start past the end", raw_image(3, {start, 5000, 5006}, body), [] { open_f(); RAWMSG(1); },
       "RAWMSG: ERROR READING MSG NO. 1 IN f.mcv"},
      {"start past the end, CR LF", raw_image(3, {start, 5000, 5006}, body), [] { open_f(); CRLFMSG(1); },
       "MSG IDX 1 READ ERROR IN f.mcv"},
      {"end past the end", raw_image(3, {start, start + 6, start + 60}, body), [] { open_f(); RAWMSG(1); },
       "RAWMSG: ERROR READING MSG NO. 1 IN f.mcv"},
      {"end past the end, CR LF", raw_image(3, {start, start + 6, start + 60}, body),
       [] { open_f(); CRLFMSG(1); }, "MSG IDX 1 READ ERROR IN f.mcv"},
      {"out of order", raw_image(3, {start + 6, start, start + 12}, body), [] { open_f(); RAWMSG(0); },
       "RAWMSG: ERROR READING MSG NO. 0 IN f.mcv"},
      {"out of order, CR LF", raw_image(3, {start + 6, start, start + 12}, body),
       [] { open_f(); CRLFMSG(0); }, "MSG IDX 0 READ ERROR IN f.mcv"},
      {"negative position", raw_image(3, {-4, start + 6, start + 12}, body), [] { open_f(); RAWMSG(0); },
       "RAWMSG: ERROR SEEKING MSG NO. 0 IN f.mcv"},
      {"closed and popped", mcv_image({z("a")}),
       [] {
         open_f();
         // CLSMSG alone would leave the closed block current; after the pop there is no block at
         // all, and the message says so in place of a name.
         CLSMSG(CURMBK);
         RSTMBK();
         RAWMSG(0);
       },
       "RAWMSG: MSG NO. 0 OUT OF RANGE IN (no message file)"},
  };
  for (const Lie& l : lies) {
    SCOPED_TRACE(l.name);
    std::remove("f.mcv");
    // The cases share one directory, and logged(0) reads the first line, so an old log would hide
    // this case's message.
    std::remove("CATASTRO.TXT");
    if (!l.bytes.empty()) spill("f.mcv", l.bytes);
    // If the action returns, the child ends with 3 instead of 90 and the case fails.
    EXPECT_EXIT(
        {
          platform::push_key(0x1C0D);  // for the out-of-memory report
          l.act();
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(90), "");
    EXPECT_EQ(logged(0), l.message);
  }
}

TEST_F(CoreMsg, ReadErrorsNameTheLastMessageRead) {
  const int64_t start = 2 + 4 * 3;
  // Message 0 is the two bytes from 14 to 16 and reads well; message 1 claims to end at 9000 and
  // fails.
  spill("f.mcv", raw_image(3, {start, start + 2, 9000}, z("a") + z("b")));
  EXPECT_EXIT(
      {
        INIMSG(100);
        OPNMSG("f.mcv");
        RAWMSG(0);
        RAWMSG(1);
      },
      ::testing::ExitedWithCode(90), "");
  auto lines = log_lines();
  // An ASSERT, because the second line is indexed below.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(logged(0), "RAWMSG: ERROR READING MSG NO. 1 IN f.mcv");
  // The block's `last` moves only after a successful read, so the context line still says 0 while
  // the error names message 1.
  EXPECT_EQ(lines[1], ",MSG:f.mcv/0\r");
}

}  // namespace
}  // namespace core_test
