// SPDX-License-Identifier: MIT
// A configuration file loaded as a GLib key file, read with GLib's own values at a fraction
// of GLib's cost.
//
// Nearly every configuration a device carries is plain: groups, Key=Value lines with nothing
// around the '=', printable ASCII without a backslash, comments and blank lines. On such a
// text GLib's parse is most of what initialization costs (and its first use of key files most
// of the heap that initialization adds), yet every value GLib would give is the text after
// the '=' as it stands. The plain reader records where the groups, keys and values of such a
// text are and answers from the text itself. Anything else hands the whole text to GLib
// unchanged, so that every other semantic and every message stays GLib's:
//  - a byte other than printable ASCII or a line feed (tabs, carriage returns, NUL, UTF-8);
//  - a line that starts with a blank, or a key line before the first group;
//  - a group line that is not '[' name ']', a name or key of other characters than letters,
//    digits, '-', '_' and '.', a key named "Encoding" (GLib checks its value);
//  - a value with a backslash, or that starts or ends with a blank;
//  - a group or a key given twice, or a text without a group.
// Where a plain text cannot answer (a missing key asked for with an error, a value that is
// not a plain number or boolean), GLib loads the same text and answers, so its error and
// value are what the caller gets.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/alloc.h"
#include "common/glib_util.h"

namespace res {

class ConfigFile {
 public:
  ConfigFile() = default;
  ConfigFile(const ConfigFile &) = delete;
  ConfigFile &operator=(const ConfigFile &) = delete;
  ~ConfigFile() = default;

  // load_key_file() of the path into this file (its errors are GLib's).
  bool load(const char *path, GError **error);
  // The text as loaded; for a file that parse() read from memory. False with GLib's error.
  bool load_text(const char *text, size_t length, GError **error);

  // read_string() (g_key_file_get_string()'s value and errors; release it with g_free()).
  char *string(const char *group, const char *key, GError **error);
  // g_key_file_get_integer() and g_key_file_get_boolean(): value and errors.
  int integer(const char *group, const char *key, GError **error);
  bool boolean(const char *group, const char *key, GError **error);
  // g_key_file_has_key() (without an error) and g_key_file_has_group().
  bool has_key(const char *group, const char *key);
  bool has_group(const char *group);

  // What the plain reader holds, for checks against GLib: whether it holds the text (false:
  // GLib's key file does), and then its groups in file order, each one's keys in file order
  // and their values as the text has them.
  bool plain() const noexcept { return plain_; }
  size_t group_count() const noexcept { return groups_.size(); }
  std::string_view group_name(size_t group) const { return view(groups_[group].name); }
  size_t key_count(size_t group) const { return groups_[group].count; }
  std::string_view key(size_t group, size_t index) const {
    return view(pairs_[groups_[group].first + index].key);
  }
  std::string_view value(size_t group, size_t index) const {
    return view(pairs_[groups_[group].first + index].value);
  }

  // The end of a load (KeyFileSink): the whole text, kept when it is plain.
  bool parse(CString text, size_t length, GError **error);
  // GLib's key file of the text, made on first use.
  GKeyFile *glib_key_file();

 private:
  struct Span {
    uint32_t at, length;
  };
  struct Pair {
    Span key, value;
  };
  struct Group {
    Span name;
    uint32_t first, count;  // its pairs in pairs_
  };

  std::string_view view(Span span) const { return {text_.get() + span.at, span.length}; }
  bool read_plain();
  bool equals(Span span, const char *text) const;
  const Group *find_group(const char *name) const;
  const Pair *find(const char *group, const char *key) const;

  CString text_;
  size_t length_ = 0;
  vector<Group> groups_;
  vector<Pair> pairs_;
  bool plain_ = false;
  // GLib's key file: the whole text when it is not plain; for a plain text made only when an
  // answer needs GLib (an error's message).
  KeyFile glib_;
};

}  // namespace res
