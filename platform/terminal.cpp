// The terminal presenter: shows the active text memory through ncurses (the
// wide-character build) and reads the keyboard through its keypad decoding.
// Colours: the 16 EGA colours exactly where the terminal takes direct colour
// (its terminfo type says RGB, as the -direct types do, or a 256-colour type
// comes with COLORTERM=truecolor or 24bit or the Tc flag), their nearest
// colours of the 256-colour cube and grey ramp where it has 256, else the
// terminal's own 16 (PC blue = 1 and red = 4 become ANSI red = 1 and blue = 4), bright
// foregrounds as bold where only 8 exist; VELTO_PALETTE=terminal keeps the
// terminal's own 16 everywhere. Bit 7 blinks. In mode 7 attributes show as
// the monochrome adapter shows them: invisible, normal, bright, reverse, and
// underlined for foreground 1. Glyphs: code page 437 as Unicode where the
// locale's character set is UTF-8 (or VELTO_UTF8=1 says the terminal takes
// it); otherwise boxes, shades and a few symbols from the terminal's
// line-drawing set, other glyphs as the locale has them or as the nearest
// ASCII. The hardware cursor is hidden, an underline or a block; its shape
// goes out with the frame it belongs to. A terminal smaller than 80 x 25 is
// told what the program needs, and keys typed meanwhile are dropped. At the
// end the full screen is left and the display's rows are printed on the
// normal terminal with their colours.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#undef bell  // a terminfo capability name, not our bell

#include "platform/cp437.h"
#include "platform/direct_colour.h"
#include "platform/keyboard.h"
#include "platform/keydecode.h"
#include "platform/linepace.h"
#include "platform/presenter.h"
#include "platform/video.h"

