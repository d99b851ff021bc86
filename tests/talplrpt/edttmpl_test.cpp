// The questionnaire picker and the template editor, driven by key scripts on
// a host directory: what each screen shows while it waits for a key, the
// template table afterwards and TALPLRPT.SPC on disk.
#include <cerrno>
#include <string>

#include "edttmpl_fixture.h"
#include "talplrpt/tmplkey.h"

namespace menu_test {
namespace {

// Plays scripted keys into PICKQN and checks the screens it waited on, the template table and the
// file on disk. Each test loads messages, and in some cases an existing TALPLRPT.SPC, fills the
// phases of a Script and hands it to run. A snapshot is taken before the keys of its phase are
// queued, so snaps[i] shows what phases 0 to i - 1 led to, and snaps[0] is the picker as it opens.
// Table and file can differ afterwards: the table takes a template as its field is left, the file
// is written when a run completes.
const std::string kBlankField(68, ' ');

// Message slot 1 has no name, so the four questionnaires of slots 0, 2, 3 and 4 are listed at
// positions 0 to 3. They cover a name longer than 8 characters, colour sequences, a questionnaire
// without questions and one with all 20.
std::map<int, std::string> host_polls() {
  std::map<int, std::string> m;
  m[name_msg(0)] = "Customer satisfaction";
  m[question_msg(0, 1)] = "\x1b[1;31mRed\x1b[0m question one\nsecond line";
  m[question_msg(0, 2)] = "Question two";
  m[question_msg(0, 3)] = "Question three";
  m[name_msg(2)] = "\x1b[1;32mPOLL2";
  m[question_msg(2, 1)] = "Poll two question";
  m[name_msg(3)] = "Empty1";
  m[name_msg(4)] = "Twenty";
  for (int k = 1; k <= 20; ++k) m[question_msg(4, k)] = "Question " + std::to_string(k) + " of twenty";
  return m;
}

// position counts in the list of questionnaires, not in the message file: Twenty has message slot
// 4 but position 3. Questions count from 1.
std::string slot(int position, int question) { return TMPLPTR(position, question); }

// Checks the slot from the end of its text up to TMPLSLOT, so that a shorter template leaves
// nothing of a longer one behind it. The text must have a terminator within the slot, as strlen
// looks for it first.
bool slot_tail_is_nul(int position, int question) {
  const char* s = TMPLPTR(position, question);
  for (size_t i = std::strlen(s); i < static_cast<size_t>(TMPLSLOT); ++i)
    if (s[i] != '\0') return false;
  return true;
}

using EditorTest = MenuHost;

TEST_F(EditorTest, FullRunWalksForwardAndBackThenSaves) {
  load(host_polls());
  ASSERT_EQ(QNCOUNT, 4);
  Script s;
  std::string saved_at_message;
  s.phases = {
      {{kEnter}},                                   // picker: Customer
      {keys({typed("y* n* *"), {kPgDn}})},          // question 1
      {keys({typed("abc"), {kPgUp}})},              // question 2, back
      {{kEnter}},                                   // question 1 again
      {{kPgDn}},                                    // question 2
      {{kEnter}},                                   // question 3: the last with a text
      {{' '}, [&] { saved_at_message = read("TALPLRPT.SPC"); }},
  };
  run(s, [] { PICKQN(); });
  ASSERT_EQ(s.snaps.size(), 7u);

  const Snapshot& picker = s.snaps[0];
  EXPECT_TRUE(picker.shows("Pick one to configure"));
  EXPECT_EQ(picker.text(28, 8, 23), "Customer" + std::string(15, ' '));
  // The chosen item is in 70h, the others and the empty rows in 3Fh.
  EXPECT_EQ(picker.attribute(28, 8), 0x70);
  EXPECT_EQ(picker.text(28, 9, 6), "POLL2 ");  // its ANSI sequence stripped
  EXPECT_EQ(picker.attribute(28, 9), 0x3F);
  EXPECT_EQ(picker.text(28, 11, 6), "Twenty");
  EXPECT_EQ(picker.text(28, 12, 23), std::string(23, ' '));
  EXPECT_EQ(picker.attribute(50, 17), 0x3F);

  const Snapshot& q1 = s.snaps[1];
  EXPECT_EQ(q1.text(26, 0, 8), "Customer");
  EXPECT_EQ(q1.attribute(26, 0), 0x70);
  EXPECT_EQ(q1.text(75, 0, 2), " 1");  // "%2.2d" on the screen pads with a blank
  EXPECT_TRUE(q1.shows("Enter template for this question (F1 for help, PgUp/PgDn to scan):"));
  // The question's colour sequences take effect; its line end starts the
  // next line at the window's left column.
  EXPECT_EQ(q1.text(2, 2, 16), "Red question one");
  // Bold and ANSI red give 8 + 4; the reset sequence behind the three letters brings column 5 back
  // to 07h.
  EXPECT_EQ(q1.attribute(2, 2), 0x0C);
  EXPECT_EQ(q1.attribute(5, 2), 0x07);
  EXPECT_EQ(q1.text(2, 3, 11), "second line");
  EXPECT_EQ(q1.text(6, 21, 68), kBlankField);
  EXPECT_EQ(q1.attribute(6, 21), 0x0F);
  EXPECT_EQ(q1.cursor_x, 6);
  EXPECT_EQ(q1.cursor_y, 21);
  EXPECT_EQ(q1.cursor_size, 1);

  const Snapshot& q2 = s.snaps[2];
  EXPECT_EQ(q2.text(75, 0, 2), " 2");
  EXPECT_EQ(q2.text(2, 2, 14), "Question two  ");
  EXPECT_EQ(q2.text(2, 3, 11), std::string(11, ' '));  // the form feed cleared the window
  EXPECT_EQ(q2.text(6, 21, 68), kBlankField);

  const Snapshot& q1_again = s.snaps[3];
  EXPECT_EQ(q1_again.text(75, 0, 2), " 1");
  EXPECT_EQ(q1_again.text(6, 21, 8), "y* n* * ");
  // The field starts at column 6 and the cursor is put behind its 7 characters, so further typing
  // is added to the old template.
  EXPECT_EQ(q1_again.cursor_x, 13);

  EXPECT_EQ(s.snaps[4].text(6, 21, 4), "abc ");
  EXPECT_EQ(s.snaps[5].text(75, 0, 2), " 3");
  EXPECT_EQ(s.snaps[5].text(2, 2, 14), "Question three");

  const Snapshot& created = s.snaps[6];
  EXPECT_EQ(created.text(15, 5, 19), " Template Created! ");
  EXPECT_EQ(created.text(15, 7, 49), "You may now generate a report with this template!");
  EXPECT_EQ(created.attribute(15, 7), 0x1E);
  EXPECT_TRUE(created.shows("<Hit any key to return to main report menu>"));
  EXPECT_EQ(created.cursor_size, 0);

  // The file is written by the time the message waits for its key.
  const std::string expected = "Customer01 y* n* *\r\nCustomer02 abc\r\n";
  EXPECT_EQ(saved_at_message, expected);
  EXPECT_EQ(read("TALPLRPT.SPC"), expected);
  EXPECT_EQ(slot(0, 1), "y* n* *");
  EXPECT_EQ(slot(0, 2), "abc");
  EXPECT_EQ(slot(0, 3), "");
  EXPECT_TRUE(slot_tail_is_nul(0, 1));
  EXPECT_TRUE(slot_tail_is_nul(0, 3));
  EXPECT_TRUE(screen_is_startup());
  EXPECT_EQ(TMPLQNO, 0);
}

TEST_F(EditorTest, EscWhileEditingKeepsFileAndTheSlotBeingEdited) {
  load(host_polls(), "Customer01 old\r\nCustomer02 two\r\n");
  Script s;
  // The first question is left with Enter and the second with Esc, so one run shows both what is
  // kept and what is dropped.
  s.phases = {{{kEnter}}, {keys({{kEnd}, typed("X"), {kEnter}})}, {keys({typed("zz"), {kEsc}})}};
  run(s, [] { PICKQN(); });
  ASSERT_EQ(s.snaps.size(), 3u);
  EXPECT_EQ(s.snaps[1].text(6, 21, 4), "old ");
  EXPECT_EQ(s.snaps[2].text(6, 21, 4), "two ");
  for (const Snapshot& snap : s.snaps) EXPECT_FALSE(snap.shows("Template Created!"));
  EXPECT_EQ(slot(0, 1), "oldX");  // entered in this run: kept in the table
  EXPECT_EQ(slot(0, 2), "two");   // the field left with Esc: as it was
  EXPECT_TRUE(slot_tail_is_nul(0, 2));
  // The file still says old where the table says oldX: leaving with Esc writes nothing.
  EXPECT_EQ(read("TALPLRPT.SPC"), "Customer01 old\r\nCustomer02 two\r\n");
  EXPECT_TRUE(screen_is_startup());
}

TEST_F(EditorTest, HelpReturnsToFieldAndEscThereAbandonsTheRun) {
  load(host_polls());
  Script s;
  // F1 is pressed twice: the first help is left with another key and goes back to the field, the
  // second with Esc and ends the whole run.
  s.phases = {{{kEnter}}, {keys({typed("ab"), {kF1}})}, {{'x'}}, {keys({typed("c"), {kF1}})}, {{kEsc}}};
  run(s, [] { PICKQN(); });
  ASSERT_EQ(s.snaps.size(), 5u);

  const Snapshot& help = s.snaps[2];
  EXPECT_EQ(help.text(15, 2, 24), " Template Creation Help ");
  EXPECT_EQ(help.text(16, 4, 46), "Each question's template is made up of all the");
  EXPECT_EQ(help.attribute(16, 4), 0x1F);
  EXPECT_EQ(help.text(17, 13, 40), "Magna^Carta (used in a history question)");
  EXPECT_TRUE(help.shows("<Hit ESC to exit, or any other key to return>"));
  EXPECT_EQ(help.cursor_size, 0);

  // Any other key: the screen as it was, the field with its text.
  const Snapshot& back = s.snaps[3];
  EXPECT_FALSE(back.shows("Template Creation Help"));
  EXPECT_EQ(back.text(2, 2, 16), "Red question one");
  EXPECT_EQ(back.text(6, 21, 3), "ab ");
  EXPECT_EQ(back.attribute(6, 21), 0x0F);
  // Column 6 plus the two characters typed before F1.
  EXPECT_EQ(back.cursor_x, 8);
  EXPECT_EQ(back.cursor_size, 1);

  EXPECT_TRUE(s.snaps[4].shows("Template Creation Help"));
  EXPECT_EQ(slot(0, 1), "abc");  // left from the help: kept as typed
  EXPECT_FALSE(exists("TALPLRPT.SPC"));
  EXPECT_TRUE(screen_is_startup());
}

TEST_F(EditorTest, QuestionnaireWithoutQuestionsCompletesAtOnce) {
  // The last two lines find no place in the table, one for an unknown questionnaire and one for a
  // question above 20, so they are gone once the file is rewritten.
  load(host_polls(), "Customer01 keep\r\nGhost   01 gone\r\nCustomer21 bad\r\n");
  Script s;
  std::string saved;
  // Two steps down from Customer pass POLL2 and reach Empty1, which has no question to stop at, so
  // the next wait is already the closing message.
  s.phases = {{{kDown, kDown, kEnter}}, {{'k'}, [&] { saved = read("TALPLRPT.SPC"); }}};
  run(s, [] { PICKQN(); });
  ASSERT_EQ(s.snaps.size(), 2u);
  EXPECT_TRUE(s.snaps[1].shows("Template Created!"));
  EXPECT_EQ(saved, "Customer01 keep\r\n");  // rewritten from the table
}

TEST_F(EditorTest, PagingStaysAtOneAndTwentyQuestionsComplete) {
  load(host_polls());
  // 14 times Enter leads from question 6 to question 20.
  std::vector<int> to_twenty(14, kEnter);
  Script s;
  s.phases = {{{'t', kEnter}},                      // picker: typing finds Twenty
              {{kPgUp}},                            // question 1: stays
              {{kPgDn, kPgDn, kPgDn, kPgDn}},       // to question 5
              {keys({typed("five"), {kPgDn}})},     // to 6
              {to_twenty},
              {keys({typed("last"), {kEnter}})},    // question 20 completes
              {{' '}}};
  run(s, [] { PICKQN(); });
  ASSERT_EQ(s.snaps.size(), 7u);
  EXPECT_EQ(s.snaps[1].text(26, 0, 8), "  Twenty");  // right-aligned in 8 columns
  EXPECT_EQ(s.snaps[1].text(75, 0, 2), " 1");
  EXPECT_EQ(s.snaps[2].text(75, 0, 2), " 1");
  EXPECT_EQ(s.snaps[2].text(2, 2, 20), "Question 1 of twenty");
  EXPECT_EQ(s.snaps[3].text(75, 0, 2), " 5");
  EXPECT_EQ(s.snaps[4].text(75, 0, 2), " 6");
  EXPECT_EQ(s.snaps[5].text(75, 0, 2), "20");
  EXPECT_EQ(s.snaps[5].text(2, 2, 21), "Question 20 of twenty");
  EXPECT_TRUE(s.snaps[6].shows("Template Created!"));
  // The questions passed with an empty field have no line; the short name is padded to 8 columns,
  // on the right here and on the left in the editor's title.
  EXPECT_EQ(read("TALPLRPT.SPC"), "Twenty  05 five\r\nTwenty  20 last\r\n");
}

TEST_F(EditorTest, FailedSaveShowsTheErrorAndKeepsTheTemplates) {
  load(host_polls(), "Customer01 old\r\n");
  Script s;
  // The count is far above what a save can need, so opens go on failing until allow_opens sets it
  // back to 0.
  auto fail_opens = [] { platform::testing::fail_next_opens(1000000, EACCES); };
  auto allow_opens = [] { platform::testing::fail_next_opens(0, 0); };
  s.phases = {{{kEnter}}, {keys({typed(" new"), {kEnter}})}, {{kEnter}},
              {{kEnter}, fail_opens}, {{' '}, allow_opens}};
  run(s, [] { PICKQN(); });
  ASSERT_EQ(s.snaps.size(), 5u);
  const Snapshot& error = s.snaps[4];
  EXPECT_FALSE(error.shows("Template Created!"));
  EXPECT_EQ(error.text(26, 8, 8), " Error! ");
  EXPECT_EQ(error.text(25, 10, 27), "  Can't write TALPLRPT.SPC!");
  EXPECT_EQ(error.attribute(27, 10), 0x4E);
  EXPECT_TRUE(error.shows("<< Hit any key >>"));
  EXPECT_EQ(read("TALPLRPT.SPC"), "Customer01 old\r\n");
  EXPECT_EQ(slot(0, 1), "old new");
  EXPECT_TRUE(screen_is_startup());

  // The next complete run saves what the failed one kept.
  Script again;
  // Nothing is typed here: Enter in the picker and on each of the three questions is enough to
  // complete the run, and the text saved comes from the table.
  again.phases = {{{kEnter}}, {{kEnter}}, {{kEnter}}, {{kEnter}}, {{' '}}};
  run(again, [] { PICKQN(); });
  ASSERT_EQ(again.snaps.size(), 5u);
  EXPECT_TRUE(again.snaps[4].shows("Template Created!"));
  EXPECT_EQ(read("TALPLRPT.SPC"), "Customer01 old new\r\n");
}

TEST_F(EditorTest, OnlyPrintableCharactersGoIntoATemplate) {
  load(host_polls());
  Script s;
  s.phases = {{{kPgDn, kEnter}},  // picker: the last item, Twenty
              {{'a', 1, 0x7F, 0x80, 0xE1, 9, 0x1B00, 'b', kPgUp}},
              {{kEsc}}};
  run(s, [] { PICKQN(); });
  ASSERT_EQ(s.snaps.size(), 3u);
  EXPECT_EQ(s.snaps[2].text(6, 21, 3), "ab ");
  EXPECT_EQ(slot(3, 1), "ab");
}

TEST_F(EditorTest, PickerWithNoQuestionnaireLeavesOnlyWithEsc) {
  load({});
  ASSERT_EQ(QNCOUNT, 0);
  Script s;
  // The first phase holds keys that would move, search or pick if there were an item. The second
  // snapshot exists only because the picker is still waiting after them.
  s.phases = {{{kEnter, kDown, kPgDn, kEnter, 'c', kEnter}}, {{kEsc}}};
  run(s, [] { PICKQN(); });
  ASSERT_EQ(s.snaps.size(), 2u);
  EXPECT_TRUE(s.snaps[1].shows("Pick one to configure"));
  // The ten rows of the list stay blank, and none of them shows the 70h of a chosen item.
  for (int row = 8; row <= 17; ++row) {
    EXPECT_EQ(s.snaps[1].text(28, row, 23), std::string(23, ' ')) << "row " << row;
    EXPECT_EQ(s.snaps[1].attribute(28, row), 0x3F) << "row " << row;
  }
  EXPECT_FALSE(exists("TALPLRPT.SPC"));
}

}  // namespace
}  // namespace menu_test
