// SPDX-License-Identifier: MIT
// RAII holders for the GLib objects the library uses.
#pragma once

#include <glib.h>

#include <memory>

#include "common/alloc.h"

namespace res {

struct KeyFileDeleter {
  void operator()(GKeyFile *k) const noexcept { g_key_file_free(k); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;
inline KeyFile make_key_file() { return KeyFile(g_key_file_new()); }

struct GFreeDeleter {
  void operator()(void *p) const noexcept { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

struct GStringDeleter {
  void operator()(GString *s) const noexcept { g_string_free(s, TRUE); }
};
using GStringPtr = std::unique_ptr<GString, GStringDeleter>;

// A GError slot: pass out() where GLib wants a GError **; cleared on destruction.
class Error {
 public:
  Error() = default;
  Error(const Error &) = delete;
  Error &operator=(const Error &) = delete;
  ~Error() { g_clear_error(&error_); }

  GError **out() noexcept { return &error_; }
  explicit operator bool() const noexcept { return error_ != nullptr; }
  const char *message() const noexcept { return error_ ? error_->message : ""; }
  void clear() noexcept { g_clear_error(&error_); }

 private:
  GError *error_ = nullptr;
};

}  // namespace res

namespace res {

// Loads a key file like g_key_file_load_from_file() with no flags, and fails with the same
// error domains, codes and texts: g_strerror() of the failing call for open, fstat and read
// errors, "Not a regular file" for anything but a regular file, GLib's parse errors for the
// contents (also when a read fails after lines with a fault: GLib parses each piece as it
// arrives and reports that fault). It differs where GLib's loader is unsafe or slow on a
// device:
//  - the file is opened without blocking, so a FIFO in place of a configuration file fails
//    ("Not a regular file") instead of hanging the first query of every process;
//  - the file is read at once where GLib reads it in 4 KiB pieces (every process loads its
//    configuration at its first query, usually all at the same time at boot);
//  - at most the size the file had when it was opened is read, so a file that keeps growing
//    cannot make the allocation grow with it (a file that reports no size, as /proc's do,
//    loads as empty).
bool load_key_file(GKeyFile *key_file, const char *path, GError **error);

// What a load hands the file's text to, in place of a GKeyFile: the same opening and reading,
// then parse() of the whole text (NUL-terminated after `length` bytes; the receiver may keep
// it). A read that fails after some lines parses those lines into glib_key_file() first, as
// GLib's loader would, so that its fault is what the error reports. (Two functions, not
// virtual ones: the core is built without RTTI, and its callers may be built with it.)
struct KeyFileSink {
  void *self;
  bool (*parse)(void *self, CString text, size_t length, GError **error);
  GKeyFile *(*glib_key_file)(void *self);
};
bool load_key_file(const KeyFileSink &sink, const char *path, GError **error);

// g_key_file_get_string(), with the same result, errors and texts, at a fraction of its cost
// for the common value. GLib unescapes every value byte by byte (about half of what loading a
// large resolution.conf costs), yet a valid UTF-8 value without a backslash is its own
// unescaped form: such a value is taken as it stands, and any other (escapes, invalid UTF-8)
// goes through g_key_file_get_string() itself.
char *read_string(GKeyFile *key_file, const char *group, const char *key, GError **error);

}  // namespace res
