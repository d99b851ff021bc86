// The test seams of testing.h that reach across modules: reset and
// feed_input put the display, keyboard and presenter in a known state.
#include "platform/testing.h"

#include <string>

#include "platform/presenter.h"

namespace platform::testing {

void reset() {
  enter_test_mode();
  reset_video();
  reset_keyboard();
  replace_presenter(make_scripted_presenter(""));
  reset_presenter_clock();
  fail_next_opens(0, 0);
  use_real_clock();
}

void feed_input(const char* bytes, size_t length) {
  replace_presenter(make_scripted_presenter(std::string(bytes, length)));
  reset_input_end();
}

void enter_test_mode() { platform::enter_test_mode(); }

void set_video_mode(int mode) { force_video_mode(mode); }

}  // namespace platform::testing
