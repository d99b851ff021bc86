// BARMENU: a vertical bar menu that scrolls, pages and finds items by typing
// their first letters. Exports BARMENU and the two attributes BARATR (rows not
// highlighted) and BARHATR (the current row), both mapped through SSTATR when
// used. The row just below the menu area carries a "(more)" mark while items
// remain below the visible rows; its cells are saved at set-up and put back
// whenever no mark is needed. Touches no files.
#include <cstring>
#include <string>

#include "core/core.h"
#include "screen/screen.h"

int16_t BARATR = 0x1F;
int16_t BARHATR = 0x70;

namespace {

using namespace keycode;

// One menu at a time: the state of the running BARMENU call.
struct Menu {
  int count = 0;
  const char* const* items = nullptr;
  int left = 0;
  int top = 0;
  int rows = 0;
  int width = 0;
  int first = 0;
  int current = 0;
  bool esc_allowed = false;
  int search_base = 0;
  std::string search;
  bool has_saved_row = false;  // false when the area ends on the last screen row
  int saved_cells = 0;         // the width, or less where the row ends first
  uint8_t saved_row[160] = {};
};

uint8_t* cell(int column, int row) { return FRZSEG() + (row * 80 + column) * 2; }

int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

void draw(Menu& menu) {
  char line[81];
  for (int r = 0; r < menu.rows; ++r) {
    const int index = menu.first + r;
    // Only an item can be current: an empty row is never highlighted.
    SSTATR(index == menu.current && index < menu.count ? BARHATR : BARATR);
    LOCATE(menu.left, menu.top + r);
    // The item is shown as literal text, cut or padded to the menu's width.
    int length = 0;
    if (index < menu.count) {
      const char* text = menu.items[index];
      while (length < menu.width && text[length] != '\0') {
        line[length] = text[length];
        ++length;
      }
    }
    while (length < menu.width) line[length++] = ' ';
    line[length] = '\0';
    PRINTF("%s", line);
  }
  if (!menu.has_saved_row) return;
  if (menu.first + menu.rows < menu.count && menu.width >= 6) {
    SETATR(menu.saved_row[1]);
    LOCATE(menu.left + (menu.width - 6) / 2, menu.top + menu.rows);
    PRINTF("(more)");
  } else {
    std::memcpy(cell(menu.left, menu.top + menu.rows), menu.saved_row,
                static_cast<size_t>(menu.saved_cells) * 2);
    UNFREZ();
  }
}

void make_current(Menu& menu, int index) {
  menu.current = index;
  if (index < menu.first || index >= menu.first + menu.rows) {
    int first = index - menu.rows / 2;
    if (first > menu.count - menu.rows) first = menu.count - menu.rows;
    if (first < 0) first = 0;
    menu.first = first;
  }
  draw(menu);
}

// The first item whose character at (search base + search length) is c, and
// whose text from the search base on begins with the search text; -1 if none.
int find_item(const Menu& menu, int c) {
  const size_t column = static_cast<size_t>(menu.search_base) + menu.search.size();
  for (int i = 0; i < menu.count; ++i) {
    const char* text = menu.items[i];
    if (std::strlen(text) <= column) continue;
    if (upper(static_cast<unsigned char>(text[column])) != upper(c)) continue;
    if (!menu.search.empty() && !SAMETO(menu.search.c_str(), text + menu.search_base)) continue;
    return i;
  }
  return -1;
}

void search(Menu& menu, int c) {
  int found = find_item(menu, c);
  if (found < 0 && !menu.search.empty()) {
    menu.search.clear();
    found = find_item(menu, c);
  }
  if (found < 0) return;
  menu.search += menu.items[found][menu.search_base + menu.search.size()];
  make_current(menu, found);
}

// The menu's result for one key, or the item count to go on.
int handle_key(Menu& menu, int key) {
  const int n = menu.count;
  switch (key) {
    case kEnter:
      return menu.current;
    case kEsc:
      return menu.esc_allowed ? -27 : n;
    case kUp:
      if (menu.current > 0) {
        if (menu.current == menu.first) --menu.first;
        --menu.current;
        draw(menu);
      }
      return n;
    case kDown:
      if (menu.current + 1 < n) {
        if (menu.current == menu.first + menu.rows - 1) ++menu.first;
        ++menu.current;
        draw(menu);
      }
      return n;
    case kPgUp:
      menu.current -= menu.rows;
      menu.first -= menu.rows;
      if (menu.current < 0) {
        menu.current = 0;
        menu.first = 0;
      } else if (menu.first < 0) {
        menu.first = 0;
      }
      draw(menu);
      return n;
    case kPgDn:
      menu.current += menu.rows;
      menu.first += menu.rows;
      if (menu.current >= n) menu.current = n - 1;
      // An empty menu keeps current at 0, so that Enter never ends it.
      if (menu.current < 0) menu.current = 0;
      if (menu.first + menu.rows >= n) {
        menu.first = n - menu.rows;
        if (menu.first < 0) menu.first = 0;
      }
      draw(menu);
      return n;
    default:
      search(menu, key);
      return n;
  }
}

}  // namespace

int BARMENU(int count, const char* const* items, int x1, int y1, int x2, int y2,
            int esc_allowed) {
  Menu menu;
  menu.count = count < 0 ? 0 : count;
  menu.items = items;
  menu.left = x1 + PXOFF;
  menu.top = y1 + PYOFF;
  menu.rows = y2 - y1 + 1;
  menu.width = x2 - x1 + 1;
  menu.esc_allowed = esc_allowed != 0;
  if (menu.count > 0) menu.search_base = static_cast<int>(SKIPSP(items[0]) - items[0]);
  const int below = menu.top + menu.rows;
  menu.has_saved_row = below >= 0 && below <= 24 && menu.left >= 0 && menu.left < 80;
  if (menu.has_saved_row) {
    menu.saved_cells = menu.width < 80 - menu.left ? menu.width : 80 - menu.left;
    if (menu.saved_cells < 0) menu.saved_cells = 0;
    std::memcpy(menu.saved_row, cell(menu.left, below),
                static_cast<size_t>(menu.saved_cells) * 2);
    UNFREZ();
  }

  draw(menu);
  CURSIZ(0);
  int result = menu.count;
  while (result == menu.count) result = handle_key(menu, GETCHC());
  RSTCUR();
  return result;
}
