#include "platform/bigmem.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr size_t kHuge = size_t{2} << 20;
constexpr size_t kMapped = size_t{4} << 20;

}  // namespace

void* table_alloc(size_t bytes) {
  if (bytes < kMapped) {
    void* p = std::aligned_alloc(64, (bytes + 63) & ~size_t{63});
    if (p != nullptr) std::memset(p, 0, bytes);
    return p;
  }
  // Mapped a huge page larger, so that the table can start on a huge page's
  // boundary; the ends beyond it are given back at once.
  size_t length = (bytes + kHuge - 1) & ~(kHuge - 1);
  void* raw = mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + kHuge - 1) & ~(kHuge - 1);
  if (aligned != start) munmap(raw, aligned - start);
  if (uintptr_t end = start + length + kHuge; end != aligned + length)
    munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  void* table = reinterpret_cast<void*>(aligned);
  madvise(table, length, MADV_HUGEPAGE);
  // Written before it is read, a page at a time: a page first read maps
  // the shared zero page and costs a second fault when written.
  auto* p = static_cast<volatile char*>(table);
  for (size_t at = 0; at < length; at += 4096) p[at] = 0;
  return table;
}

void table_free(void* table, size_t bytes) {
  if (table == nullptr) return;
  if (bytes < kMapped) {
    std::free(table);
    return;
  }
  munmap(table, (bytes + kHuge - 1) & ~(kHuge - 1));
}

}  // namespace platform
