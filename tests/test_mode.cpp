// Linked into every unit-test binary: test mode from the start, before any
// test runs, so no test takes over the terminal its results are shown on.
#include "platform/testing.h"

namespace {
[[maybe_unused]] const bool in_test_mode = [] {
  platform::testing::enter_test_mode();
  return true;
}();
}  // namespace
