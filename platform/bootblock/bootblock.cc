#include <bootblock.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define BB_EXPORT __attribute__((visibility("default")))

namespace bootblock {
namespace {

constexpr const char *kDefaultFile = "/etc/bootblock.conf";
// The file holds a handful of short lines; the limit keeps a wrong path (a device file,
// say) from growing the buffer without end.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

const char *values_file() {
  const char *path = std::getenv("BOOTBLOCK_FILE");
  return path != nullptr && *path != '\0' ? path : kDefaultFile;
}

// 0 with the file's first kMaxFileSize bytes in text, else an errno value. Only a regular
// file is read: the open does not block (a FIFO would wait for a writer forever), and
// anything else (FIFO, device, directory, socket) is ENOENT, as if there were no file.
int read_file(const char *path, std::string *text) {
  int raw;
  do {
    raw = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (raw < 0 && errno == EINTR);
  const Fd fd(raw);
  if (fd.get() < 0) return errno;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return ENOENT;
  text->clear();
  char chunk[4096];
  while (text->size() < kMaxFileSize) {
    const ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text->append(chunk, std::min(static_cast<std::size_t>(n), kMaxFileSize - text->size()));
  }
  return 0;
}

// The value of key in text, or false. A line ends with a line feed, with CR LF, or (the
// last one) at the end of the file, where a CR also ends it: a file written with CR LF line
// endings must not give every value a trailing carriage return.
bool find_value(std::string_view text, std::string_view key, std::string_view *value) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos && line.substr(0, eq) == key) {
      *value = line.substr(eq + 1);
      return true;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

thread_local std::string t_value;

const char *get(const char *key) {
  std::string text;
  if (const int e = read_file(values_file(), &text)) {
    errno = e;
    return nullptr;
  }
  std::string_view value;
  if (!find_value(text, key, &value)) {
    errno = ENOENT;
    return nullptr;
  }
  t_value.assign(value);
  return t_value.c_str();
}

}  // namespace
}  // namespace bootblock

extern "C" BB_EXPORT const char *bootblock_get(const char *key) {
  if (key == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  try {
    return bootblock::get(key);
  } catch (const std::bad_alloc &) {
    errno = ENOMEM;
  } catch (...) {
    errno = EIO;
  }
  return nullptr;
}
