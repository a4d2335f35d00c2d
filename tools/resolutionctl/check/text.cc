// SPDX-License-Identifier: MIT
#include "check/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <resolution.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "base/unique_fd.h"
#include "account/core_view.h"
#include "output.h"

namespace ctl {
namespace {

// Position of the file in the report order used by sorted(). A file outside the list gets 4 and so
// comes after the four known ones.
int file_rank(const std::string &file) {
  const char *const order[] = {kResolutionConfFile, kLeFrameworkFile, kMaxResolutionFile,
                               kSetsConfFile};
  for (int i = 0; i < 4; ++i)
    if (file == order[i]) return i;
  return 4;
}

// A name longer than any catalogue name by this much gets no suggestion.
constexpr size_t kLongestComparedName = 64;

}  // namespace

// Compares text, not pointers, so a code built at run time matches too. keep() relies on this to
// reject codes missing from the list.
bool is_finding_code(const std::string &code) {
  for (const char *known : kFindingCodes)
    if (code == known) return true;
  return false;
}

const char *severity_name(Severity severity) {
  switch (severity) {
    case Severity::kInfo:
      return "info";
    case Severity::kWarning:
      return "warning";
    case Severity::kError:
      // An error leaves the switch and shares the final return, which also gives the function a
      // result for a value outside the enumeration.
      break;
  }
  return "error";
}

// Stores the finding first and appends the detail afterwards, so a costly detail such as a name
// suggestion is computed only for findings that are really kept. Duplicates are therefore
// recognised by the message without its detail.
void Findings::add(const char *file, int line, Severity severity, const char *code,
                   std::string message, std::string (*detail)(const std::string &),
                   const std::string &detail_of) {
  Finding finding{file, line, severity, code, std::move(message), std::nullopt, about_set_};
  if (!keep(finding) || !detail) return;
  // keep() returns true only right after appending, so back() is the finding just added.
  findings_.back().message += detail(detail_of);
}

void Findings::add(Finding finding) { keep(finding); }

namespace {

// FNV-1a over the parts that make a finding distinct, each ended by a NUL byte.
uint64_t identity(const Finding &f) {
  uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](const std::string &text) {
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Multiplying without an xor is the step for a zero byte. It marks where a part ends, so that
    // "ab" followed by "c" does not feed the same bytes as "a" followed by "bc".
    hash = hash * 1099511628211ull;
  };
  // The set a finding is about takes no part: two findings that differ in nothing else count as
  // one.
  for (const std::string &part : {f.file, std::to_string(f.line),
                                  std::to_string(static_cast<int>(f.severity)), f.code, f.message})
    mix(part);
  return hash;
}

}  // namespace

// Keeps a finding not seen before while its code has fewer than kKeptPerCode, else counts it.
bool Findings::keep(const Finding &finding) {
  // g_error ends the program, so a new code has to be listed in kFindingCodes before any check
  // reports it.
  if (!is_finding_code(finding.code))
    g_error("finding code %s is not listed in kFindingCodes", finding.code.c_str());
  // Remembered before the cap is tested: a finding that was omitted and then comes again is a
  // duplicate and does not raise the omitted count twice.
  if (!seen_.insert(identity(finding)).second) return false;
  size_t &kept = kept_[finding.code];
  // The cap is shared by all severities and files of a code, while the omitted ones are counted
  // apart for each severity.
  if (kept == kKeptPerCode) {
    ++omitted_[{finding.code, finding.severity}];
    return false;
  }
  ++kept;
  findings_.push_back(finding);
  return true;
}

void Findings::about_sets_by_line(const std::string &file,
                                  const std::vector<std::pair<int, int>> &groups) {
  for (Finding &f : findings_) {
    if (f.file != file || f.set != 0 || f.line <= 0) continue;
    for (const auto &[first_line, set] : groups)
      if (first_line <= f.line) f.set = set;
  }
}

std::vector<Omitted> Findings::omitted() const {
  std::vector<Omitted> result;
  for (const auto &[key, count] : omitted_) result.push_back({key.first, key.second, count});
  return result;
}

std::vector<Finding> Findings::sorted() const {
  std::vector<Finding> result = findings_;
  std::stable_sort(result.begin(), result.end(), [](const Finding &a, const Finding &b) {
    const int ra = file_rank(a.file), rb = file_rank(b.file);
    if (ra != rb) return ra < rb;
    return a.line < b.line;
  });
  return result;
}

