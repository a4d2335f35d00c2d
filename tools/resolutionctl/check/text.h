// SPDX-License-Identifier: MIT
// Reading and locating for the linter: files read with a size cap, the lines of key-file
// groups and keys, and the diagnosis of resolution names against the catalogue.
#pragma once

#include <glib.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "check/check.h"
#include "account/holders.h"
#include "text_util.h"

namespace ctl {

struct StrvDeleter {
  void operator()(gchar **strv) const noexcept { g_strfreev(strv); }
};
using Strv = std::unique_ptr<gchar *, StrvDeleter>;

// Key files larger than this are not checked (the device never holds such a file).
constexpr size_t kKeyFileCap = 16u << 20;


// Where groups and keys of a key file are, by scanning its text as GKeyFile does: leading
// blanks skipped, '#' comments, "[group]" headers, "key=value" lines.
class KeyFileLines {
 public:
  void scan(const std::string &text);
  // Line of the group's first header; 0 when there is none.
  int group(const std::string &group) const;
  // Line of the key's last occurrence in the group (the one GKeyFile keeps); the group's line
  // when the key is not found.
  int key(const std::string &group, const std::string &key) const;
  // A key given again in its group (also in a repeated group header): GKeyFile keeps the
  // last one and silently drops the earlier.
  struct Repeat {
    std::string group, key;
    int earlier_line, line;
  };
  const std::vector<Repeat> &repeats() const { return repeats_; }
  // The line whose text (blanks around it removed) is `text`; 0 when none is.
  int line_of(const std::string &text) const;
  // The first line that is neither blank nor a comment; 0 when there is none.
  int first_content_line() const;

 private:
  std::map<std::string, int> groups_;
  std::map<std::pair<std::string, std::string>, int> keys_;
  std::vector<Repeat> repeats_;
  std::vector<std::string> lines_;  // trimmed
};

// A key file loaded for checking, with its line index.
struct LoadedKeyFile {
  res::KeyFile key_file = res::make_key_file();
  KeyFileLines lines;
};

enum class LoadResult { kLoaded, kMissing, kFailed };
// Loads path into *out. kMissing: the file does not exist. kFailed: a finding of
// `failure_severity` (code "unreadable") has been added, ending with `consequence`.
LoadResult load_key_file(Findings &findings, const char *path, const char *file,
                         Severity failure_severity, const char *consequence,
                         LoadedKeyFile *out);

// Text from a file for a message: unprintable bytes escaped, cut after 60 characters.
std::string quoted(const std::string &text);

// The catalogue selection name closest to `name` by edit distance ignoring case, or the
// selection name of a row whose entry name or alias `name` is, or for a video-standard name
// ("720p") the 16:9 row of that height; empty when name is too long to compare sensibly.
std::string closest_selection_name(const std::string &name);
// " (did you mean '...'?)" or "".
std::string suggestion(const std::string &name);


// Checks each comma-separated name of one capture-mode item against the catalogue: names
// that match no row (code "unknown-name"), names that would match without the blanks beside
// them ("blank-name"), empty names from doubled or trailing commas ("empty-name"), a name
// given twice ("repeated-name") and names that select a symbolic row without an aspect class
// ("symbolic-name"). The first `skip` names are left out (already checked by the caller).
// `where` names the key for the message, e.g. "Resolutions of [ResolutionSet1]".
void check_names(Findings &findings, const char *file, int line, const std::string &where,
                 const char *item, int skip = 0);

// "[group]", the name as printable() writes it (it may come from the file).
std::string bracket(const std::string &group);

// Whether `key` is almost `wanted`: the same but for letter case, or a few edits away.
bool almost(const char *key, const char *wanted);

// A key that cannot be read: missing (reported as "misspelled-key" at a key of the group that
// is almost it and none of `known`), or a value that is not of `kind` ("an integer").
void report_unreadable_key(Findings &findings, const KeyFileLines &lines, const char *file,
                           GKeyFile *key_file, const std::string &group, const char *key,
                           const char *kind, Severity severity, const std::string &consequence,
                           const char *const *known = nullptr, size_t known_count = 0);

// The text with blanks and tabs removed at both ends.
std::string trimmed(const std::string &text);

// The pieces of text between separators, as the library splits configuration values (its
// exported string_split()): "a,,b" gives "a", "" and "b".
std::vector<std::string> split_at(const std::string &text, char separator);

}  // namespace ctl
