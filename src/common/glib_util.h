// RAII holders for the GLib objects the library uses.
#pragma once

#include <glib.h>

#include <memory>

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

// Loads a key file like g_key_file_load_from_file() with no flags, but reads the file at
// once where that reads it in 4 KiB pieces: every process loads its configuration at its
// first query, usually all at the same time at boot.
bool load_key_file(GKeyFile *key_file, const char *path, GError **error);

}  // namespace res
