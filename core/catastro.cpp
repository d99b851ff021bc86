// CATASTRO: the one fatal-error path. Exports CATASTRO (CATASTROV), MEMCATA,
// CATAEXIT and the recovery point DISASTER. A fatal error explodes a framed box
// onto the text screen with the date, the time and the message, appends the
// message to the log CATASTRO.TXT in the current directory (DOS text mode, one
// line per error, and a context line for the outermost error when there is
// context), and ends the program with exit code 90, or 80 when a fatal error
// comes while another is being reported. With a recovery point registered,
// control goes back there instead (70, or 49 after MEMCATA).
#include <array>
#include <cstdio>
#include <string>

#include "core/core.h"
#include "platform/dos.h"
#include "screen/pfformat.h"
#include "screen/screen.h"

std::jmp_buf* DISASTER = nullptr;

namespace {

// Fatal errors under way; CATASTRO adds 1, MEMCATA 2, nothing takes any away.
int16_t nesting = 0;
// The cursor taken just before control passes to the recovery point.
int16_t saved_column = 0;
int16_t saved_row = 0;

// The box: 9 rows of an 80-column screen image, of which the first 67 cells of
// each row are drawn; the last row ends after its 67th cell.
constexpr int kBoxWidth = 67;
constexpr int kBoxHeight = 9;
constexpr int kBoxCells = 80 * (kBoxHeight - 1) + kBoxWidth;  // 707

constexpr uint8_t kFull = 0xDB, kUpper = 0xDF, kLower = 0xDC;
constexpr uint8_t kOuter = 0xDE;  // blinking yellow on magenta
constexpr uint8_t kInner = 0x4E;  // yellow on red
constexpr uint8_t kText = 0x4F;   // bright white on red

constexpr std::array<uint8_t, 2 * kBoxCells> make_box() {
  std::array<uint8_t, 2 * kBoxCells> image{};
  for (int cell = 0; cell < kBoxCells; ++cell) {
    const int row = cell / 80, col = cell % 80;
    uint8_t ch = ' ', attr = 0x07;
    if (col < kBoxWidth) {
      const bool outer_edge = col == 0 || col == kBoxWidth - 1;
      const bool inner_edge = col == 2 || col == kBoxWidth - 3;
      const bool gap = col == 1 || col == kBoxWidth - 2;
      attr = kOuter;
      if (row == 0) {
        ch = outer_edge ? kFull : kUpper;
      } else if (row == kBoxHeight - 1) {
        ch = outer_edge ? kFull : kLower;
      } else if (outer_edge) {
        ch = kFull;
      } else if (gap) {
        ch = ' ';
      } else if (inner_edge) {
        ch = kFull;
        attr = kInner;
      } else if (row == 1) {
        ch = kUpper;
        attr = kInner;
      } else if (row == kBoxHeight - 2) {
        ch = kLower;
        attr = kInner;
      } else {
        ch = ' ';
        attr = kText;
      }
    }
    image[2 * cell] = ch;
    image[2 * cell + 1] = attr;
  }
  return image;
}

// Changed in place before every draw: monochrome and the lost blink stay.
std::array<uint8_t, 2 * kBoxCells> box = make_box();

// The log's side of PRINTF's formatter: every byte goes into the line as it
// comes, so the log holds the text of the box.
struct LineSink {
  std::string& line;
  void put(uint8_t c) { line += static_cast<char>(c); }
  void raw(uint8_t c) { line += static_cast<char>(c); }
};

// Pre: a fatal error starts. Takes the nested path when one is already under way.
void begin() {
  CURSIZ(1);
  if (++nesting > 1) {
    SETWIN(nullptr, 12, 10, 70, 14, 0);
    LOCATE(saved_column, saved_row);
    SSTATR(0x4E);
    PRINTF("\n         \x10\x10\x10 YOU SHOULD REBOOT YOUR COMPUTER \x11\x11\x11\n");
    CURSACT(1);
    LOCATE(0, 23);
    platform::dos_exit(80);
  }
}

void draw_box(bool blink) {
  for (int cell = 0; cell < kBoxCells; ++cell) {
    uint8_t& attr = box[2 * cell + 1];
    if (COLOR == 0) attr = static_cast<uint8_t>((attr & 0x8F) | 0x0F);
    if (!blink) attr &= 0x7F;
  }
  EXPLODETO(box.data(), 0, 0, kBoxWidth - 1, kBoxHeight - 1, 7, 8);
  SETWIN(nullptr, 12, 10, 70, 14, 0);
  LOCATE(12, 10);
  SSTATR(kText);
}

void report(bool blink, const char* format, const PfArg* args, int count) {
  draw_box(blink);
  PRINTF("%s %s\n", NCEDAT(TODAY()), NCTIME(NOW()));
  PRINTFV(format, args, count);
  PRINTF("\n");
  if (FILE* log = platform::dos_fopen("CATASTRO.TXT", "at")) {
    // A fresh date and time: drawing may have taken a moment.
    std::string line = NCEDAT(TODAY());
    line += ' ';
    line += NCTIME(NOW());
    line += ' ';
    LineSink sink{line};
    pfwin::pf_format(sink, format, args, count);
    line += '\n';
    std::fputs(line.c_str(), log);
    std::fclose(log);
  } else {
    PRINTF("(Can't open CATASTRO.TXT)\n");
  }
  if (nesting != 1) return;
  const char* first = CATFIX1();
  const char* second = CATFIX2();
  const bool context = *first != '\0' || *second != '\0';
  if (context) PRINTF("%s,%s\a\n", first, second);
  FILE* log = platform::dos_fopen("CATASTRO.TXT", "at");
  if (log == nullptr) {
    PRINTF("(Can't re-open CATASTRO.TXT)\n");
    return;
  }
  if (context) std::fprintf(log, "%s,%s\n", first, second);
  std::fclose(log);
}

[[noreturn]] void leave(int value) {
  if (DISASTER == nullptr) {
    if (nesting == 0) draw_box(true);
    PRINTF("\n\nUnexpected exit, no recovery method supplied...\n");
    LOCATE(0, 23);
    platform::dos_exit(90);
  }
  saved_column = static_cast<int16_t>(CURCURX());
  saved_row = static_cast<int16_t>(CURCURY());
  std::longjmp(*DISASTER, value);
}

}  // namespace

void CATASTROV(const char* format, const PfArg* args, int count) {
  begin();
  report(true, format, args, count);
  CATAEXIT();
}

void MEMCATA() {
  begin();
  ++nesting;
  report(false, "There is not enough memory to continue.", nullptr, 0);
  PRINTF("Please either reduce your memory requirements\n");
  PRINTF("or install more memory, and try again.\n");
  SSTATR(0x4E);
  PRINTF("    << Press any key to proceed >>");
  GETCHC();
  leave(49);
}

void CATAEXIT() {
  CURSIZ(1);
  leave(70);
}
