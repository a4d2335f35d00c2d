// SPDX-License-Identifier: MIT
#include "common/glib_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/alloc.h"
#include "common/paths.h"
#include "base/unique_fd.h"

namespace res {
namespace {

// A failed system call, reported as GLib's key-file loader reports it.
bool file_error(GError **error, int error_number) {
  g_set_error_literal(error, G_FILE_ERROR, g_file_error_from_errno(error_number),
                      g_strerror(error_number));
  return false;
}

// A read that failed after `length` bytes. GLib's loader parses every piece as it arrives, so
// a fault in the complete lines before the failing read is what it reports, not the read.
bool read_error(const KeyFileSink &sink, const char *data, size_t length, GError **error,
                int error_number) {
  GKeyFile *key_file = sink.glib_key_file(sink.self);
  // A line is parsed once its line feed has arrived; the last, unfinished one never is.
  const void *last_line_feed = length > 0 ? memrchr(data, '\n', length) : nullptr;
  if (last_line_feed != nullptr) {
    const gsize lines = static_cast<gsize>(static_cast<const char *>(last_line_feed) - data) + 1;
    if (!g_key_file_load_from_data(key_file, data, lines, G_KEY_FILE_NONE, error)) return false;
  }
  return file_error(error, error_number);
}

// Whether a value is its own unescaped form: no backslash, and valid UTF-8. Nearly every
// value is plain ASCII, which one branch-free pass over its bytes tells (the compiler makes
// it a vector loop: GLib's validation goes byte by byte); only a value with other bytes is
// validated by GLib.
bool is_plain_value(const char *value) {
  const size_t length = std::strlen(value);
  unsigned char unusual = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    unusual |= static_cast<unsigned char>((c & 0x80u) | (c == '\\' ? 1u : 0u));
  }
  if (unusual == 0) return true;
  if (unusual & 1u) return false;
  return g_utf8_validate(value, static_cast<gssize>(length), nullptr) != FALSE;
}

// A GKeyFile as the end of a load: GLib parses every text.
bool glib_parse(void *key_file, CString text, size_t length, GError **error) {
  return g_key_file_load_from_data(static_cast<GKeyFile *>(key_file), text.get(), length,
                                   G_KEY_FILE_NONE, error) != FALSE;
}
GKeyFile *glib_itself(void *key_file) { return static_cast<GKeyFile *>(key_file); }

}  // namespace

bool load_key_file(GKeyFile *key_file, const char *path, GError **error) {
  return load_key_file(KeyFileSink{key_file, &glib_parse, &glib_itself}, path, error);
}

bool load_key_file(const KeyFileSink &sink, const char *path, GError **error) {
  UniqueFd fd(open_config(path, O_RDONLY | O_NONBLOCK));
  if (fd.get() < 0) return file_error(error, errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return file_error(error, errno);
  if (!S_ISREG(st.st_mode)) {
    // GLib's text and code for it (translated like GLib's own).
    g_set_error_literal(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_PARSE,
                        g_dgettext("glib20", "Not a regular file"));
    return false;
  }

  // The size at open bounds the read. One byte more is asked for, so that a read that fails
  // past the end (or a file with no size, such as /proc's) reports its error as GLib does;
  // bytes that the file gained since it was opened are not used.
  const size_t size = static_cast<size_t>(st.st_size);
  CString data(static_cast<char *>(checked_alloc(size + 1)));
  size_t length = 0;
  while (length <= size) {
    const ssize_t n = read(fd.get(), data.get() + length, size + 1 - length);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return read_error(sink, data.get(), length, error, errno);
    }
    length += static_cast<size_t>(n);
  }
  if (length > size) length = size;
  data.get()[length] = '\0';
  return sink.parse(sink.self, std::move(data), length, error);
}

char *read_string(GKeyFile *key_file, const char *group, const char *key, GError **error) {
  char *value = g_key_file_get_value(key_file, group, key, error);
  if (value == nullptr) return nullptr;
  if (is_plain_value(value)) return value;
  g_free(value);
  return g_key_file_get_string(key_file, group, key, error);
}

}  // namespace res