namespace platform {
namespace {

int ansi_colour(int pc) { return (pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2 | (pc & 8); }

void append_utf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// ncurses' names of modified cursor keys ("kLFT5" is Ctrl-Left).
uint16_t named_key(const char* name) {
  static const struct {
    const char* prefix;
    uint16_t plain;
  } kNames[] = {{"kLFT", pc::kLeft}, {"kRIT", pc::kRight}, {"kUP", pc::kUp},
                {"kDN", pc::kDown},  {"kHOM", pc::kHome},  {"kEND", pc::kEnd},
                {"kPRV", pc::kPgUp}, {"kNXT", pc::kPgDn},  {"kDC", pc::kDel},
                {"kIC", pc::kIns}};
  if (!name) return 0;
  for (const auto& n : kNames) {
    size_t len = std::strlen(n.prefix);
    if (std::strncmp(name, n.prefix, len) == 0 && name[len] >= '2' && name[len] <= '8' &&
        name[len + 1] == 0)
      return pc_modified_key(n.plain, name[len] - '0');
  }
  return 0;
}

// The PC code of a key ncurses decoded; 0 for keys the PC has no code for.
uint16_t pc_key_for_curses(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(60)) {
    int n = code - KEY_F(0);
    int group = (n - 1) / 12;  // plain, Shift, Ctrl, Ctrl-Shift, Alt
    static const int kModifier[] = {1, 2, 5, 5, 3};
    return pc_function_key((n - 1) % 12 + 1, kModifier[group]);
  }
  switch (code) {
    case KEY_UP: return pc::kUp;
    case KEY_DOWN: return pc::kDown;
    case KEY_LEFT: case KEY_SLEFT: return pc::kLeft;
    case KEY_RIGHT: case KEY_SRIGHT: return pc::kRight;
    case KEY_HOME: case KEY_FIND: case KEY_A1: case KEY_SHOME: return pc::kHome;
    case KEY_END: case KEY_SELECT: case KEY_C1: case KEY_SEND: return pc::kEnd;
    case KEY_PPAGE: case KEY_A3: case KEY_SPREVIOUS: return pc::kPgUp;
    case KEY_NPAGE: case KEY_C3: case KEY_SNEXT: return pc::kPgDn;
    case KEY_B2: return pc::kCentre;
    case KEY_IC: case KEY_SIC: return pc::kIns;
    case KEY_DC: case KEY_SDC: return pc::kDel;
    case KEY_BTAB: return pc::kShiftTab;
    case KEY_ENTER: return pc::kEnter;
    case KEY_BACKSPACE: return pc::kBackspace;
    default: return named_key(keyname(code));
  }
}

// How colours reach the terminal.
enum class Palette {
  Eight,     // 8 colours: bright foregrounds as bold
  Theme,     // the terminal's own 16 colours
  Cube,      // the nearest of the 256-colour cube and grey ramp
  Direct,    // the EGA colours exactly, as 24-bit colour
  Announced, // the cube's numbers, sent on as the EGA colours in 24-bit colour
};

bool env_is(const char* name, const char* value) {
  const char* text = std::getenv(name);
  return text && std::strcmp(text, value) == 0;
}

// Pre: the terminal is set up (newterm), its colours not started.
Palette choose_palette() {
  const int colours = tigetnum(const_cast<char*>("colors"));
  const int pairs = tigetnum(const_cast<char*>("pairs"));
  if (colours < 16 || pairs < 16 * 8) return Palette::Eight;
  if (env_is("VELTO_PALETTE", "terminal") || pairs < 16 * 8 + 1) return Palette::Theme;
  // ncurses sends 24-bit colours only for a terminal type that says it
  // takes them (RGB, as xterm-direct and tmux-direct do). A 256-colour type
  // whose terminal announces direct colour another way (COLORTERM, or the
  // Tc flag that tmux and others add) is drawn with the cube's numbers, and
  // those become 24-bit colour on the way to the terminal.
  if (tigetflag(const_cast<char*>("RGB")) > 0) return Palette::Direct;
  if (colours < 256) return Palette::Theme;
  // COLORTERM passes unchanged into a GNU screen session, whose screen
  // types take no 24-bit colour; tmux (which sets TMUX) does take it.
  const char* term = std::getenv("TERM");
  const bool in_screen = term && std::strncmp(term, "screen", 6) == 0 && !std::getenv("TMUX");
  const bool colorterm = env_is("COLORTERM", "truecolor") || env_is("COLORTERM", "24bit");
  const bool announced = (colorterm && !in_screen) || tigetflag(const_cast<char*>("Tc")) > 0;
  return announced ? Palette::Announced : Palette::Cube;
}

uint32_t pc_rgb(int pc) { return ega_rgb(kDefaultEgaPalette[pc & 15]); }

// One cell's glyph as the terminal gets it.
struct Glyph {
  wchar_t text = L' ';
  attr_t extra = A_NORMAL;  // A_ALTCHARSET for the line-drawing set
};

// Writes straight to the terminal, behind what ncurses has sent.
void write_now(const std::string& bytes) {
  std::fflush(stdout);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string cap(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (!s || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

// The lines of `text` wrapped at blanks to `width` columns ('~' is a blank
// that does not break: "80~x~25" stays whole).
void wrap(const std::string& text, int width, std::vector<std::string>& wrapped) {
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    for (char& c : word)
      if (c == '~') c = ' ';
    while (static_cast<int>(word.size()) > width) {  // a word wider than the terminal
      if (!line.empty()) wrapped.push_back(line), line.clear();
      wrapped.push_back(word.substr(0, static_cast<size_t>(width)));
      word.erase(0, static_cast<size_t>(width));
    }
    if (word.empty()) continue;
    if (line.empty()) {
      line = word;
    } else if (static_cast<int>(line.size() + 1 + word.size()) <= width) {
      line += ' ' + word;
    } else {
      wrapped.push_back(line);
      line = word;
    }
  }
  if (!line.empty()) wrapped.push_back(line);
}

class Terminal : public Presenter {
 public:
  explicit Terminal(int colours) : colours_(colours) {}

  int colours() const override { return colours_; }
  bool draws() const override { return true; }

  void draw(const Screen& s) override {
    if (!enter()) return;
    std::memcpy(cells_, s.cells, kTextBytes);
    last_ = s;
    last_.cells = cells_;
    have_last_ = true;
    paint();
  }

  bool input(int timeout_ms, KeySink& sink) override {
    if (!enter()) return false;
    if (!have_last_) draw(current_screen());  // the keys' terminal shows the display
    // A wait for a key shows the whole display first; a poll sends what the
    // terminal takes meanwhile.
    pump(timeout_ms < 0);
    wtimeout(stdscr, timeout_ms);
    wint_t ch = 0;
    int got = wget_wch(stdscr, &ch);
    if (got == ERR) {
      if (timeout_ms >= 0 || errno == EINTR) return true;
      // Without a time limit ERR means the terminal is gone, or (should it
      // go on without a hang-up being seen) as good as gone.
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      bool hung_up = poll(&fd, 1, 0) < 0 || (fd.revents & (POLLHUP | POLLERR | POLLNVAL));
      if (hung_up || ++failed_reads_ >= 100) {
        ended_ = true;
        return false;
      }
      return true;
    }
    failed_reads_ = 0;
    // Keys typed while the terminal is too small to show the display would
    // act unseen: they are dropped (Ctrl-C still ends the program).
    const bool drop = too_small();
    if (got == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        if (have_last_) paint();
      } else if (uint16_t code = pc_key_for_curses(static_cast<int>(ch)); code && !drop) {
        sink.key(code);
      }
      return true;
    }
    std::string bytes;
    append_utf8(bytes, static_cast<char32_t>(ch));
    if (ch == 0x1B) {
      // What follows an Esc belongs to it: ncurses has waited the Esc delay
      // for the sequences it knows and hands over the others byte by byte.
      // Bytes that came at once may begin a sequence typed by hand: its rest
      // may take what is left of the Esc delay.
      const long long start_ms = now_ms();
      for (int i = 0; i < 16; ++i) {
        int wait_ms = 0;
        if (i > 0 && decode_key(bytes, false).result == Decoded::NeedMore)
          wait_ms = static_cast<int>(esc_delay_ms() - (now_ms() - start_ms));
        wtimeout(stdscr, wait_ms > 0 ? wait_ms : 0);
        int more = wget_wch(stdscr, &ch);
        if (more == ERR) break;
        if (more == KEY_CODE_YES) {
          if (!drop) sink.bytes(bytes.data(), bytes.size());
          bytes.clear();
          if (ch == KEY_RESIZE) {
            if (have_last_) paint();
          } else if (uint16_t code = pc_key_for_curses(static_cast<int>(ch)); code && !drop) {
            sink.key(code);
          }
          break;
        }
        append_utf8(bytes, static_cast<char32_t>(ch));
      }
    }
    if (!bytes.empty() && !drop) sink.bytes(bytes.data(), bytes.size());
    sink.burst_end();
    return true;
  }

  void bell() override {
    if (!enter()) return;
    begin_frame();  // the bell follows the frames queued before it
    beep();
    end_frame();
  }

  // Busy while the kernel has not taken the queue, or while the line, by
  // its account, still has more to send than it takes before the next frame
  // is due: a new frame then would only sit behind it, and one more frame
  // would be on its way whenever the program ends. Until the rate is
  // measured, the account lets a line be written twice as fast as the rate
  // (so that a line faster than it declares, as a local terminal is, shows
  // itself and its rate rises) and a frame is still due every kPatienceNs, so that a burst of frames (a
  // window's explosion) does not leave the screen still. A line slower than
  // that fills the kernel's queue, which measures its rate; the account then
  // holds what the full queue held, and frames wait until it has gone.
  bool busy() override {
    if (frame_fd_ < 0) return false;
    if (!queue_.empty()) pump(false);
    if (!queue_.empty()) return true;
    const long long now = now_ns();
    if (pace_.taken_within(now, kFrameNs)) return false;
    return pace_.measured() || now - last_frame_ns_ < kPatienceNs;
  }

  void finish(const Screen& s) override {
    if (!entered_ || !screen_) {
      std::string text = screen_rows_text(s.cells);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
      return;
    }
    leave();
    std::string text = for_terminal(coloured_rows(s));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  void emergency() override { leave(); }

 private:
  static long long now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
  }

  static long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
  }

  bool too_small() const { return LINES < kTextRows || COLS < kTextColumns; }

  bool enter() {
    if (entered_) return !ended_;
    entered_ = true;
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // A UTF-8 terminal whose session sets no locale (ssh, cron's mail).
    if (!utf8_ && env_is("VELTO_UTF8", "1") && std::setlocale(LC_CTYPE, "C.UTF-8"))
      utf8_ = true;
    install_signal_handlers();
    set_escdelay(esc_delay_ms());
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) {
      ended_ = true;
      return false;
    }
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    shape_ = tigetstr(const_cast<char*>("Ss"));
    if (shape_ == reinterpret_cast<char*>(-1)) shape_ = nullptr;
    reset_shape_ = tigetstr(const_cast<char*>("Se"));
    if (reset_shape_ == reinterpret_cast<char*>(-1)) reset_shape_ = nullptr;
    palette_ = choose_palette();
    make_glyphs();
    open_queue();
    if (palette_ == Palette::Announced && !make_direct_map()) palette_ = Palette::Cube;
    return true;
  }