void KeyFileLines::scan(const std::string &text) {
  groups_.clear();
  keys_.clear();
  repeats_.clear();
  lines_.clear();
  std::string current;
  int line = 0;
  // With <= the text after a final newline counts as one more, empty line, and an empty text has
  // one line. Setting start to end + 1 then passes the size and ends the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line;
    lines_.push_back(trimmed(text.substr(start, end - start)));
    size_t p = start;
    while (p < end && g_ascii_isspace(text[p])) ++p;
    if (p < end && text[p] == '[') {
      // The search runs backwards from the line's last character and may land in an earlier line,
      // which the test against p rules out. Since p < end, end - 1 cannot wrap around.
      const size_t close = text.rfind(']', end - 1);
      if (close != std::string::npos && close > p) {
        current = text.substr(p + 1, close - p - 1);
        groups_.emplace(current, line);
      }
    } else if (p < end && text[p] != '#') {
      const size_t equals = text.find('=', p);
      // find() does not stop at the line end, so an '=' of a later line has to be refused here.
      if (equals != std::string::npos && equals < end) {
        // Blanks before '=' are not part of the key: "width = 5" is stored as "width".
        size_t key_end = equals;
        while (key_end > p && g_ascii_isspace(text[key_end - 1])) --key_end;
        const std::pair<std::string, std::string> name = {current, text.substr(p, key_end - p)};
        const auto earlier = keys_.find(name);
        if (earlier != keys_.end()) repeats_.push_back({name.first, name.second, earlier->second, line});
        keys_[name] = line;
      }
    }
    start = end + 1;
  }
}

// Returns 0 when the group was not seen, which findings use for the file as a whole.
int KeyFileLines::group(const std::string &group) const {
  const auto it = groups_.find(group);
  return it == groups_.end() ? 0 : it->second;
}

// A key that is absent falls back to the line of its group, and to 0 if that is absent too, so a
// message about a missing key still points somewhere useful.
int KeyFileLines::key(const std::string &group, const std::string &key) const {
  const auto it = keys_.find({group, key});
  return it == keys_.end() ? this->group(group) : it->second;
}

// The stored lines are trimmed, so the wanted text must be as well. Among identical lines the
// first is returned; 0 means no match.
int KeyFileLines::line_of(const std::string &text) const {
  const std::string wanted = trimmed(text);
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i] == wanted) return static_cast<int>(i) + 1;
  return 0;
}

int KeyFileLines::first_content_line() const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (!lines_[i].empty() && lines_[i][0] != '#') return static_cast<int>(i) + 1;
  return 0;
}

namespace {

// The line that GKeyFile's parse error names: its messages quote the offending line, key or
// group ("Key file contains line “xyz” which is not ..."); one that does not start with a
// group means the first line with content.
int syntax_error_line(const KeyFileLines &lines, const std::string &message) {
  const std::string open = "\xe2\x80\x9c", close = "\xe2\x80\x9d";  // “ and ”
  const size_t from = message.find(open);
  // Passing npos on keeps the second search from running when there is no opening quote; "to" is
  // then npos and the quoted part is skipped.
  const size_t to = from == std::string::npos ? from : message.find(close, from + open.size());
  if (to != std::string::npos) {
    const std::string quoted_text = message.substr(from + open.size(), to - from - open.size());
    // The quoted text is tried as a whole line first, then as a group name, which the message
    // gives without its brackets. A result of 0 falls through to the next attempt.
    if (const int line = lines.line_of(quoted_text)) return line;
    if (const int line = lines.line_of("[" + quoted_text + "]")) return line;
  }
  if (message.find("does not start with a group") != std::string::npos)
    return lines.first_content_line();
  return 0;
}

}  // namespace

