#include "platform/fileview.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

bool view_file(FILE* file, long file_size, long at, size_t length, size_t past, FileView& view) {
  view = FileView{};
  static const long page = sysconf(_SC_PAGESIZE);
  if (file == nullptr || page <= 0 || at < 0 || file_size <= 0) return false;
  // Bytes past the file's end but within its last page read as zero; past
  // that page they would fault.
  long covered = (file_size + page - 1) / page * page;
  if (at + static_cast<long>(length + past) > covered) return false;
  long start = at / page * page;
  long end = at + static_cast<long>(length + past);
  size_t mapped = static_cast<size_t>(end - start);
  void* base = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(file), start);
  if (base == MAP_FAILED) return false;
  view.base = base;
  view.length = mapped;
  view.data = static_cast<const unsigned char*>(base) + (at - start);
  return true;
}

void end_view(FileView& view) {
  if (view.base != nullptr) munmap(view.base, view.length);
  view = FileView{};
}

}  // namespace platform
