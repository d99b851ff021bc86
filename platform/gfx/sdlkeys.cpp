// Keys of the graphics window: SDL2 keyboard and text events turned into PC
// key codes (scan code in the high byte, character in the low byte, as the
// BIOS gives them) and pushed into the BIOS key queue, so the text library's
// key routines work unchanged. Closing the window is the key "5", which ends
// the show, and stays pressed until graphics end; Alt+Enter switches between
// the window and the whole screen. Also the window's other events (resize, expose). Reads no files.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "graphics.h"
#include "kit.h"
#include "platform/keyboard.h"

namespace platform::gfx {
namespace {

// PC scan codes of the printable ASCII characters on a US keyboard
// (0 where the BIOS has none).
uint8_t scan_of(unsigned char c) {
  static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\",
                                     "zxcvbnm,./"};
  static const char* const shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|",
                                        "ZXCVBNM<>?"};
  static const uint8_t starts[] = {0x02, 0x10, 0x1E, 0x2B, 0x2C};
  if (c == ' ') return 0x39;
  for (int r = 0; r < 5; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c || shifted[r][i] == c) return static_cast<uint8_t>(starts[r] + i);
  return 0;
}

uint16_t code(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

constexpr uint16_t kCloseKey = 0x0635;  // "5"
bool in_pump = false;

// Keys without a character of their own, and Ctrl/Alt with a letter or digit.
// 0 when the key gives nothing here (printable keys come as text events).
uint16_t key_code(const SDL_Keysym& key) {
  bool shift = key.mod & KMOD_SHIFT;
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return code(0x1C, 0x0D);
    case SDLK_ESCAPE: return code(0x01, 0x1B);
    case SDLK_BACKSPACE: return code(0x0E, 0x08);
    case SDLK_TAB: return shift ? code(0x0F, 0) : code(0x0F, 0x09);
    case SDLK_UP: return code(0x48, 0);
    case SDLK_DOWN: return code(0x50, 0);
    case SDLK_LEFT: return code(0x4B, 0);
    case SDLK_RIGHT: return code(0x4D, 0);
    case SDLK_HOME: return code(0x47, 0);
    case SDLK_END: return code(0x4F, 0);
    case SDLK_PAGEUP: return code(0x49, 0);
    case SDLK_PAGEDOWN: return code(0x51, 0);
    case SDLK_INSERT: return code(0x52, 0);
    case SDLK_DELETE: return code(0x53, 0);
    case SDLK_F11: return code(0x85, 0);
    case SDLK_F12: return code(0x86, 0);
    default: break;
  }
  if (key.sym >= SDLK_F1 && key.sym <= SDLK_F10)
    return code(static_cast<uint8_t>(0x3B + (key.sym - SDLK_F1)), 0);
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
    uint8_t scan = scan_of(static_cast<unsigned char>(key.sym));
    if (key.mod & KMOD_CTRL) return code(scan, static_cast<uint8_t>(key.sym - SDLK_a + 1));
    if (key.mod & KMOD_ALT) return code(scan, 0);
  }
  if (key.sym >= SDLK_0 && key.sym <= SDLK_9 && (key.mod & KMOD_ALT)) {
    // Alt with the digit row: scan codes 78h (1) to 81h (0)
    int digit = key.sym == SDLK_0 ? 9 : key.sym - SDLK_1;
    return code(static_cast<uint8_t>(0x78 + digit), 0);
  }
  return 0;
}

// The window's X display and window, when it has them.
bool x11_window(SDL_Window* window, Display*& display, Window& handle) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  handle = info.info.x11.window;
  return true;
}

// Whether a window manager runs on the window's X display: one that follows
// the EWMH names its window in _NET_SUPPORTING_WM_CHECK on the root window.
// Other displays (Wayland) always have a compositor that places windows.
bool window_manager_runs(SDL_Window* window) {
  Display* display = nullptr;
  Window handle = 0;
  if (!x11_window(window, display, handle)) return true;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
                     type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return found;
}

