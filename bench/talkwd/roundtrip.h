// A bare round trip between this process and a forked partner over one word
// of shared memory, through the cheapest wait the processors of this process
// allow: where it may run on one processor only, each side yields it to the
// other until the answer is there (nothing else can answer); on more, each
// side spins. No bound and no sleep: the least a call between two processes
// can cost here, not a way to wait that an idle program could afford.
#pragma once
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <new>

namespace bench {

class RoundTrip {
 public:
  // Forks the partner, which answers until stop(). False (with errno) when
  // the shared word or the process cannot be made.
  bool start() {
    cpu_set_t set;
    CPU_ZERO(&set);
    yield_ = sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2;
    void* m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return false;
    word_ = new (m) std::atomic<uint32_t>(0);
    pid_t parent = getpid();
    partner_ = fork();
    if (partner_ < 0) return false;
    if (partner_ == 0) {
      // A parent that ends without stop() (a failed run) takes the partner
      // with it, so that nothing is left spinning.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      // A request is an odd number, its answer the next even one; kStop ends.
      for (uint32_t want = 1;; want += 2) {
        uint32_t got;
        while ((got = word_->load(std::memory_order_acquire)) != want && got != kStop) wait();
        if (got == kStop) _exit(0);
        word_->store(want + 1, std::memory_order_release);
      }
    }
    return true;
  }
  // One request and its answer (fewer than 2^31 in a run).
  void trip() {
    uint32_t request = next_;
    next_ += 2;
    word_->store(request, std::memory_order_release);
    while (word_->load(std::memory_order_acquire) != request + 1) wait();
  }
  // Ends the partner; false when it did not end well.
  bool stop() {
    word_->store(kStop, std::memory_order_release);
    int status = 0;
    return waitpid(partner_, &status, 0) == partner_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const char* how() const { return yield_ ? "yield" : "spin"; }

 private:
  static constexpr uint32_t kStop = 0xFFFFFFFFu;
  void wait() const {
    if (yield_) sched_yield();
#if defined(__x86_64__) || defined(__i386__)
    else __builtin_ia32_pause();
#endif
  }
  std::atomic<uint32_t>* word_ = nullptr;
  pid_t partner_ = -1;
  uint32_t next_ = 1;
  bool yield_ = false;
};

}  // namespace bench
