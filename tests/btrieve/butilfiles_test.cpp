// butil's description files and sequential files: what a good one becomes,
// and that a wrong one is refused with its line and what is wrong.
#include "btrieve/butil.h"
#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;

// The three position lines make only key=2 keys, because segment=y joins the first two lines into
// one key and each segment=n closes one. The last line mixes POSITION and Length with lower-case
// words, so keywords must match whatever their case.
TEST(Description, BecomesTheCreateBuffer) {
  const std::string text =
      "record=44 variable=y key=2 page=2048 replace=y\r\n"
      "position=2 length=9 duplicates=y modifiable=n type=zstr segment=y\r\n"
      "position=11 length=13 duplicates=y modifiable=n type=zstring caseinsensitive=y segment=n\r\n"
      "POSITION=28 Length=2 duplicates=n modifiable=y type=unsigned descending=y null=y value=20 segment=n\r\n";
  std::string got, error;
  // The replace= answer comes back through its own parameter and has no place in the expected
  // buffer below. It starts false so that only the parser can make it true.
  bool replace = false;
  ASSERT_TRUE(parse_description(text, got, replace, error)) << error;
  EXPECT_TRUE(replace);
  // Each yes or no in the text becomes one flag bit. The null value needs care: value=20 is read
  // as hexadecimal and arrives as 0x20, a blank, not as decimal 20.
  const std::string want =
      spec(44, kVariableLength, 2,
           {{2, 9, kExtendedType | kDuplicates | kSegmented, kZstring},
            {11, 13, kExtendedType | kDuplicates | kCaseInsensitive, kZstring},
            {28, 2, kExtendedType | kModifiable | kDescending | kNullKey, kUnsignedBinary, 0x20}},
           2048);
  EXPECT_EQ(got, want);
}

TEST(Description, ErrorsNameTheLineAndTheFault) {
  // The expected text is a part of the message, so the wording around it may change. Faults of one
  // word carry a line number counted from 1; faults seen only once everything is read, such as a
  // missing page= or a wrong key count, are expected without one. For position=8 length=4 the last
  // byte would be 8 + 4 - 1 = 11, beyond the 10-byte record.
  struct Case {
    std::string text, error_has;
  } cases[] = {
      {"record=2 key=0 page=512", "line 1: record=2: the record length must be 4 to 4088"},
      {"record=10\nkey=1\npage=700", "line 3: page=700: the page size must be 512"},
      {"record=10 key=1", "page= is missing"},
      {"record=10 key=1 page=512\nposition=1 length=4 type=bogus", "line 2: type=bogus: unknown key type"},
      {"record=10 key=1 page=512\nposition=8 length=4", "line 2: position=8: the segment reaches beyond the record length"},
      {"record=10 key=2 page=512\nposition=1 length=4", "key=2 but the description defines 1 key"},
      {"record=10 key=1 page=512\nposition=1 length=4 segment=y", "segment=y but no further segment follows"},
      {"record=10 key=1 page=512\nposition=1 length=4 modifiable=maybe", "line 2: modifiable=maybe: y or n expected"},
      {"record=10 key=1 page=512\nposition=1 length=3 type=integer", "the keys are not possible: status 29"},
      {"record=10 key=1 page=512 colour=red", "line 1: colour=red: unknown keyword in the file part"},
      {"record=10 key=1 page=512\nposition=1 length=4 length=5", "line 2: length=5: given twice"},
      {"record=10 key=1 page=512\nstray", "line 2: \"stray\" is not keyword=value"},
  };
  for (const Case& c : cases) {
    std::string out, error;
    bool replace = false;
    EXPECT_FALSE(parse_description(c.text, out, replace, error)) << c.text;
    EXPECT_NE(error.find(c.error_has), std::string::npos) << c.text << "\n  said: " << error;
  }
}

TEST(Sequential, ReadsTheFormatAndItsVariants) {
  std::vector<std::string> records;
  std::string error;
  // The length is given because the first record holds a zero byte, at which a plain C string
  // would end.
  const std::string with_crlf_nul = std::string("3,a\0b\r\n0,\r\n5,x\r\nyz\r\n\x1a", 20);
  ASSERT_TRUE(parse_sequential(with_crlf_nul, records, error)) << error;
  // The announced length decides where a record ends, not the line end: the 5 bytes of the third
  // record are x, CR, LF, y, z. A length of 0 gives an empty record, not a skipped one.
  EXPECT_EQ(records, (std::vector<std::string>{std::string("a\0b", 3), "", "x\r\nyz"}));
  ASSERT_TRUE(parse_sequential("2 ,ab\n2,cd\r\n", records, error)) << error;  // blank, bare LF, no Ctrl-Z
  EXPECT_EQ(records, (std::vector<std::string>{"ab", "cd"}));
  std::string out;
  append_sequential(out, "ab");
  append_sequential(out, std::string("\0", 1));
  EXPECT_EQ(out, std::string("2,ab\r\n1,\0\r\n", 11));

  struct Case {
    std::string text, error_has;
  } bad[] = {
      {"x,ab\r\n", "line 1 (byte 0): a record length (decimal digits) was expected"},
      {"2,ab\r\n2;cd\r\n", "line 2 (byte 7): a comma after the record length was expected"},
      {"2,ab\r\n9,cd\r\n", "line 2 (byte 8): the file ends inside the record (9 bytes announced)"},
      {"2,abc\r\n", "line 1 (byte 4): CR LF after the record was expected"},
      {"99999,", "record length over 65535"},
  };
  for (const Case& c : bad) {
    EXPECT_FALSE(parse_sequential(c.text, records, error)) << c.text;
    EXPECT_NE(error.find(c.error_has), std::string::npos) << c.text << "\n  said: " << error;
  }
}

}  // namespace