// Where the window is on the screen, as the X server has it: without a window
// manager SDL2 may not have heard of a move made by someone else.
SDL_Rect window_place(SDL_Window* window) {
  SDL_Rect place{0, 0, 0, 0};
  SDL_GetWindowPosition(window, &place.x, &place.y);
  SDL_GetWindowSize(window, &place.w, &place.h);
  Display* display = nullptr;
  Window handle = 0;
  XWindowAttributes attributes;
  Window child = 0;
  if (x11_window(window, display, handle) && XGetWindowAttributes(display, handle, &attributes) &&
      XTranslateCoordinates(display, handle, DefaultRootWindow(display), 0, 0, &place.x, &place.y,
                            &child)) {
    place.w = attributes.width;
    place.h = attributes.height;
  }
  return place;
}

// Alt+Enter: the whole screen for a show in front of an audience, and back.
// A window manager is asked for full screen. On a bare X server (a kiosk)
// nobody would act on that request while SDL2 took the screen's size for the
// window's and drew a cropped, enlarged picture, and kept that size after the
// way back: there the window itself is made borderless and as large as the
// screen, and put back where and as large as it was.
void toggle_full_screen() {
  Kit& k = kit();
  if (!k.window) return;
  if (!k.full_screen) {
    k.managed = window_manager_runs(k.window);
    SDL_Rect screen{0, 0, 0, 0};
    if (k.managed) {
      SDL_SetWindowFullscreen(k.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(k.window), &screen) == 0) {
      k.windowed = window_place(k.window);
      SDL_SetWindowBordered(k.window, SDL_FALSE);
      SDL_SetWindowPosition(k.window, screen.x, screen.y);
      SDL_SetWindowSize(k.window, screen.w, screen.h);
      SDL_RaiseWindow(k.window);
    } else {
      return;
    }
    k.full_screen = true;
    SDL_ShowCursor(SDL_DISABLE);
  } else {
    if (k.managed) {
      SDL_SetWindowFullscreen(k.window, 0);
    } else {
      SDL_SetWindowBordered(k.window, SDL_TRUE);
      SDL_SetWindowSize(k.window, k.windowed.w, k.windowed.h);
      SDL_SetWindowPosition(k.window, k.windowed.x, k.windowed.y);
    }
    k.full_screen = false;
    SDL_ShowCursor(SDL_ENABLE);
  }
  mark_dirty();
}

void dispatch(const SDL_Event& event) {
  Kit& k = kit();
  switch (event.type) {
    case SDL_QUIT:
      k.closed = true;
      platform::push_key(kCloseKey);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_RESTORED)
        mark_dirty();
      break;
    case SDL_KEYDOWN:
      k.skip_text = false;
      if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
        toggle_full_screen();
        break;
      }
      if (uint16_t key = key_code(event.key.keysym)) {
        platform::push_key(key);
        // a Ctrl or Alt combination may still bring a text event of its letter
        k.skip_text = (event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) != 0;
      }
      break;
    case SDL_TEXTINPUT:
      if (k.skip_text) {
        k.skip_text = false;
        break;
      }
      for (const char* p = event.text.text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F) platform::push_key(code(scan_of(c), c));
      }
      break;
    default:
      break;
  }
}

// Polls come after every drawn character while text is typed: they present a
// frame only when one is due, so drawing is never paced by the display.
//
// Once the window has been closed, the key "5" is there whenever the queue is
// empty: a close that lands while a slide's text is typed (which takes the key
// as its own) must still end the show at its next wait.
void pump(bool wait) {
  if (in_pump) return;  // key_waiting below calls back here
  in_pump = true;
  if (wait) {
    wait_events(10);
    present_now();
  } else {
    handle_events();
    present_due();
  }
  if (kit().closed && !platform::key_waiting()) platform::push_key(kCloseKey);
  in_pump = false;
}

}  // namespace

void handle_events() {
  if (!kit().video) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) dispatch(event);
}

void wait_events(int timeout_ms) {
  if (!kit().video) {
    SDL_Delay(static_cast<Uint32>(timeout_ms));
    return;
  }
  present_now();
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeout_ms)) dispatch(event);
  handle_events();
}

void start_keys() { platform::set_key_pump(pump); }
void stop_keys() { platform::set_key_pump(nullptr); }

}  // namespace platform::gfx
