// A read-only view of part of an open file, its pages mapped and faulted in
// at once: the response reader takes its blocks through it, so that their
// bytes are not copied out of the page cache. A view is only made where the
// file's pages cover the range and `past` bytes after it; the caller reads
// the range otherwise.
#pragma once
#include <cstddef>
#include <cstdio>

namespace platform {

struct FileView {
  const unsigned char* data = nullptr;  // the range's first byte; null: no view
  void* base = nullptr;
  size_t length = 0;
};

// The view of `length` bytes of `file` from `at`, of which `past` bytes more
// may be read; false (the view empty) when the file is not mapped there.
// `file_size` is the file's size as it was opened.
bool view_file(FILE* file, long file_size, long at, size_t length, size_t past, FileView& view);
// Ends a view; an empty one is ignored.
void end_view(FileView& view);

}  // namespace platform
