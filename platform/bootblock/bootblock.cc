// SPDX-License-Identifier: MIT
#include <bootblock.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/unique_fd.h"
#include "locations.h"

#define BB_EXPORT __attribute__((visibility("default")))

namespace bootblock {
namespace {

// The file holds a handful of short lines; the limit keeps a wrong path (a device file,
// say) from growing the buffer without end.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

using Fd = res::UniqueFd;

// Bytes in memory from malloc(), released with the object.
class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  ~Buffer() { std::free(data_); }
  char *data() const { return data_; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // Appends n bytes; false, changing nothing, when there is no memory for them.
  bool append(const char *bytes, std::size_t n) {
    if (!reserve(size_ + n)) return false;
    std::memcpy(data_ + size_, bytes, n);
    size_ += n;
    return true;
  }
  // The bytes of text and a NUL after them; false when there is no memory for them.
  bool assign_string(const char *text, std::size_t n) {
    if (!reserve(n + 1)) return false;
    std::memcpy(data_, text, n);
    data_[n] = '\0';
    size_ = n;
    return true;
  }

 private:
  bool reserve(std::size_t size) {
    if (size <= capacity_) return true;
    const std::size_t capacity = std::max(size, 2 * capacity_);
    void *grown = std::realloc(data_, capacity);
    if (grown == nullptr) return false;
    data_ = static_cast<char *>(grown);
    capacity_ = capacity;
    return true;
  }

  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

const char *values_file() {
  const char *path = std::getenv(STANDIN_BOOTBLOCK_VARIABLE);
  return path != nullptr && *path != '\0' ? path : STANDIN_BOOTBLOCK_DEFAULT;
}

// 0 with the file's first kMaxFileSize bytes in text, else an errno value (ENOMEM when
// memory ran out). Only a regular file is read: the open does not block (a FIFO would wait
// for a writer forever), and anything else (FIFO, device, directory, socket) is ENOENT, as if
// there were no file.
int read_file(const char *path, Buffer *text) {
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
    if (!text->append(chunk, std::min(static_cast<std::size_t>(n), kMaxFileSize - text->size()))) {
      return ENOMEM;
    }
  }
  return 0;
}

// Bytes of a text that are not its own: a part of a Buffer.
struct Span {
  const char *data;
  std::size_t size;
};

// The value of key in text, or false. A line ends with a line feed, with CR LF, or (the
// last one) at the end of the file, where a CR also ends it: a file written with CR LF line
// endings must not give every value a trailing carriage return.
bool find_value(Span text, const char *key, Span *value) {
  const std::size_t key_size = std::strlen(key);
  const char *at = text.data;
  const char *const end = text.data + text.size;
  while (at < end) {
    const auto *newline = static_cast<const char *>(std::memchr(at, '\n', end - at));
    const char *line_end = newline != nullptr ? newline : end;
    if (line_end > at && line_end[-1] == '\r') --line_end;
    const auto *eq = static_cast<const char *>(std::memchr(at, '=', line_end - at));
    if (eq != nullptr && static_cast<std::size_t>(eq - at) == key_size &&
        std::memcmp(at, key, key_size) == 0) {
      *value = {eq + 1, static_cast<std::size_t>(line_end - (eq + 1))};
      return true;
    }
    if (newline == nullptr) break;
    at = newline + 1;
  }
  return false;
}

// The result of the thread's last call, valid until its next one.
thread_local Buffer t_value;

const char *get(const char *key) {
  Buffer text;
  if (const int e = read_file(values_file(), &text)) {
    errno = e;
    return nullptr;
  }
  // An editor may save the file with a UTF-8 byte-order mark; it is no part of the first key.
  constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  const std::size_t mark =
      text.size() >= 3 && std::memcmp(text.data(), kByteOrderMark, 3) == 0 ? 3 : 0;
  Span value{nullptr, 0};
  if (!find_value({text.data() + mark, text.size() - mark}, key, &value)) {
    errno = ENOENT;
    return nullptr;
  }
  if (!t_value.assign_string(value.data, value.size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return t_value.data();
}

}  // namespace
}  // namespace bootblock

extern "C" BB_EXPORT const char *bootblock_get(const char *key) {
  if (key == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  return bootblock::get(key);
}