  // The glyph of every code for this terminal's character set.
  void make_glyphs() {
    for (int code = 0; code < 256; ++code) {
      Glyph& g = glyphs_[code];
      const auto c = static_cast<uint8_t>(code);
      g.text = static_cast<wchar_t>(cp437_unicode(c));
      g.extra = A_NORMAL;
      if (utf8_ || (code >= 0x20 && code < 0x7F)) continue;
      if (char line = cp437_line_drawing(c)) {
        // The terminal's own line-drawing character, or ncurses' plain
        // stand-in where it has none.
        const chtype acs = NCURSES_ACS(line);
        g.text = static_cast<wchar_t>(acs & A_CHARTEXT);
        g.extra = acs & A_ALTCHARSET;
        continue;
      }
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      if (g.text == L' ' || std::wcrtomb(bytes, g.text, &state) == static_cast<size_t>(-1))
        g.text = static_cast<wchar_t>(static_cast<unsigned char>(cp437_ascii(c)));
    }
  }

  // The sequences that select the cube's stand-ins of the 16 EGA colours,
  // as this terminal's setaf and setab give them, each with its 24-bit
  // colour in place of the number. Only frames that pass through the queue
  // can be rewritten, and only a setaf and setab that select the stand-ins
  // in the 256-colour form; otherwise the cube's colours are shown as they are.
  bool make_direct_map() {
    if (frame_fd_ < 0) return false;
    const std::string setaf = cap("setaf");
    const std::string setab = cap("setab");
    if (setaf.empty() || setab.empty()) return false;
    SequenceMap map;
    for (int pc = 0; pc < 16; ++pc) {
      const int number = nearest_256(pc_rgb(pc));
      for (const std::string* layer : {&setaf, &setab}) {
        const char* selected = tiparm(layer->c_str(), number);
        if (!selected) return false;
        std::string from = selected;
        std::string to = direct_form(from, number, pc_rgb(pc));
        if (to.empty()) return false;
        for (const auto& [other, _] : map)
          if (other == from) return false;  // two colours on one number
        map.emplace_back(std::move(from), std::move(to));
      }
    }
    direct_map_ = std::move(map);
    return true;
  }

