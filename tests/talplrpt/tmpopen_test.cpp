// Replacing an output file (TMPOPEN, TMPDONE): each save writes a fresh,
// exclusively created temporary file, so two saves at once both succeed and
// a symlink planted where a temporary file might go is never written
// through; the replaced file keeps its mode, a symlink stays a symlink with
// its target replaced, a file without write permission bits is kept (root
// included), a directory that takes no new file gets the file written in
// place, and a signal during the save leaves no temporary file behind.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

class Replace : public HostDir {
 protected:
  // The names in the current directory, sorted.
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    DIR* dir = opendir(".");
    while (dirent* e = readdir(dir)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
  }
  static mode_t mode_of(const char* name) {
    struct stat st {};
    return stat(name, &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // A save of `text` to `name` through TMPOPEN and TMPDONE: 1, 0 for a failed
  // TMPDONE, -1 when TMPOPEN refused.
  static int save(const char* name, const char* text) {
    platform::DosReplace r;
    FILE* f = TMPOPEN(name, r, true);
    if (f == nullptr) return -1;
    std::fputs(text, f);
    return TMPDONE(f, r);
  }
};

TEST_F(Replace, TwoSavesAtOnceBothSucceed) {
  write("R.TXT", "old\r\n");
  platform::DosReplace a, b;
  FILE* fa = TMPOPEN("R.TXT", a, true);
  FILE* fb = TMPOPEN("R.TXT", b, true);
  ASSERT_NE(fa, nullptr);
  ASSERT_NE(fb, nullptr);
  std::fputs("first\r\n", fa);
  std::fputs("second\r\n", fb);
  EXPECT_EQ(TMPDONE(fa, a), 1);
  EXPECT_EQ(TMPDONE(fb, b), 1);
  EXPECT_EQ(read("R.TXT"), "second\r\n");
  EXPECT_EQ(names(), std::vector<std::string>{"R.TXT"});
}

TEST_F(Replace, PlantedSymlinksAreNotWrittenThrough) {
  write("victim", "private\n");
  for (const char* planted : {"R.TXT.~000", "R.TXT.~001", "R.TXT.tmp"})
    ASSERT_EQ(symlink("victim", planted), 0);
  EXPECT_EQ(save("R.TXT", "report\r\n"), 1);
  EXPECT_EQ(read("victim"), "private\n");
  EXPECT_EQ(read("R.TXT"), "report\r\n");
  struct stat st {};
  ASSERT_EQ(lstat("R.TXT", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(Replace, TheReplacedFileKeepsItsMode) {
  const mode_t modes[] = {0664, 0600, 0640, 0666};
  for (mode_t m : modes) {
    write("R.TXT", "old\r\n");
    ASSERT_EQ(chmod("R.TXT", m), 0);
    EXPECT_EQ(save("R.TXT", "new\r\n"), 1) << std::oct << m;
    EXPECT_EQ(mode_of("R.TXT"), m) << std::oct << m;
    EXPECT_EQ(read("R.TXT"), "new\r\n");
  }
}

TEST_F(Replace, ASymlinkStaysAndItsTargetIsReplaced) {
  ASSERT_EQ(mkdir("keep", 0755), 0);
  write("keep/real.txt", "old\r\n");
  ASSERT_EQ(chmod("keep/real.txt", 0664), 0);
  ASSERT_EQ(symlink("keep/real.txt", "R.TXT"), 0);
  EXPECT_EQ(save("R.TXT", "new\r\n"), 1);
  struct stat st {};
  ASSERT_EQ(lstat("R.TXT", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read("keep/real.txt"), "new\r\n");
  EXPECT_EQ(mode_of("keep/real.txt"), 0664u);
  EXPECT_EQ(names(), (std::vector<std::string>{"R.TXT", "keep"}));
}

TEST_F(Replace, AFileWithoutWritePermissionIsKeptForEveryone) {
  // The tests may run as root, for whom the system's permission checks
  // would let the file be replaced: the mode's own word counts.
  for (mode_t m : {0444, 0400, 0500}) {
    write("R.TXT", "kept\r\n");
    ASSERT_EQ(chmod("R.TXT", m), 0);
    EXPECT_EQ(save("R.TXT", "new\r\n"), -1) << std::oct << m;
    EXPECT_EQ(read("R.TXT"), "kept\r\n");
    EXPECT_EQ(mode_of("R.TXT"), m);
    EXPECT_EQ(names(), std::vector<std::string>{"R.TXT"});
    ASSERT_EQ(chmod("R.TXT", 0644), 0);
  }
}

TEST_F(Replace, DirectoryTakingNoFileGetsTheFileWrittenInPlace) {
  // A writable report in a directory its user may not write: as an ordinary
  // user (root is made one in the child), the directory root's, mode 0755.
  // The user is one no other test runs as: a test that limits the processes
  // of its own user must not see this one.
  constexpr unsigned kUser = 65532;
  write("R.TXT", "a much longer old report\r\n");
  ASSERT_EQ(chmod("R.TXT", 0646), 0);
  auto in_place = [&] {
    if (geteuid() == 0) {
      if (chmod(".", 0755) != 0 || chown("R.TXT", kUser, kUser) != 0) std::_Exit(3);
      if (setgid(kUser) != 0 || setuid(kUser) != 0) std::_Exit(4);
    } else if (chmod(".", 0555) != 0) {
      std::_Exit(5);
    }
    int result = save("R.TXT", "new\r\n");
    chmod(".", 0755);
    std::_Exit(result == 1 ? 0 : 6);
  };
  EXPECT_EXIT(in_place(), ::testing::ExitedWithCode(0), "");
  chmod(".", 0755);
  EXPECT_EQ(read("R.TXT"), "new\r\n");
  EXPECT_EQ(mode_of("R.TXT"), 0646u);
  EXPECT_EQ(names(), std::vector<std::string>{"R.TXT"});
}

TEST_F(Replace, AFileItsUserMayWriteButNotReadIsReplaced) {
  // Mode 0200, as an ordinary user (root reads every file).
  constexpr unsigned kUser = 65532;
  write("R.TXT", "old\r\n");
  ASSERT_EQ(chmod("R.TXT", 0200), 0);
  auto write_only = [&] {
    if (geteuid() == 0) {
      if (chmod(".", 0777) != 0 || chown("R.TXT", kUser, kUser) != 0) std::_Exit(3);
      if (setgid(kUser) != 0 || setuid(kUser) != 0) std::_Exit(4);
    }
    std::_Exit(save("R.TXT", "new\r\n") == 1 ? 0 : 6);
  };
  EXPECT_EXIT(write_only(), ::testing::ExitedWithCode(0), "");
  chmod(".", 0755);
  EXPECT_EQ(mode_of("R.TXT"), 0200u);
  ASSERT_EQ(chmod("R.TXT", 0644), 0);
  EXPECT_EQ(read("R.TXT"), "new\r\n");
  EXPECT_EQ(names(), std::vector<std::string>{"R.TXT"});
}

TEST_F(Replace, ASignalDuringTheSaveRemovesTheTemporaryFile) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    write("R.TXT", "old\r\n");
    auto interrupted = [sig] {
      platform::DosReplace r;
      FILE* f = TMPOPEN("R.TXT", r, false);
      if (f == nullptr) std::_Exit(3);
      std::fputs("half a report\n", f);
      std::fflush(f);
      std::raise(sig);
      std::_Exit(4);
    };
    EXPECT_EXIT(interrupted(), ::testing::KilledBySignal(sig), "") << sig;
    EXPECT_EQ(names(), std::vector<std::string>{"R.TXT"}) << sig;
    EXPECT_EQ(read("R.TXT"), "old\r\n");
  }
}

TEST_F(Replace, ANewFileIsCreatedWithTheUsualMode) {
  mode_t mask = umask(022);
  EXPECT_EQ(save("NEW.TXT", "x"), 1);
  EXPECT_EQ(mode_of("NEW.TXT"), 0644u);
  umask(mask);
}

}  // namespace
