// The fatal-error path: the box cell for cell, colour and monochrome, with and
// without blink; the log and its context line; the exit codes 90 and 80; the
// out-of-memory report and its key; the recovery point.
#include <cerrno>
#include <ctime>

#include "core_fixture.h"
#include "platform/keyboard.h"

// This binary supplies its own first context text, as a program may; a test
// can also run something at the moment the report asks for it.
namespace core_test {
const char* catfix1_text = "";
void (*catfix1_hook)() = nullptr;
}  // namespace core_test
const char* CATFIX1() {
  if (core_test::catfix1_hook != nullptr) core_test::catfix1_hook();
  return core_test::catfix1_text;
}

namespace core_test {
namespace {

// 5 March 1991, 14:03:22, local time.
void fix_clock() {
  platform::testing::set_clock(platform::testing::local_time(1991, 3, 5, 14, 3, 22));
}

// The box as its table gives it: rows 0 to 8, columns 0 to 66.
struct Span {
  int row0, row1, col0, col1;
  uint8_t glyph, attribute;
};
const Span kBox[] = {
    {0, 0, 0, 0, 0xDB, 0xDE},   {0, 0, 66, 66, 0xDB, 0xDE}, {0, 0, 1, 65, 0xDF, 0xDE},
    {1, 7, 0, 0, 0xDB, 0xDE},   {1, 7, 66, 66, 0xDB, 0xDE}, {1, 7, 1, 1, 0x20, 0xDE},
    {1, 7, 65, 65, 0x20, 0xDE}, {1, 7, 2, 2, 0xDB, 0x4E},   {1, 7, 64, 64, 0xDB, 0x4E},
    {1, 1, 3, 63, 0xDF, 0x4E},  {2, 6, 3, 63, 0x20, 0x4F},  {7, 7, 3, 63, 0xDC, 0x4E},
    {8, 8, 0, 0, 0xDB, 0xDE},   {8, 8, 66, 66, 0xDB, 0xDE}, {8, 8, 1, 65, 0xDC, 0xDE},
};
bool in_text_area(int row, int col) { return row >= 2 && row <= 6 && col >= 3 && col <= 63; }

// Checks every frame cell (all but the text area) of the box at column 7,
// row 8 of `screen`, with the attributes passed through `adapt`.
void expect_frame(const uint8_t* screen, uint8_t (*adapt)(uint8_t)) {
  int checked = 0;
  for (const Span& s : kBox)
    for (int r = s.row0; r <= s.row1; ++r)
      for (int c = s.col0; c <= s.col1; ++c) {
        if (in_text_area(r, c)) continue;
        const uint8_t* got = cell(screen, 7 + c, 8 + r);
        EXPECT_EQ(got[0], s.glyph) << "box row " << r << " column " << c;
        EXPECT_EQ(got[1], adapt(s.attribute)) << "box row " << r << " column " << c;
        ++checked;
      }
  EXPECT_EQ(checked, 9 * 67 - 5 * 61);
}

std::string text_row(const Recovered& r, int row) { return text_at(r.screen.data(), 10, row, 61); }
std::string padded(const std::string& s) { return s + std::string(61 - s.size(), ' '); }

using CoreFatal = CoreTest;

TEST_F(CoreFatal, BoxCellForCellWithDateTimeAndMessage) {
  EXPECT_EXIT(
      {
        fix_clock();
        recover([] { CATASTRO("DISK %s IS FULL (%d)", "C:", -42); });
      },
      ::testing::ExitedWithCode(0), "");
  Recovered r = recovered();
  EXPECT_EQ(r.value, 70);
  expect_frame(r.screen.data(), [](uint8_t a) { return a; });
  EXPECT_EQ(text_row(r, 10), padded("  05-MAR-91 14:03:22"));
  EXPECT_EQ(text_row(r, 11), padded("  DISK C: IS FULL (-42)"));
  for (int row = 12; row <= 14; ++row) EXPECT_EQ(text_row(r, row), padded("")) << row;
  for (int row = 10; row <= 14; ++row)
    for (int col = 10; col <= 70; ++col) EXPECT_EQ(cell(r.screen.data(), col, row)[1], 0x4F);
  // The cursor after the message's new line, where a nested notice would go.
  EXPECT_EQ(r.column, 12);
  EXPECT_EQ(r.row, 12);
  // One line, DOS text mode, no context line (no message file is current).
  EXPECT_EQ(slurp("CATASTRO.TXT"), "05-MAR-91 14:03:22 DISK C: IS FULL (-42)\r\n");
}

struct LookCase {
  int colour;
  bool memory;  // MEMCATA (frame without blink) rather than CATASTRO
  uint8_t (*adapt)(uint8_t);
};

TEST_F(CoreFatal, MonochromeAndBlinkAdaptTheFrame) {
  const LookCase cases[] = {
      {0, false, [](uint8_t a) -> uint8_t { return (a & 0x8F) | 0x0F; }},
      {1, true, [](uint8_t a) -> uint8_t { return a & 0x7F; }},
      {0, true, [](uint8_t a) -> uint8_t { return ((a & 0x8F) | 0x0F) & 0x7F; }},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "COLOR " << c.colour << (c.memory ? " MEMCATA" : " CATASTRO"));
    std::remove("recovered.bin");
    EXPECT_EXIT(
        {
          COLOR = static_cast<int16_t>(c.colour);
          recover([&] {
            if (c.memory)
              MEMCATA();
            else
              CATASTRO("X");
          });
        },
        ::testing::ExitedWithCode(0), "");
    Recovered r = recovered();
    EXPECT_EQ(r.value, c.memory ? 49 : 70);
    expect_frame(r.screen.data(), c.adapt);
  }
}

TEST_F(CoreFatal, WithoutRecoveryEndsWith90AndLeavesTheBox) {
  EXPECT_EXIT(
      {
        keep_final_screen();
        fix_clock();
        CATASTRO("OPNMSG: CAN'T OPEN \"%s\" FOR INPUT", "talpolls.mcv");
      },
      ::testing::ExitedWithCode(90), "");
  Recovered r = final_screen();
  expect_frame(r.screen.data(), [](uint8_t a) { return a; });
  EXPECT_EQ(text_row(r, 10), padded("  05-MAR-91 14:03:22"));
  EXPECT_EQ(text_row(r, 11), padded("  OPNMSG: CAN'T OPEN \"talpolls.mcv\" FOR INPUT"));
  EXPECT_EQ(text_row(r, 14), padded("  Unexpected exit, no recovery method supplied..."));
  EXPECT_EQ(r.column, 0);
  EXPECT_EQ(r.row, 23);
  EXPECT_EQ(slurp("CATASTRO.TXT"), "05-MAR-91 14:03:22 OPNMSG: CAN'T OPEN \"talpolls.mcv\" FOR INPUT\r\n");
}

TEST_F(CoreFatal, LogIsAppendedAndMessageFormattedAsOnScreen) {
  spill("CATASTRO.TXT", "earlier line\r\n");
  EXPECT_EXIT(CATASTRO("%5d|%-4s|%03u|%x|%c|%.2s|%%|%ld", 7, "ab", 9, 0xBEEF, 'Q', "xyz", 1),
              ::testing::ExitedWithCode(90), "");
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier line\r");
  EXPECT_EQ(logged(1), "    7|ab  |009|BEEF|Q|xy|%|ld");
}

// The box and the log read the format alike, in its odd corners too: bytes
// that end a specification, spoilt specifications, missing arguments.
TEST_F(CoreFatal, BoxAndLogShowTheSameText) {
  struct Case {
    const char* name;
    std::function<void()> fatal;
    const char* text;
  };
  const Case cases[] = {
      {"second minus", [] { CATASTRO("%--5d|%d", 3); }, "%--5d|3"},
      {"format ends inside", [] { CATASTRO("abc%-5"); }, "abc%-5"},
      {"raw bytes", [] { CATASTRO("%q%%%ld", 1); }, "q%ld"},
      {"missing and mismatched", [] { CATASTRO("[%d|%s|%d]", "text", 9, 4); }, "[||4]"},
      {"padding and cutting", [] { CATASTRO("%05d %2.2d %-3s|", -5, 123, "a"); }, "000-5 12 a  |"},
      {"character low byte", [] { CATASTRO("%c%x", 0x142, 0xBEEF); }, "BBEEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("CATASTRO.TXT");
    EXPECT_EXIT(
        {
          keep_final_screen();
          c.fatal();
        },
        ::testing::ExitedWithCode(90), "");
    EXPECT_EQ(text_row(final_screen(), 11), padded(std::string("  ") + c.text));
    EXPECT_EQ(logged(0), c.text);
  }
}

// Opens ctx.mcv (messages 0 to 2) and reads `reads` of them, then fails.
void fail_with_context(int reads) {
  spill("ctx.mcv", mcv_image({std::string("a\0", 2), std::string("b\0", 2), std::string("c\0", 2)}));
  INIMSG(100);
  OPNMSG("ctx.mcv");
  for (int i = 0; i < reads; ++i) RAWMSG(2 - i);
  CATASTRO("BOOM");
}

struct ContextCase {
  const char* name;
  const char* fix1;
  std::function<void()> fatal;
  int code;
  std::vector<std::string> log;  // after the date and time on line 0; whole lines after
};

TEST_F(CoreFatal, ContextLineOnlyForTheOutermostCatastro) {
  const ContextCase cases[] = {
      {"no message file", "", [] { CATASTRO("BOOM"); }, 90, {"BOOM"}},
      {"after reading 2", "", [] { fail_with_context(1); }, 90, {"BOOM", ",MSG:ctx.mcv/2\r"}},
      {"after reading 2 then 1", "", [] { fail_with_context(2); }, 90, {"BOOM", ",MSG:ctx.mcv/1\r"}},
      {"nothing read since selected", "", [] { fail_with_context(0); }, 90, {"BOOM", ",MSG:ctx.mcv/-1\r"}},
      {"program's first text", "TALPLRPT", [] { CATASTRO("BOOM"); }, 90, {"BOOM", "TALPLRPT,\r"}},
      {"inside OPNMSG", "",
       [] {
         INIMSG(100);
         OPNMSG("gone.mcv");
       },
       90, {"OPNMSG: CAN'T OPEN \"gone.mcv\" FOR INPUT"}},
      {"out of memory with a file current", "",
       [] {
         spill("ctx.mcv", mcv_image({std::string("a\0", 2)}));
         INIMSG(100);
         OPNMSG("ctx.mcv");
         RAWMSG(0);
         platform::push_key(0x1C0D);
         MEMCATA();
       },
       90, {"There is not enough memory to continue."}},
  };
  for (const ContextCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("CATASTRO.TXT");
    EXPECT_EXIT(
        {
          catfix1_text = c.fix1;
          c.fatal();
        },
        ::testing::ExitedWithCode(c.code), "");
    // No ASSERT in a loop of death tests: the child runs the earlier rounds'
    // checks too, and a failed ASSERT there would end it too early.
    auto lines = log_lines();
    EXPECT_EQ(lines.size(), c.log.size());
    EXPECT_EQ(logged(0), c.log[0]);
    for (size_t i = 1; i < c.log.size() && i < lines.size(); ++i) EXPECT_EQ(lines[i], c.log[i]);
  }
}

TEST_F(CoreFatal, ContextLineInTheBoxRingsTheBell) {
  EXPECT_EXIT(
      {
        keep_final_screen();
        fail_with_context(1);
      },
      ::testing::ExitedWithCode(90), "");
  Recovered r = final_screen();
  EXPECT_EQ(text_row(r, 11), padded("  BOOM"));
  EXPECT_EQ(text_row(r, 12), padded("  ,MSG:ctx.mcv/2"));
  EXPECT_EQ(r.value, 1);  // bells
}

TEST_F(CoreFatal, LogThatCannotBeOpened) {
  // Both opens fail: nothing is logged, both notes are shown.
  EXPECT_EXIT(
      {
        keep_final_screen();
        platform::testing::fail_next_opens(2, ENOSPC);
        CATASTRO("BOOM");
      },
      ::testing::ExitedWithCode(90), "");
  Recovered r = final_screen();
  EXPECT_EQ(text_row(r, 11), padded("  BOOM"));
  EXPECT_EQ(text_row(r, 12), padded("  (Can't open CATASTRO.TXT)"));
  EXPECT_EQ(text_row(r, 13), padded("  (Can't re-open CATASTRO.TXT)"));
  EXPECT_FALSE(std::filesystem::exists("CATASTRO.TXT"));

  // Only the re-open fails (the report asks for the context texts between
  // the two opens): the first line is logged, the context line is not.
  EXPECT_EXIT(
      {
        keep_final_screen();
        catfix1_hook = [] { platform::testing::fail_next_opens(1, ENOSPC); };
        fail_with_context(1);
      },
      ::testing::ExitedWithCode(90), "");
  r = final_screen();
  EXPECT_EQ(text_row(r, 12), padded("  ,MSG:ctx.mcv/2"));
  EXPECT_EQ(text_row(r, 13), padded("  (Can't re-open CATASTRO.TXT)"));
  ASSERT_EQ(log_lines().size(), 1u);
  EXPECT_EQ(logged(0), "BOOM");
}

TEST_F(CoreFatal, OutOfMemoryWaitsForOneKey) {
  EXPECT_EXIT(
      {
        fix_clock();
        platform::push_key(0x1C0D);
        platform::push_key(0x011B);
        recover([] { MEMCATA(); },
                [] {
                  FILE* f = std::fopen("keys.txt", "w");
                  const bool waiting = platform::key_waiting();
                  std::fprintf(f, "%d %04X", waiting ? 1 : 0, waiting ? platform::read_key() : 0);
                  std::fclose(f);
                });
      },
      ::testing::ExitedWithCode(0), "");
  Recovered r = recovered();
  EXPECT_EQ(r.value, 49);
  EXPECT_EQ(slurp("keys.txt"), "1 011B");  // Enter taken, Esc still queued
  EXPECT_EQ(text_row(r, 10), padded("  05-MAR-91 14:03:22"));
  EXPECT_EQ(text_row(r, 11), padded("  There is not enough memory to continue."));
  EXPECT_EQ(text_row(r, 12), padded("  Please either reduce your memory requirements"));
  EXPECT_EQ(text_row(r, 13), padded("  or install more memory, and try again."));
  EXPECT_EQ(text_row(r, 14), padded("      << Press any key to proceed >>"));
  EXPECT_EQ(cell(r.screen.data(), 16, 14)[1], 0x4E);
  EXPECT_EQ(slurp("CATASTRO.TXT"), "05-MAR-91 14:03:22 There is not enough memory to continue.\r\n");
}

TEST_F(CoreFatal, RefusedAllocationsEndIn90AfterTheKey) {
  struct Case {
    const char* name;
    std::function<void()> ask;
  };
  const Case cases[] = {
      {"ALCMEM of 0 bytes", [] { ALCMEM(0); }},
      {"ALCMEM over the budget", [] { ALCBUDGET = 100; ALCMEM(60); ALCMEM(41); }},
      {"ALCZER over the budget", [] { ALCBUDGET = 10; ALCZER(11); }},
      {"ALCDUP over the budget", [] { ALCBUDGET = 3; ALCDUP("abc"); }},
      {"ALCRSZ over the budget", [] { ALCBUDGET = 10; ALCRSZ(ALCMEM(8), 8, 9); }},
      {"INIMSG over the budget", [] { ALCBUDGET = 1000; INIMSG(2048); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("CATASTRO.TXT");
    EXPECT_EXIT(
        {
          keep_final_screen();
          platform::push_key(0x3920);
          c.ask();
        },
        ::testing::ExitedWithCode(90), "");
    EXPECT_EQ(logged(0), "There is not enough memory to continue.");
    Recovered r = final_screen();
    EXPECT_EQ(text_row(r, 14), padded("  Unexpected exit, no recovery method supplied..."));
  }
}

TEST_F(CoreFatal, SecondFatalErrorTakesTheRebootPath) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"after recovering", [] { recover([] { CATASTRO("FIRST"); }, [] { CATASTRO("SECOND"); }); }},
      {"while reporting", [] {
         catfix1_hook = [] { CATASTRO("SECOND"); };
         CATASTRO("FIRST");
       }},
      {"out of memory while reporting", [] {
         catfix1_hook = [] { ALCMEM(0); };
         CATASTRO("FIRST");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("CATASTRO.TXT");
    EXPECT_EXIT(
        {
          keep_final_screen();
          c.run();
        },
        ::testing::ExitedWithCode(80), "");
    EXPECT_EQ(logged(0), "FIRST");
    EXPECT_EQ(log_lines().size(), 1u);
    Recovered r = final_screen();
    EXPECT_EQ(r.column, 0);
    EXPECT_EQ(r.row, 23);
    // The notice follows a new line from where the cursor was saved.
    const std::string notice = "         \x10\x10\x10 YOU SHOULD REBOOT YOUR COMPUTER \x11\x11\x11";
    bool found = false;
    for (int row = 0; row < 25 && !found; ++row)
      found = text_at(r.screen.data(), 12, row, static_cast<int>(notice.size())) == notice &&
              cell(r.screen.data(), 12 + 9, row)[1] == 0x4E;
    EXPECT_TRUE(found) << "no reboot notice in 4Eh at column 12";
  }
}

TEST_F(CoreFatal, RebootNoticeGoesWhereTheRecoveredReportEnded) {
  EXPECT_EXIT(
      {
        keep_final_screen();
        recover([] { CATASTRO("FIRST"); }, [] { CATASTRO("SECOND"); });
      },
      ::testing::ExitedWithCode(80), "");
  Recovered r = final_screen();
  // Saved at (12, 12); the notice's leading new line puts it on row 13.
  EXPECT_EQ(text_at(r.screen.data(), 21, 13, 39), "\x10\x10\x10 YOU SHOULD REBOOT YOUR COMPUTER \x11\x11\x11");
}

TEST_F(CoreFatal, CataexitAloneDrawsTheBoxAndEndsWith90) {
  EXPECT_EXIT(
      {
        keep_final_screen();
        CATAEXIT();
      },
      ::testing::ExitedWithCode(90), "");
  Recovered r = final_screen();
  expect_frame(r.screen.data(), [](uint8_t a) { return a; });
  EXPECT_EQ(text_row(r, 12), padded("  Unexpected exit, no recovery method supplied..."));
  EXPECT_FALSE(std::filesystem::exists("CATASTRO.TXT"));
}

TEST_F(CoreFatal, RecoveredCataexitReceives70) {
  EXPECT_EXIT(recover([] { CATAEXIT(); }), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(recovered().value, 70);
}

}  // namespace
}  // namespace core_test