  // The bytes of a frame or of the rows at exit as the terminal gets them.
  std::string for_terminal(std::string bytes) const {
    if (palette_ != Palette::Announced) return bytes;
    return replace_sequences(bytes, direct_map_);
  }

  void leave() {
    if (!entered_ || !screen_ || isendwin()) return;
    drop_backlog();
    pump(true);  // what is queued, before the terminal is put back
    curs_set(1);
    endwin();
    // The terminal's own cursor shape again, once ncurses has sent its last.
    if (look_set_ && reset_shape_) write_now(reset_shape_);
  }

  void start_colours() {
    if (colours_started_ || !has_colors()) return;
    colours_started_ = true;
    start_color();
    // Pair 0 is black on black (the theme's palette numbers pairs fg * 8 +
    // bg); the exact palettes leave pair 0, whose colours the terminal
    // chooses, unused.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    pair_base_ = palette_ == Palette::Theme || palette_ == Palette::Eight ? 0 : 1;
    for (int pc = 0; pc < 16; ++pc) {
      switch (palette_) {
        case Palette::Eight: case Palette::Theme: colour_number_[pc] = ansi_colour(pc); break;
        case Palette::Cube: case Palette::Announced:
          colour_number_[pc] = nearest_256(pc_rgb(pc));
          break;
        case Palette::Direct: colour_number_[pc] = static_cast<int>(pc_rgb(pc)); break;
      }
    }
    int foregrounds = palette_ == Palette::Eight ? 8 : 16;
    for (int fg = 0; fg < foregrounds; ++fg)
      for (int bg = 0; bg < 8; ++bg)
        if (pair_base_ || fg || bg)
          init_extended_pair(pair_base_ + fg * 8 + bg, colour_number_[fg], colour_number_[bg]);
  }

