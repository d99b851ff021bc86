// The floor of any hand-over between two processes: CALLS bare round trips
// between this process and a partner (roundtrip.h), with no work on either
// side.
//
//   bench_talkwd_floor CALLS
// Prints the round trips, the seconds of wall time and the way it waited
// ("yield" or "spin").
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "roundtrip.h"

int main(int argc, char** argv) {
  long calls = argc == 2 ? std::atol(argv[1]) : 0;
  if (calls <= 0) {
    std::fprintf(stderr, "usage: bench_talkwd_floor CALLS\n");
    return 2;
  }
  bench::RoundTrip partner;
  if (!partner.start()) {
    std::perror("bench_talkwd_floor: the answering process");
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < calls; ++i) partner.trip();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!partner.stop()) {
    std::fprintf(stderr, "bench_talkwd_floor: the answering process failed\n");
    return 1;
  }
  std::printf("%ld %.3f %s\n", calls, seconds, partner.how());
  return 0;
}
