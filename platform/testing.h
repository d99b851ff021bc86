// Seams for tests: put the re-made PC into a known state and make its file
// and clock calls fail on demand. Programs never call these.
#pragma once
#include <cstddef>
#include <ctime>

namespace platform::testing {

// Test mode: the presenter never takes over a terminal (the one the test's
// results go to). Every test binary enters it at load; reset does as well.
void enter_test_mode();

// Test mode (above), blank text memories (20h on 07h), cursor at 0,0 with the normal underline
// shape, an empty key queue with no key source (every read gives Esc once the
// queued keys are used up), no key pump, and a presenter that draws nothing
// and leaves nothing at exit. Call it first in a test's set-up.
void reset();

// Keys for read_key as a terminal would send them: the bytes become the whole
// input (after the keys already queued), decoded by the real decoder; their
// end is the end of input.
void feed_input(const char* bytes, size_t length);

// Overrides the video mode decision until the next reset (3 or 7).
void set_video_mode(int mode);

// The next `count` calls of dos_fopen fail with `error` (errno), as a full
// or missing disk would make them.
void fail_next_opens(int count, int error);

// The clock: a fixed time for get_date/get_time, or a clock that fails (the
// date and time then read as the DOS epoch, 1 January 1980 00:00:00.00).
void set_clock(time_t fixed);
void set_clock_failing();
// The time_t of a local date and time (month 1-12), for set_clock and for
// the times of test files.
time_t local_time(int year, int month, int day, int hour, int minute, int second);
void use_real_clock();

}  // namespace platform::testing