  // How one cell shows: its glyph (blank where the monochrome adapter shows
  // nothing), video attributes, and PC colours (-1: none).
  struct Look {
    wchar_t text = L' ';
    attr_t attrs = A_NORMAL;
    int fg = -1;
    int bg = -1;
  };

  Look look_of(uint8_t ch, uint8_t attr, bool mono) const {
    Look l;
    l.text = glyphs_[ch].text;
    l.attrs = glyphs_[ch].extra;
    if (mono || !colours_started_) {
      if ((attr & 0x77) == 0) {
        l.text = L' ';
        l.attrs = A_NORMAL;
      } else if ((attr & 0x77) == 0x70) {
        l.attrs |= A_REVERSE;
      } else if ((attr & 0x07) == 0x01) {
        l.attrs |= A_UNDERLINE;
      }
      if ((attr & 0x77) != 0 && (attr & 0x08)) l.attrs |= A_BOLD;
      if (mono && colours_started_) {
        l.fg = 7;
        l.bg = 0;
      }
    } else {
      l.fg = attr & 0x0F;
      l.bg = attr >> 4 & 7;
      if (palette_ == Palette::Eight && (l.fg & 8)) {
        l.attrs |= A_BOLD;
        l.fg &= 7;
      }
    }
    if (attr & 0x80) l.attrs |= A_BLINK;
    return l;
  }

  // The rendition of one cell.
  void rendition(uint8_t ch, uint8_t attr, bool mono, cchar_t& cell) const {
    const Look l = look_of(ch, attr, mono);
    int pair = 0;
    if (l.fg >= 0) pair = pair_base_ + l.fg * 8 + l.bg;
    wchar_t text[2] = {l.text, 0};
    // The pair number goes in full through the last argument (ncurses'
    // extended pairs); the short one is ignored then.
    setcchar(&cell, text, l.attrs, 0, &pair);
  }

  void paint() {
    const Screen& s = last_;
    if (!s.monochrome) start_colours();
    werase(stdscr);
    if (too_small()) {
      paint_too_small();
      return;
    }
    cchar_t row[kTextColumns];
    for (int r = 0; r < kTextRows; ++r) {
      for (int c = 0; c < kTextColumns; ++c) {
        const uint8_t* cell = s.cells + (r * kTextColumns + c) * 2;
        rendition(cell[0], cell[1], s.monochrome, row[c]);
      }
      mvwadd_wchnstr(stdscr, r, 0, row, kTextColumns);
    }
    CursorLook look = cursor_look(s.cursor_start, s.cursor_end, s.monochrome ? 14 : 8);
    bool inside = s.cursor_column >= 0 && s.cursor_column < kTextColumns && s.cursor_row >= 0 &&
                  s.cursor_row < kTextRows;
    if (!inside) look = CursorLook::Hidden;
    if (look != CursorLook::Hidden) wmove(stdscr, s.cursor_row, s.cursor_column);
    show_cursor(look);
  }