// Reads the file once, then scans and parses that same text, so the line numbers belong to what
// was parsed. A missing file is returned as kMissing without a finding, leaving its meaning to the
// caller; the other failures are reported with failure_severity and return kFailed. Only after
// kLoaded does out hold a usable key file.
LoadResult load_key_file(Findings &findings, const char *path, const char *file,
                         Severity failure_severity, const char *consequence,
                         LoadedKeyFile *out) {
  std::string text, error;
  bool complete = true;
  int error_code = 0;
  if (!read_capped(path, kKeyFileCap, &text, &complete, &error, &error_code)) {
    if (error_code == ENOENT) return LoadResult::kMissing;
    if (error_code == kNotRegular)
      findings.add(file, 0, failure_severity, "not-regular",
                   "is " + error + ", not a regular file, and was not read: " + consequence);
    else
      findings.add(file, 0, failure_severity, "unreadable",
                   "cannot be read (" + error + "): " + consequence);
    return LoadResult::kFailed;
  }
  // Text cut at the cap may stop in the middle of a line, so parsing it would report errors the
  // file does not have. The message states the size in words and has to agree with kKeyFileCap.
  if (!complete) {
    findings.add(file, 0, failure_severity, "unreadable",
                 "is larger than 16 MiB and was not checked");
    return LoadResult::kFailed;
  }
  // GLib's key-file parser takes a mark for part of the first line, which then is neither a
  // group nor a key: the library's load fails on a byte nobody sees.
  constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  if (text.compare(0, 3, kByteOrderMark) == 0) {
    findings.add(file, 1, failure_severity, "byte-order-mark",
                 std::string("the file begins with a UTF-8 byte-order mark, which key files "
                             "do not allow, so the library does not load it (") +
                     consequence + "): save it without the mark");
    return LoadResult::kFailed;
  }
  // Has to come before the parse: if that fails, syntax_error_line() finds the line number in this
  // scan.
  out->lines.scan(text);
  res::Error parse_error;
  if (!g_key_file_load_from_data(out->key_file.get(), text.data(), text.size(),
                                 G_KEY_FILE_NONE, parse_error.out())) {
    findings.add(file, syntax_error_line(out->lines, parse_error.message()), failure_severity,
                 "unreadable",
                 "is not a valid key file (" + utf8_or_printable(parse_error.message()) +
                     "): " + consequence);
    return LoadResult::kFailed;
  }
  // Repeats are legal for the parser, so they are warnings whatever failure_severity is, and are
  // reported only once the file has parsed.
  for (const KeyFileLines::Repeat &r : out->lines.repeats())
    findings.add(file, r.line, Severity::kWarning, "duplicate-key",
                 "key " + quoted(r.key) + " of [" + printable(r.group) +
                     "] is given again: this one counts, the one on line " +
                     std::to_string(r.earlier_line) + " is ignored");
  return LoadResult::kLoaded;
}

std::string quoted(const std::string &text) {
  std::string shown = printable(text);
  // The limit applies to the printable form: 60 characters stay whole, while 61 become 57 and
  // three dots, 60 again.
  if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
  return "'" + shown + "'";
}

