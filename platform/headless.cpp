// The headless presenter, for runs without a terminal (a pipe, a file, cron)
// and for tests: it draws nothing while the program runs, reads keys from
// standard input, and at exit writes the display's non-blank rows to
// standard output as plain UTF-8 text. When standard input is a terminal its
// line editing and echo are switched off while keys are read, and back on at
// the end; a job in the background reads no keys (every read is Esc). The
// scripted variant reads a fixed byte string instead.
#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/presenter.h"

namespace platform {
namespace {

class Headless : public Presenter {
 public:
  explicit Headless(bool quiet) : quiet_(quiet) {}
  int colours() const override { return 16; }
  bool draws() const override { return false; }
  void draw(const Screen&) override {}
  void bell() override {}

  bool input(int timeout_ms, KeySink& sink) override {
    if (ended_) return false;
    // A job in the background would be stopped for touching its terminal;
    // no key can come to it, so its input has ended.
    if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) != getpgrp()) {
      ended_ = true;
      return false;
    }
    keys_raw();
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&fd, 1, timeout_ms);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char buffer[256];
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    sink.bytes(buffer, static_cast<size_t>(got));
    return true;
  }

  void finish(const Screen& screen) override {
    restore();
    if (quiet_) return;
    std::string text = screen_rows_text(screen.cells);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  void emergency() override { restore(); }

 private:
  void keys_raw() {
    if (raw_tried_) return;
    raw_tried_ = true;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    install_signal_handlers();
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) raw_set_ = true;
  }
  void restore() {
    if (raw_set_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    raw_set_ = false;
  }

  bool quiet_;
  bool ended_ = false;
  bool raw_tried_ = false;
  bool raw_set_ = false;
  termios saved_{};
};

class Scripted : public Presenter {
 public:
  explicit Scripted(std::string bytes) : bytes_(std::move(bytes)) {}
  int colours() const override { return 16; }
  bool draws() const override { return false; }
  void draw(const Screen&) override {}
  void bell() override {}
  bool input(int, KeySink& sink) override {
    if (bytes_.empty()) return false;
    sink.bytes(bytes_.data(), bytes_.size());
    bytes_.clear();
    return true;
  }
  void finish(const Screen&) override {}
  void emergency() override {}

 private:
  std::string bytes_;
};

}  // namespace

std::unique_ptr<Presenter> make_headless_presenter(bool quiet) {
  return std::make_unique<Headless>(quiet);
}

std::unique_ptr<Presenter> make_scripted_presenter(std::string bytes) {
  return std::make_unique<Scripted>(std::move(bytes));
}

}  // namespace platform