  void paint_too_small() {
    char size[96];
    std::snprintf(size, sizeof size, "This one is %d~x~%d: please make it larger.", COLS, LINES);
    std::vector<std::string> wrapped;
    const int width = COLS > 0 ? COLS : 1;
    wrap("This program needs a terminal of at least 80~x~25 characters.", width, wrapped);
    wrap(size, width, wrapped);
    wrap("Keys are ignored until then; Ctrl-C ends the program.", width, wrapped);
    attrset(colours_started_ ? A_BOLD | COLOR_PAIR(pair_base_ + 7 * 8) : A_BOLD);
    for (int r = 0; r < static_cast<int>(wrapped.size()) && r < LINES; ++r)
      mvaddstr(r, 0, wrapped[static_cast<size_t>(r)].c_str());
    attrset(A_NORMAL);
    show_cursor(CursorLook::Hidden);
  }

  // Shows the frame with the cursor in its look; a shape the terminal sets
  // by sequence follows the frame at once, not at the next flush.
  void show_cursor(CursorLook look) {
    const bool changed = look != look_ || !look_set_;
    look_ = look;
    look_set_ = true;
    begin_frame();
    std::string shape;
    if (changed) {
      if (look == CursorLook::Hidden) {
        curs_set(0);
      } else {
        curs_set(look == CursorLook::Block ? 2 : 1);
        // Where the terminal can set the cursor's shape: 4 steady underline, 2 steady block.
        if (shape_) shape = tiparm(shape_, look == CursorLook::Block ? 2 : 4);
      }
    }
    wrefresh(stdscr);
    end_frame();
    if (!shape.empty()) send(shape);
  }

  // Frames go through a queue, so that a slow line never holds the program
  // back: ncurses renders a frame into a memory file (standard output points
  // there while it does), the queue sends it on to the terminal as fast as
  // the terminal takes it, and a frame drawn only because time passed waits
  // until the terminal has taken the one before (busy). The bytes are the
  // same and in the same order; a wait for a key and the end send everything
  // first. Without a memory file or our own way to the terminal ncurses
  // writes to it directly, as it would.
  void open_queue() {
    const char* name = ttyname(STDOUT_FILENO);
    int frame = memfd_create("velto-frame", MFD_CLOEXEC);
    int out = name ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    int tty = dup(STDOUT_FILENO);
    struct stat a {}, b {};
    // Our own way to the very terminal standard output is (not a device
    // someone put in its place under the same name).
    const bool same = out >= 0 && fstat(out, &a) == 0 && fstat(STDOUT_FILENO, &b) == 0 &&
                      S_ISCHR(a.st_mode) && a.st_rdev == b.st_rdev;
    if (frame < 0 || !same || tty < 0) {
      if (frame >= 0) close(frame);
      if (out >= 0) close(out);
      if (tty >= 0) close(tty);
      return;
    }
    fcntl(tty, F_SETFD, FD_CLOEXEC);
    frame_fd_ = frame;
    out_fd_ = out;
    tty_fd_ = tty;
    // The line's speed as the terminal declares it; a pseudo-terminal that
    // nobody set declares 38400 baud.
    termios line {};
    double rate = 0;
    if (tcgetattr(out, &line) == 0) rate = line_bytes_per_second(cfgetospeed(&line));
    pace_ = LinePace(rate > 0 ? rate : kUndeclaredRate, kKernelRoom);
  }

  // At the end, a line that still has a backlog by its account (the screen
  // of seconds ago) drops what it has not sent: the kernel's queue on the
  // program's side and ours. What the kernel already handed on (up to the
  // reader's buffer) still goes out, possibly ending inside an escape
  // sequence: CAN ends any sequence there and the attributes are reset.
  // Where the full screen is left for the terminal's normal one the dropped
  // frames would not have shown; elsewhere the whole screen is drawn again.
  void drop_backlog() {
    if (frame_fd_ < 0) return;
    pump(false);
    if (queue_.empty() && pace_.queued(now_ns()) <= kBacklog) return;
    tcflush(out_fd_, TCOFLUSH);
    queue_.clear();
    sent_ = 0;
    pace_.dropped(now_ns(), kKernelKeeps);
    send("\x18" + cap("sgr0"));
    if (cap("rmcup").empty() && have_last_) {
      clearok(curscr, TRUE);
      look_set_ = false;  // the cursor's shape may be among what was dropped
      paint();
    }
  }

