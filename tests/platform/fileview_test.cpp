// File views: the bytes of a range as the file holds them, zero past its
// end within its last page, and no view where the range and the bytes that
// may be read after it pass that page (reading there would fault).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fileview.h"

namespace {

TEST(FileView, ViewsWithinTheFilesPagesOnly) {
  const long page = sysconf(_SC_PAGESIZE);
  char name[] = "/tmp/fileview-test.XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  const long size = 3 * page + 100;
  std::string bytes(static_cast<size_t>(size), '\0');
  for (long i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>('A' + i * 7 % 53);
  FILE* file = std::fopen(name, "w+b");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fflush(file);
  struct Case {
    long at;
    long length, past;
    bool viewed;
  };
  const Case cases[] = {
      {0, 100, 80, true},                     // from the start
      {page + 13, page, 80, true},            // across pages, not on a page boundary
      {size - 200, 200, page - 100, true},    // to the last page's end exactly
      {size - 200, 200, page - 99, false},    // one byte past it
      {size - 1, 1, 80, true},
      {4 * page, 10, 0, false},               // past the file's pages
  };
  for (const Case& c : cases) {
    platform::FileView view;
    bool viewed = platform::view_file(file, size, c.at, static_cast<size_t>(c.length),
                                      static_cast<size_t>(c.past), view);
    ASSERT_EQ(viewed, c.viewed) << c.at << "+" << c.length << "+" << c.past;
    if (!viewed) {
      EXPECT_EQ(view.data, nullptr);
      continue;
    }
    for (long i = 0; i < c.length + c.past; ++i) {
      long at = c.at + i;
      char want = at < size ? bytes[static_cast<size_t>(at)] : '\0';
      ASSERT_EQ(static_cast<char>(view.data[i]), want) << c.at << "+" << i;
    }
    platform::end_view(view);
    EXPECT_EQ(view.data, nullptr);
  }
  std::fclose(file);
  std::remove(name);
}

}  // namespace
