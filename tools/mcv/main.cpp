// mcv: the operators' message-file compiler and lister.
//   mcv build SOURCE OUT.mcv   compiles a text source (README.md) into OUT.mcv
//   mcv list FILE.mcv          prints every message, as the readers get it, in
//                              the source format (so a listing builds again)
// SOURCE may be "-" for standard input. OUT.mcv is written through a temporary
// file and a rename: on any error the old OUT.mcv, if any, is left as it was.
// --help and --version answer on standard output.
// Exit codes: 0 done, 1 bad source or unreadable file, 2 bad command line.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/mcv/mcv.h"
#include "velto_version.h"

namespace {

const char kUsage[] =
    "usage: mcv build SOURCE OUT.mcv   compile a message source (SOURCE - reads stdin)\n"
    "       mcv list FILE.mcv          list the messages of a message file\n"
    "       mcv --help | --version\n";

bool slurp(const std::string& path, std::string& data) {
  if (path == "-") {
    std::ostringstream s;
    s << std::cin.rdbuf();
    data = s.str();
    return !std::cin.bad();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  data = s.str();
  return !in.bad();
}

int build(const std::string& source_path, const std::string& out_path) {
  std::string source;
  if (!slurp(source_path, source)) {
    std::fprintf(stderr, "mcv: cannot read %s: %s\n", source_path.c_str(), std::strerror(errno));
    return 1;
  }
  std::vector<mcv::Message> messages;
  std::string error, image;
  const char* shown = source_path == "-" ? "<stdin>" : source_path.c_str();
  if (!mcv::parse_source(source, messages, error) || !mcv::build_image(messages, image, error)) {
    std::fprintf(stderr, "mcv: %s:%s\n", shown, error.c_str());
    return 1;
  }
  if (!mcv::write_atomically(out_path, image, error)) {
    std::fprintf(stderr, "mcv: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int list(const std::string& path) {
  std::string image, error;
  if (!slurp(path, image)) {
    std::fprintf(stderr, "mcv: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  std::vector<mcv::Listed> messages;
  if (!mcv::read_image(image, messages, error)) {
    std::fprintf(stderr, "mcv: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  int status = 0;
  std::printf("# %s: %zu message%s\n", path.c_str(), messages.size(), messages.size() == 1 ? "" : "s");
  for (size_t i = 0; i < messages.size(); ++i) {
    if (!messages[i].problem.empty()) {
      std::printf("# %zu: unreadable: %s\n", i, messages[i].problem.c_str());
      std::fprintf(stderr, "mcv: %s: message %zu: %s\n", path.c_str(), i, messages[i].problem.c_str());
      status = 1;
      continue;
    }
    std::fputs(mcv::source_form(static_cast<int>(i), messages[i].text).c_str(), stdout);
  }
  return std::fflush(stdout) == 0 ? status : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
    std::fputs(kUsage, stdout);
    std::fputs("The source format is in mcv-source(5); see mcv(1).\n", stdout);
    return 0;
  }
  if (argc == 2 && !std::strcmp(argv[1], "--version")) {
    std::printf("mcv (The Velto BBS utilities) %s\n", VELTO_VERSION);
    return 0;
  }
  if (argc == 4 && !std::strcmp(argv[1], "build")) return build(argv[2], argv[3]);
  if (argc == 3 && !std::strcmp(argv[1], "list")) return list(argv[2]);
  std::fputs(kUsage, stderr);
  return 2;
}
