// The .mcv file image: build_image lays out numbered texts as the readers of
// the core library expect them (a 16-bit count N, N 32-bit positions, the texts
// with their NUL terminators, all little-endian); read_image takes an image
// apart with the readers' own rules; write_atomically puts an image on disk
// through a temporary file and a rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/mcv/mcv.h"

namespace mcv {
namespace {

// Converts between numbered texts and a table of byte offsets counted from the start of the image.
// Message i lies between offsets i and i + 1, so N table entries describe N - 1 messages.
// build_image fills a table and a text area side by side and joins them behind the count;
// read_image checks count and table first, then judges the messages one by one, so a bad message
// does not hide the others. write_atomically treats its data as plain bytes and knows nothing of
// the layout.
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
// The caller must make sure that at + 3 lies inside the string. The cast to unsigned char keeps
// bytes from 80h up from sign-extending into the higher ones.
uint32_t get32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}

}  // namespace

bool build_image(const std::vector<Message>& messages, std::string& image, std::string& error) {
  if (static_cast<int>(messages.size()) > kMaxMessages) {
    error = "more than " + std::to_string(kMaxMessages) + " messages";
    return false;
  }
  const uint32_t entries = static_cast<uint32_t>(messages.size()) + 1;
  std::string texts;
  std::string table;
  // Texts start right behind the count and the table. For "Hi" and an empty text, entries is 3,
  // the positions are 14, 17 and 18, and the image is 18 bytes long.
  uint32_t position = 2 + 4 * entries;
  for (size_t i = 0; i < messages.size(); ++i) {
    const std::string& text = messages[i].text;
    if (text.size() + 1 > 0xffff) {
      error = std::to_string(messages[i].line) + ": message " + std::to_string(i) + " is " +
              std::to_string(text.size()) + " bytes long; a message holds at most 65534";
      return false;
    }
    put32(table, position);
    texts += text;
    texts += '\0';
    position += static_cast<uint32_t>(text.size()) + 1;
  }
  // The extra entry is the end of the last text, which has no following message to mark it.
  put32(table, position);
  image.clear();
  put16(image, static_cast<uint16_t>(entries));
  image += table;
  image += texts;
  return true;
}

bool write_atomically(const std::string& path, const std::string& data, std::string& error) {
  // The temporary file sits in the target's directory because rename cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
    return false;
  }
  // The error text is built before close and unlink, which may change errno.
  auto fail = [&](const char* what) {
    error = std::string(what) + " " + temp + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  };
  // The mask can be read only by setting it, so it is put back at once. mkstemp creates the file
  // for its owner alone; a mask of 022 gives it mode 0644 here.
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) return fail("cannot set the mode of");
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail("cannot flush");
  // This does not go through fail, which would close the descriptor a second time.
  if (close(fd) != 0) {
    error = "cannot close " + temp + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool read_image(const std::string& image, std::vector<Listed>& messages, std::string& error) {
  messages.clear();
  if (image.size() < 2) {
    error = "too short to hold the count";
    return false;
  }
  // The count is signed, so a stored value from 8000h up turns negative and is refused below.
  const int16_t entries =
      static_cast<int16_t>(static_cast<unsigned char>(image[0]) | (static_cast<unsigned char>(image[1]) << 8));
  if (entries < 1 || entries > kMaxMessages + 1) {
    error = "count " + std::to_string(entries) + " is outside 1 to " + std::to_string(kMaxMessages + 1);
    return false;
  }
  if (image.size() < 2 + 4 * static_cast<size_t>(entries)) {
    error = "the position table of " + std::to_string(entries) + " entries runs past the end of the file";
    return false;
  }
  for (int i = 0; i + 1 < entries; ++i) {
    const uint32_t begin = get32(image, 2 + 4 * i);
    const uint32_t end = get32(image, 2 + 4 * (i + 1));
    Listed m;
    // The readers take the length from the low 16 bits of the two positions.
    const uint16_t length = static_cast<uint16_t>((end & 0xffff) - (begin & 0xffff));
    // This test comes first because the 16-bit subtraction wraps: begin 20 and end 14 would give a
    // length of 65530.
    if (end < begin) {
      m.problem = "its end lies before its start";
    } else if (length == 0) {
      m.problem = "it has zero length";
    } else if (begin > image.size() || image.size() - begin < length) {
      m.problem = "it runs past the end of the file";
    } else {
      std::string bytes = image.substr(begin, length);
      size_t nul = bytes.find('\0');
      if (nul == std::string::npos) {
        m.problem = "it has no NUL terminator";
        m.text = bytes;
      } else {
        m.text = bytes.substr(0, nul);
      }
    }
    // Unreadable messages are added too, so that an index in the list stays the message number.
    messages.push_back(std::move(m));
  }
  return true;
}

}  // namespace mcv
