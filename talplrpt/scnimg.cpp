// The four stored screens of the poll report utility: WINIMG (the error
// window, the "Generating Report" and "Reading Data" windows and the main
// menu), EDTIMG (the template editor's question frame and template box),
// HLPIMG ("Template Created!" and the help window) and PICKIMG (the
// questionnaire picker). Each is an 80 x 25 screen of character/attribute
// cells laid out where the windows are cut from it; SCRINIT adapts them to a
// monochrome display once at start. Cells outside every window are never shown.
#include <cstring>

#include "talplrpt/talplrpt.h"

uint8_t WINIMG[4000];
uint8_t EDTIMG[4000];
uint8_t HLPIMG[4000];
uint8_t PICKIMG[4000];

namespace {

void put(uint8_t* image, int column, int row, uint8_t character, uint8_t attribute) {
  image[(row * 80 + column) * 2] = character;
  image[(row * 80 + column) * 2 + 1] = attribute;
}

void text(uint8_t* image, int column, int row, const char* s, uint8_t attribute) {
  for (; *s != '\0'; ++s, ++column) put(image, column, row, static_cast<uint8_t>(*s), attribute);
}

void fill(uint8_t* image, int left, int top, int right, int bottom, uint8_t attribute) {
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) put(image, column, row, ' ', attribute);
}

// A single-line frame around the rectangle, its inside blank in `inside`.
void frame(uint8_t* image, int left, int top, int right, int bottom, uint8_t border,
           uint8_t inside) {
  fill(image, left + 1, top + 1, right - 1, bottom - 1, inside);
  for (int column = left + 1; column < right; ++column) {
    put(image, column, top, 196, border);
    put(image, column, bottom, 196, border);
  }
  for (int row = top + 1; row < bottom; ++row) {
    put(image, left, row, 179, border);
    put(image, right, row, 179, border);
  }
  put(image, left, top, 218, border);
  put(image, right, top, 191, border);
  put(image, left, bottom, 192, border);
  put(image, right, bottom, 217, border);
}

// A title from the frame's third column, with a blank before and after it.
void title(uint8_t* image, int left, int top, const char* s) {
  put(image, left + 2, top, ' ', 0x70);
  text(image, left + 3, top, s, 0x70);
  put(image, left + 3 + static_cast<int>(std::strlen(s)), top, ' ', 0x70);
}

void build_winimg(uint8_t* image) {
  // Error window: shown at 24, 8.
  frame(image, 0, 0, 30, 4, 0x40, 0x40);
  title(image, 0, 0, "Error!");
  fill(image, 1, 2, 28, 2, 0x4E);
  text(image, 7, 4, "<< Hit any key >>", 0x40);

  // "Generating Report": shown at 28, 8.
  frame(image, 31, 0, 53, 4, 0x30, 0x30);
  title(image, 31, 0, "Generating Report");
  text(image, 36, 2, "Please wait...", 0xBE);

  // "Reading Data": shown at 28, 8; the progress text goes at image column 64.
  frame(image, 54, 0, 76, 4, 0x30, 0x30);
  title(image, 54, 0, "Reading Data");
  text(image, 56, 2, "Reading", 0x30);
  fill(image, 64, 2, 73, 2, 0x3F);

  // Main menu: image rows 6-24, shown at rows 4-22.
  frame(image, 13, 6, 66, 24, 0x1A, 0x1A);
  title(image, 13, 6, "Poll/Questionnaire Reporting Utility");
  static const char* const lines[] = {
      "This utility will generate a report on any polls",
      "and questionnaries you have online.  Before",
      "generating the report, you have the option of",
      "first entering in a \"template\" -- this is used",
      "to help classify the answers given by users.",
      "After the report has been generated, it can be",
      "found in the DOS text file TALPLRPT.TXT.  (You",
      "may also generate this report directly from DOS",
      "by typing:  \"TALPLRPT -R\".)  Please select an",
      "option, or hit ESC to exit:",
  };
  for (int i = 0; i < 10; ++i) text(image, 16, 8 + i, lines[i], 0x1F);
  frame(image, 27, 19, 53, 23, 0x1F, 0x1E);
  title(image, 27, 19, "Use \x18\x19 and ENTER");
}

void build_edtimg(uint8_t* image) {
  frame(image, 0, 0, 79, 16, 0x09, 0x09);
  fill(image, 2, 0, 34, 0, 0x70);
  text(image, 3, 0, "Current Questionnaire:", 0x70);
  fill(image, 64, 0, 77, 0, 0x70);
  text(image, 65, 0, "Question #", 0x70);

  frame(image, 4, 19, 75, 23, 0x21, 0x20);
  fill(image, 5, 21, 62, 21, 0x2F);
  fill(image, 70, 21, 74, 21, 0x2F);
  title(image, 4, 19, "Enter template for this question (F1 for help, PgUp/PgDn to scan):");
}

void build_hlpimg(uint8_t* image) {
  // "Template Created!": image rows 0-4, shown at rows 5-9.
  frame(image, 13, 0, 65, 4, 0x1A, 0x1A);
  title(image, 13, 0, "Template Created!");
  text(image, 15, 2, "You may now generate a report with this template!", 0x1E);
  text(image, 18, 4, "<Hit any key to return to main report menu>", 0x1A);

  // Help: image rows 5-24, shown at rows 2-21.
  frame(image, 13, 5, 66, 24, 0x1A, 0x1A);
  title(image, 13, 5, "Template Creation Help");
  struct Line {
    int row, column;
    const char* text;
  };
  static const Line lines[] = {
      {4, 16, "Each question's template is made up of all the"},
      {5, 16, "answers that you wish the final report to tally,"},
      {6, 16, "separated by spaces.  If you wish to specify an"},
      {7, 16, "answer with a space in it, use a ^ in the"},
      {8, 16, "template.  The * character matches any string of"},
      {9, 16, "characters.  Here are some example templates:"},
      {11, 17, "y* n* * ......... (used for a yes/no question)"},
      {12, 17, "a b c d e * ..... (used for multipe choice)"},
      {13, 17, "Magna^Carta (used in a history question)"},
      {15, 16, "Using an * as the last answer in the template"},
      {16, 16, "has the effect of an \"other\" tally in the final"},
      {17, 16, "report.  If you need templates longer than 60"},
      {18, 16, "characters, you can edit the TALPLRPT.SPC file"},
      {19, 16, "yourself (see the manual for details)."},
  };
  for (const Line& line : lines) text(image, line.column, line.row + 3, line.text, 0x1F);
  text(image, 17, 24, "<Hit ESC to exit, or any other key to return>", 0x1A);
}

void build_pickimg(uint8_t* image) {
  frame(image, 26, 6, 52, 18, 0x3F, 0x3F);
  title(image, 26, 6, "Pick one to configure");
}

bool build_all() {
  uint8_t* const images[] = {WINIMG, EDTIMG, HLPIMG, PICKIMG};
  for (uint8_t* image : images) fill(image, 0, 0, 79, 24, 0x07);
  build_winimg(WINIMG);
  build_edtimg(EDTIMG);
  build_hlpimg(HLPIMG);
  build_pickimg(PICKIMG);
  return true;
}

// The images are in place before main runs, as if stored in the program.
const bool built = build_all();

}  // namespace