// Looks for a name in three steps, from surest to vaguest: an exact alias or entry name, a
// video-standard height, then the smallest edit distance. The last step has no upper limit, so
// with a catalogue that has rows even an unlike name gets a suggestion.
std::string closest_selection_name(const std::string &name) {
  if (name.empty() || name.size() > kLongestComparedName) return "";
  // An entry name or alias ("4K") is not what the configuration selects rows by.
  for (const CatalogueRowView &def : core::catalogue()) {
    if ((def.alias && g_ascii_strcasecmp(def.alias, name.c_str()) == 0) ||
        g_ascii_strcasecmp(def.list_name, name.c_str()) == 0)
      return def.name;
  }
  // Video-standard names: "720p" and "1080i" mean the 16:9 size of that height.
  const size_t digits = name.find_first_not_of("0123456789");
  // Requires at least one digit and then exactly one letter: for "720p" digits is 3 and the size
  // 4. A name of digits alone gives npos, whose sum wraps to 0 and does not equal the size.
  if (digits > 0 && digits + 1 == name.size() && std::strchr("pPiI", name[digits])) {
    const unsigned long height = std::strtoul(name.c_str(), nullptr, 10);
    for (const CatalogueRowView &def : core::catalogue()) {
      const char *aspect = get_aspect_name(def.flags);
      // The first row of that height with a 16:9 aspect is taken. If there is none, the search
      // goes on by edit distance.
      if (def.height == height && aspect && std::strcmp(aspect, "16:9") == 0) return def.name;
    }
  }
  std::string best;
  size_t best_distance = 0;
  for (const CatalogueRowView &def : core::catalogue()) {
    const char *candidate = def.name;
    // The distance is at least the difference of the lengths: such a row cannot be closer.
    const size_t length = std::strlen(candidate);
    // An equal distance is skipped as well, because only a smaller one replaces the best. With a
    // best distance of 2, a name of 7 characters need not be compared with a candidate of 10. An
    // empty best means that best_distance is not set yet.
    if (!best.empty() && (length > name.size() ? length - name.size() : name.size() - length) >= best_distance)
      continue;
    const size_t distance = edit_distance(name, candidate);
    if (best.empty() || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

// Has the signature that Findings::add expects for its detail. The leading space lets the result
// be appended directly to a message, and "" leaves that message unchanged.
std::string suggestion(const std::string &name) {
  const std::string closest = closest_selection_name(name);
  return closest.empty() ? "" : " (did you mean '" + closest + "'?)";
}

std::string bracket(const std::string &group) { return "[" + printable(group) + "]"; }

// Whether `key` is almost `wanted`: the same but for letter case, or a few edits away.
bool almost(const char *key, const char *wanted) {
  // Letter case is tested apart, so a key that differs in case alone is accepted however many
  // letters that affects.
  return g_ascii_strcasecmp(key, wanted) == 0 || edit_distance(key, wanted) <= 3;
}

namespace {

// A key of the group that is almost `wanted` and none of `known`; "" when there is none.
std::string misspelling_of(GKeyFile *key_file, const std::string &group, const char *wanted,
                           const char *const *known, size_t known_count) {
  // The list is null when the group does not exist; the loop condition covers that, and the result
  // is "".
  Strv keys(g_key_file_get_keys(key_file, group.c_str(), nullptr, nullptr));
  for (gchar **key = keys.get(); key && *key; ++key) {
    bool is_known = false;
    // A key that is read in its own right may resemble the wanted one, and must not be taken for
    // its misspelling.
    for (size_t i = 0; i < known_count; ++i) is_known = is_known || std::strcmp(*key, known[i]) == 0;
    if (!is_known && almost(*key, wanted)) return *key;
  }
  return "";
}

}  // namespace

// A key that cannot be read: missing (or misspelled), or a value that is not of `kind`
// ("an integer").
void report_unreadable_key(Findings &findings, const KeyFileLines &lines, const char *file,
                           GKeyFile *key_file, const std::string &group, const char *key,
                           const char *kind, Severity severity, const std::string &consequence,
                           const char *const *known, size_t known_count) {
  // Call this only after reading the key has failed: the value is not tested again, so a key that
  // is present is reported as a bad value. A missing key is reported at the line of its likely
  // misspelling, or else at the line of its group.
  if (!g_key_file_has_key(key_file, group.c_str(), key, nullptr)) {
    const std::string near = misspelling_of(key_file, group, key, known, known_count);
    if (!near.empty())
      findings.add(file, lines.key(group, near), severity, "misspelled-key",
                   "key " + quoted(near) + " of " + bracket(group) + " is not read (did you mean " +
                       key + "? letter case counts), so the group lacks " + key + ": " +
                       consequence);
    else
      findings.add(file, lines.group(group), severity, "missing-key",
                   bracket(group) + " lacks the key " + key + ": " + consequence);
    return;
  }
  // The raw text is fetched because it needs no conversion to the kind that failed; null is shown
  // as an empty value.
  res::GChars raw(g_key_file_get_value(key_file, group.c_str(), key, nullptr));
  findings.add(file, lines.key(group, key), severity, "bad-value",
               std::string(key) + " of " + bracket(group) + " is " +
                   quoted(raw ? raw.get() : "") + ", which is not " + kind + ": " + consequence);
}

std::vector<std::string> split_at(const std::string &text, char separator) {
  // c_str() passes the text on only up to its first NUL byte.
  return core::split(text.c_str(), separator);
}

std::string trimmed(const std::string &text) {
  // Only blanks and tabs are removed; a carriage return stays. Once a first character is found, a
  // last one exists too, so the length below is at least 1.
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

namespace {

// Names that another separator joined ("1280x720|2592x1944", "1280x720 640x360"): every
// piece between characters that no selection name has is a catalogue name.
bool joined_by_other_separator(const std::string &name, char *separator) {
  std::string piece;
  int pieces = 0;
  *separator = '\0';
  // Runs one step past the end with a NUL as the character, which closes the last piece like a
  // separator would. In "1280x720 640x360" the blank closes the first piece and this step the
  // second.
  for (size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : '\0';
    if (c != '\0' && (g_ascii_isalnum(c) || c == '_' || c == '-')) {
      piece += c;
      continue;
    }
    // Keeps the first foreign character for the message, even if others follow. It may be set
    // although the function returns false.
    if (c != '\0' && *separator == '\0') *separator = c;
    if (piece.empty()) continue;
    if (!core::selected_row(piece)) return false;
    ++pieces;
    piece.clear();
  }
  // One piece is a single name with a stray character beside it, not a joined list.
  return pieces >= 2;
}

// The row of the same entry name that has an aspect class, for a symbolic row.
const CatalogueRowView *row_with_aspect(const CatalogueRowView &symbolic) {
  // Null when no row of that entry name has an aspect class; the caller then reports nothing.
  for (const CatalogueRowView &def : core::catalogue())
    if (get_aspect_name(def.flags) && std::strcmp(def.list_name, symbolic.list_name) == 0)
      return &def;
  return nullptr;
}

}  // namespace

// Checks the names of one ','-separated item and reports at most one problem for each. The order
// of the tests matters: a repeat is reported as such even if unknown, and the more specific
// explanations come before the plain "matches no catalogue resolution". The first skip names are
// not reported.
void check_names(Findings &findings, const char *file, int line, const std::string &where,
                 const char *item, int skip) {
  if (item[0] == '\0') return;  // an empty capture-mode item is syntax, not a name
  // The word for nothing is accepted unless the catalogue has a row of that name, in which case it
  // is checked like any other.
  if (std::strcmp(item, kNothing) == 0 && !core::selected_row(kNothing)) return;
  const std::vector<std::string> names = split_at(item, ',');
  std::set<std::string> seen;  // names so far, letter case ignored as the catalogue does
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = names[i];
    res::GChars folded(g_ascii_strdown(name.c_str(), -1));
    // Done before the skip, so a later name that repeats a skipped one is still noticed. Empty
    // names are left out, so two of them count as empty, not as repeated.
    const bool repeated = !name.empty() && !seen.insert(folded.get()).second;
    if (i < static_cast<size_t>(skip)) continue;
    if (name.empty()) {
      findings.add(file, line, Severity::kWarning, "empty-name",
                   where + " has an empty name (a doubled or trailing ',')");
      continue;
    }
    if (repeated) {
      findings.add(file, line, Severity::kWarning, "repeated-name",
                   quoted(name) + " is given twice in " + where + ": the second is ignored");
      continue;
    }
    if (const CatalogueRowView *row = core::selected_row(name)) {
      const CatalogueRowView &def = *row;
      // A row without an aspect class whose entries share their name with one that has a
      // class: the configured name most likely meant that one ("VGA" selects "vga").
      const CatalogueRowView *plain = get_aspect_name(def.flags) ? nullptr : row_with_aspect(def);
      if (plain)
        findings.add(file, line, Severity::kWarning, "symbolic-name",
                     quoted(name) + " in " + where + " selects the symbolic row " +
                         quoted(def.name) + " (" + def.list_name + ", flags " + hex(def.flags) +
                         ", no aspect class); write " + quoted(plain->name) + " for the " +
                         get_aspect_name(plain->flags) + " resolution");
      continue;
    }
    const std::string bare = trimmed(name);
    // The name as written has already failed to match, so a match here means that blanks were what
    // hid it.
    if (!bare.empty() && core::selected_row(bare)) {
      findings.add(file, line, Severity::kWarning, "blank-name",
                   quoted(name) + " in " + where +
                       " has blanks beside it and matches nothing; write " + quoted(bare));
      continue;
    }
    char separator = '\0';
    if (joined_by_other_separator(name, &separator)) {
      findings.add(file, line, Severity::kWarning, "unknown-name",
                   quoted(name) + " in " + where + " matches no catalogue resolution and is "
                   "ignored: " + quoted(std::string(1, separator)) + " separates nothing; use "
                   "',' between names and ';' between capture modes");
      continue;
    }
    // The suggestion is handed over as a function and runs only if the finding is kept. It gets
    // the trimmed name, so that blanks do not count as edits; a name of blanks alone is passed
    // unchanged.
    findings.add(file, line, Severity::kWarning, "unknown-name",
                 quoted(name) + " in " + where + " matches no catalogue resolution and is ignored",
                 suggestion, bare.empty() ? name : bare);
  }
}

}  // namespace ctl
