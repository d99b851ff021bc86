// The floor of any hand-over between two processes: CALLS round trips
// between a parent and a child over one word of shared memory, with no work
// on either side, through the cheapest wait the processors of this process
// allow: where it may run on one processor only, each side yields it to the
// other until the answer is there (nothing else can answer); on more, each
// side spins. No bound and no sleep: this is the least a call can cost
// here, not a way to wait that an idle program could afford.
//
//   bench_talkwd_floor CALLS
// Prints the round trips, the seconds of wall time and the way it waited
// ("yield" or "spin").
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until `word` holds `want`.
void await(const std::atomic<uint32_t>& word, uint32_t want, bool yield) {
  while (word.load(std::memory_order_acquire) != want) {
    if (yield) sched_yield();
    else cpu_relax();
  }
}

}  // namespace

int main(int argc, char** argv) {
  long calls = argc == 2 ? std::atol(argv[1]) : 0;
  if (calls <= 0) {
    std::fprintf(stderr, "usage: bench_talkwd_floor CALLS\n");
    return 2;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  bool yield = sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2;
  void* m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) {
    std::perror("bench_talkwd_floor: mmap");
    return 1;
  }
  auto* word = new (m) std::atomic<uint32_t>(0);
  // The request is an odd number, its answer the next even one.
  pid_t child = fork();
  if (child < 0) {
    std::perror("bench_talkwd_floor: fork");
    return 1;
  }
  if (child == 0) {
    for (long i = 0; i < calls; ++i) {
      await(*word, uint32_t(2 * i + 1), yield);
      word->store(uint32_t(2 * i + 2), std::memory_order_release);
    }
    _exit(0);
  }
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < calls; ++i) {
    word->store(uint32_t(2 * i + 1), std::memory_order_release);
    await(*word, uint32_t(2 * i + 2), yield);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_talkwd_floor: the answering process failed\n");
    return 1;
  }
  std::printf("%ld %.3f %s\n", calls, seconds, yield ? "yield" : "spin");
  return 0;
}
