// SPDX-License-Identifier: MIT
#include "common/config_file.h"

#include <cstring>
#include <utility>

namespace res {
namespace {

// Letters, digits, '-', '_' and '.': what the plain reader takes in group names and keys.
bool is_name_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

bool all_name_bytes(const char *from, const char *to) {
  if (from == to) return false;
  for (; from != to; ++from)
    if (!is_name_byte(static_cast<unsigned char>(*from))) return false;
  return true;
}

// Whether every byte of [from, to) is printable ASCII. One branch-free pass the compiler makes
// a vector loop; it reads each byte of a line once, beside memchr()'s search for its end.
bool all_printable(const char *from, const char *to) {
  unsigned char unusual = 0;
  for (; from != to; ++from)
    unusual |= static_cast<unsigned char>(static_cast<unsigned char>(*from - 0x20) > 0x5eu);
  return unusual == 0;
}

// A value that GLib gives as it stands: no backslash (escapes), no blank at its start (GLib
// drops those). One at its end GLib keeps, but plain texts need none, so it goes to GLib too.
bool is_plain_value(const char *from, const char *to) {
  if (from == to) return true;
  if (*from == ' ' || to[-1] == ' ') return false;
  return std::memchr(from, '\\', static_cast<size_t>(to - from)) == nullptr;
}

// A value that g_key_file_get_integer() reads as the number it writes: an optional '-' and
// up to nine digits, so that it fits an int.
bool plain_integer(const char *text, size_t length, int *value) {
  size_t i = length > 0 && text[0] == '-' ? 1 : 0;
  if (length == i || length - i > 9) return false;
  int magnitude = 0;
  for (; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
  }
  *value = text[0] == '-' ? -magnitude : magnitude;
  return true;
}

bool parse_into(void *file, CString text, size_t length, GError **error) {
  return static_cast<ConfigFile *>(file)->parse(std::move(text), length, error);
}
GKeyFile *glib_of(void *file) { return static_cast<ConfigFile *>(file)->glib_key_file(); }

}  // namespace

bool ConfigFile::load(const char *path, GError **error) {
  return load_key_file(KeyFileSink{this, &parse_into, &glib_of}, path, error);
}

bool ConfigFile::load_text(const char *text, size_t length, GError **error) {
  return parse(CString(checked_strndup(text, length)), length, error);
}

bool ConfigFile::parse(CString text, size_t length, GError **error) {
  text_ = std::move(text);
  length_ = length;
  groups_.clear();
  pairs_.clear();
  glib_.reset();
  plain_ = length_ < UINT32_MAX && read_plain();
  if (plain_) return true;
  vector<Group>().swap(groups_);
  vector<Pair>().swap(pairs_);
  const bool loaded = g_key_file_load_from_data(glib_key_file(), text_.get(), length_,
                                                G_KEY_FILE_NONE, error) != FALSE;
  text_.reset();
  return loaded;
}

// Reads the lines of a plain text; false at the first thing that is not plain.
bool ConfigFile::read_plain() {
  const char *const text = text_.get();
  const char *const end = text + length_;
  const auto span = [text](const char *from, const char *to) {
    return Span{static_cast<uint32_t>(from - text), static_cast<uint32_t>(to - from)};
  };
  for (const char *line = text; line < end;) {
    const char *line_end = static_cast<const char *>(std::memchr(line, '\n', end - line));
    if (line_end == nullptr) line_end = end;
    if (!all_printable(line, line_end)) return false;
    if (line == line_end || *line == '#') {
      // A comment or a blank line.
    } else if (*line == '[') {
      if (line_end[-1] != ']' || !all_name_bytes(line + 1, line_end - 1)) return false;
      const Span name = span(line + 1, line_end - 1);
      for (const Group &g : groups_)
        if (g.name.length == name.length &&
            std::memcmp(text + g.name.at, text + name.at, name.length) == 0)
          return false;
      groups_.push_back({name, static_cast<uint32_t>(pairs_.size()), 0});
    } else {
      const char *equals_sign = line;
      while (equals_sign < line_end && is_name_byte(static_cast<unsigned char>(*equals_sign)))
        ++equals_sign;
      if (groups_.empty() || equals_sign == line || equals_sign == line_end ||
          *equals_sign != '=' || !is_plain_value(equals_sign + 1, line_end))
        return false;
      const Span key = span(line, equals_sign);
      if (key.length == 8 && std::memcmp(line, "Encoding", 8) == 0) return false;
      Group &group = groups_.back();
      for (uint32_t i = group.first; i < group.first + group.count; ++i)
        if (pairs_[i].key.length == key.length &&
            std::memcmp(text + pairs_[i].key.at, line, key.length) == 0)
          return false;
      pairs_.push_back({key, span(equals_sign + 1, line_end)});
      ++group.count;
    }
    line = line_end + 1;
  }
  return !groups_.empty();
}

GKeyFile *ConfigFile::glib_key_file() {
  if (!glib_) {
    glib_ = make_key_file();
    // A plain text loads as it did, for GLib to answer what the plain reader cannot.
    if (plain_) g_key_file_load_from_data(glib_.get(), text_.get(), length_, G_KEY_FILE_NONE, nullptr);
  }
  return glib_.get();
}

bool ConfigFile::equals(Span span, const char *text) const {
  return std::strncmp(text_.get() + span.at, text, span.length) == 0 && text[span.length] == '\0';
}

const ConfigFile::Group *ConfigFile::find_group(const char *name) const {
  for (const Group &g : groups_)
    if (equals(g.name, name)) return &g;
  return nullptr;
}

const ConfigFile::Pair *ConfigFile::find(const char *group, const char *key) const {
  const Group *g = find_group(group);
  if (g == nullptr) return nullptr;
  for (uint32_t i = g->first; i < g->first + g->count; ++i)
    if (equals(pairs_[i].key, key)) return &pairs_[i];
  return nullptr;
}

char *ConfigFile::string(const char *group, const char *key, GError **error) {
  if (!plain_) return read_string(glib_key_file(), group, key, error);
  const Pair *pair = find(group, key);
  if (pair != nullptr) return g_strndup(text_.get() + pair->value.at, pair->value.length);
  // GLib's error for the missing group or key.
  return error != nullptr ? g_key_file_get_string(glib_key_file(), group, key, error) : nullptr;
}

int ConfigFile::integer(const char *group, const char *key, GError **error) {
  if (plain_) {
    const Pair *pair = find(group, key);
    int value = 0;
    if (pair != nullptr && plain_integer(text_.get() + pair->value.at, pair->value.length, &value))
      return value;
  }
  return g_key_file_get_integer(glib_key_file(), group, key, error);
}

bool ConfigFile::boolean(const char *group, const char *key, GError **error) {
  if (plain_) {
    const Pair *pair = find(group, key);
    if (pair != nullptr) {
      if (equals(pair->value, "true") || equals(pair->value, "1")) return true;
      if (equals(pair->value, "false") || equals(pair->value, "0")) return false;
    }
  }
  return g_key_file_get_boolean(glib_key_file(), group, key, error) != FALSE;
}

bool ConfigFile::has_key(const char *group, const char *key) {
  if (plain_) return find(group, key) != nullptr;
  return g_key_file_has_key(glib_key_file(), group, key, nullptr) != FALSE;
}

bool ConfigFile::has_group(const char *group) {
  if (plain_) return find_group(group) != nullptr;
  return g_key_file_has_group(glib_key_file(), group) != FALSE;
}

}  // namespace res