  void begin_frame() {
    if (frame_fd_ < 0) return;
    std::fflush(stdout);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &signals_);  // no signal sees standard output elsewhere
    dup2(frame_fd_, STDOUT_FILENO);
  }

  void end_frame() {
    if (frame_fd_ < 0) return;
    std::fflush(stdout);
    dup2(tty_fd_, STDOUT_FILENO);
    sigprocmask(SIG_SETMASK, &signals_, nullptr);
    const off_t size = lseek(frame_fd_, 0, SEEK_CUR);
    if (size > 0) {
      std::string frame(static_cast<size_t>(size), '\0');
      ssize_t got = pread(frame_fd_, frame.data(), frame.size(), 0);
      frame.resize(static_cast<size_t>(got > 0 ? got : 0));
      last_frame_ns_ = now_ns();
      queue_ += for_terminal(std::move(frame));
    }
    if (ftruncate(frame_fd_, 0) != 0) {}
    lseek(frame_fd_, 0, SEEK_SET);
    pump(false);
  }

  // Bytes for the terminal behind the frames queued.
  void send(const std::string& bytes) {
    if (frame_fd_ < 0) {
      write_now(bytes);
      return;
    }
    queue_ += bytes;
    pump(false);
  }

  // Sends what the terminal takes of the queue; with `wait`, all of it.
  void pump(bool wait) {
    while (sent_ < queue_.size()) {
      ssize_t n = write(out_fd_, queue_.data() + sent_, queue_.size() - sent_);
      if (n > 0) {
        sent_ += static_cast<size_t>(n);
        pace_.wrote(static_cast<size_t>(n), now_ns());
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pace_.found_full(now_ns(), kKernelKeeps);
        if (!wait) return;
        pollfd fd{out_fd_, POLLOUT, 0};
        if (poll(&fd, 1, 1000) >= 0) continue;
        if (errno == EINTR) continue;
      }
      sent_ = queue_.size();  // the terminal is gone: nothing more reaches it
    }
    queue_.clear();
    sent_ = 0;
  }

  // The SGR of one look, from the terminal's own capabilities.
  std::string sgr(const Look& l) const {
    std::string out = cap("sgr0");
    if (l.attrs & A_BOLD) out += cap("bold");
    if (l.attrs & A_UNDERLINE) out += cap("smul");
    if (l.attrs & A_BLINK) out += cap("blink");
    if (l.attrs & A_REVERSE) out += cap("rev");
    if (l.fg >= 0) {
      const std::string setaf = cap("setaf");
      const std::string setab = cap("setab");
      if (!setaf.empty()) out += tiparm(setaf.c_str(), colour_number_[l.fg]);
      if (!setab.empty()) out += tiparm(setab.c_str(), colour_number_[l.bg]);
    }
    if (l.attrs & A_ALTCHARSET) out += cap("smacs");
    return out;
  }

