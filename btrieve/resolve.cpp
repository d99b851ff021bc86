// resolve_name: a program's file name made into a path the way DOS finds
// files: relative to the program's current directory, each component matched
// without regard to case; a component that matches nothing (a file about to
// be created) is kept as given. Backslashes count as separators.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "btrieve/engine.h"

namespace btrieve {

std::string resolve_name(const std::string& directory, const std::string& name) {
  std::string given = name;
  for (char& c : given)
    if (c == '\\') c = '/';
  std::string path = !given.empty() && given[0] == '/' ? "" : (directory.empty() ? "." : directory);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  bool matching = true;
  size_t i = 0;
  while (i <= given.size()) {
    size_t j = given.find('/', i);
    if (j == std::string::npos) j = given.size();
    std::string part = given.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    std::string base = path.empty() ? "/" : path;
    std::string exact = (path == "/" ? "" : path) + "/" + part;
    struct stat st {};
    if (matching && part != ".." && lstat(exact.c_str(), &st) != 0) {
      matching = false;
      if (DIR* d = opendir(base.c_str())) {
        while (dirent* e = readdir(d)) {
          if (strcasecmp(e->d_name, part.c_str()) == 0) {
            part = e->d_name;
            matching = true;
            break;
          }
        }
        closedir(d);
      }
    }
    path = (path == "/" ? "" : path) + "/" + part;
  }
  return path.empty() ? "/" : path;
}

}  // namespace btrieve