  // The display's rows for the normal terminal once the full screen is left:
  // the rows of screen_rows_text, each cell with its colours and video
  // attributes, up to the last cell that shows anything.
  std::string coloured_rows(const Screen& s) const {
    const uint8_t* cells = s.cells;
    auto blank = [](uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; };
    auto cell_shows = [&](int r, int c) {
      const uint8_t* cell = cells + (r * kTextColumns + c) * 2;
      if (!blank(cell[0])) return true;
      const uint8_t attr = cell[1];
      if (s.monochrome || !colours_started_) return (attr & 0x77) == 0x70;
      return (attr & 0x70) != 0;  // a coloured background
    };
    auto row_has_text = [&](int r) {
      for (int c = 0; c < kTextColumns; ++c)
        if (!blank(cells[(r * kTextColumns + c) * 2])) return true;
      return false;
    };
    int first = 0;
    int last = kTextRows - 1;
    while (first <= last && !row_has_text(first)) ++first;
    while (last >= first && !row_has_text(last)) --last;
    const std::string reset = cap("sgr0");
    std::string out;
    for (int r = first; r <= last; ++r) {
      int end = kTextColumns;
      while (end > 0 && !cell_shows(r, end - 1)) --end;
      bool have = false;
      Look shown;
      for (int c = 0; c < end; ++c) {
        const uint8_t* cell = cells + (r * kTextColumns + c) * 2;
        Look l = look_of(cell[0], cell[1], s.monochrome);
        if (!have || l.attrs != shown.attrs || l.fg != shown.fg || l.bg != shown.bg) {
          if (have && (shown.attrs & A_ALTCHARSET)) out += cap("rmacs");
          out += sgr(l);
          shown = l;
          have = true;
        }
        if (utf8_) {
          append_utf8(out, static_cast<char32_t>(l.text));
        } else {
          char bytes[MB_LEN_MAX];
          std::mbstate_t state{};
          size_t n = std::wcrtomb(bytes, l.text, &state);
          if (n == static_cast<size_t>(-1)) out += '?';
          else out.append(bytes, n);
        }
      }
      if (have && (shown.attrs & A_ALTCHARSET)) out += cap("rmacs");
      if (have) out += reset;
      out += '\n';
    }
    return out;
  }

  int colours_;
  bool entered_ = false;
  bool ended_ = false;
  bool utf8_ = true;
  SCREEN* screen_ = nullptr;
  Palette palette_ = Palette::Theme;
  bool colours_started_ = false;
  int pair_base_ = 0;
  int colour_number_[16] = {};  // the terminal's colour number of each PC colour
  SequenceMap direct_map_;      // Announced: stand-ins' sequences to 24-bit ones
  Glyph glyphs_[256];
  char* shape_ = nullptr;
  char* reset_shape_ = nullptr;
  CursorLook look_ = CursorLook::Underline;
  bool look_set_ = false;
  uint8_t cells_[kTextBytes] = {};
  Screen last_;
  bool have_last_ = false;
  int failed_reads_ = 0;  // blocking reads in a row that gave nothing
  int frame_fd_ = -1;     // the memory file ncurses renders a frame into
  int out_fd_ = -1;       // the terminal, not blocking, for the queue
  int tty_fd_ = -1;       // standard output's own terminal, put back after a frame
  std::string queue_;     // bytes for the terminal not yet taken
  size_t sent_ = 0;       // of queue_
  // What a line that nobody declared is taken to take: 38400 baud.
  static constexpr double kUndeclaredRate = 3840;
  // A full queue on the program's side holds at least this much, and a drop
  // leaves at most this much: what the reader's side of a pseudo-terminal
  // has already taken in (4095 bytes on Linux).
  static constexpr double kKernelKeeps = 4096;
  // More than the kernel's queue of a pseudo-terminal holds before a write
  // finds it full (12-20 KB on Linux, by the size of the writes).
  static constexpr double kKernelRoom = 24576;
  // By the account, more than this still on its way at the end is dropped.
  static constexpr double kBacklog = 2048;
  LinePace pace_{kUndeclaredRate};  // the line's account
  // Until the rate is measured, at least this often a frame.
  static constexpr long long kPatienceNs = 250'000'000;
  long long last_frame_ns_ = 0;
  sigset_t signals_{};
};

// A terminal ncurses can drive: known to terminfo and able to address the
// cursor. Returns its colours, or -1 when it is none.
int probe() {
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return -1;
  const char* cup = tigetstr(const_cast<char*>("cup"));
  int colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  if (!cup || cup == reinterpret_cast<const char*>(-1)) return -1;
  return colours < 0 ? 0 : colours;
}

}  // namespace

int probe_terminal_colours() {
  static int colours = -2;
  if (colours == -2) colours = probe();
  return colours;
}

std::unique_ptr<Presenter> make_terminal_presenter() {
  static int probed = probe();
  if (probed < 0) return nullptr;
  return std::make_unique<Terminal>(probed);
}

}  // namespace platform
