// SPDX-License-Identifier: MIT
// Linting sets.conf: plain text read as raw bytes, of which only the first 1021 count (a NUL
// byte ends it earlier). An entry is a line "IDENTITY=VALUE" (one beginning with '#' too: the
// file has no comments, only lines without '=' or of other identities); the first line whose
// identity equals the device's byte for byte counts, and its value, the rest of the line
// unchanged, lists the allowed set numbers separated by ','. The linter reads nothing itself:
// the bytes, where reading stops, a byte-order mark, a NUL that ends the text and the entry
// that provisioning finds for each identity come from provisioning's own lookup, run without
// writing (account/provision_account.h); the limits and the rule by which an item names a set
// come from core_view.
#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>

#include "check/check.h"
#include "check/text.h"
#include "account/core_view.h"
#include "account/provision_account.h"
#include "text_util.h"

namespace ctl {
namespace {

constexpr size_t kReadCap = 1u << 20;  // the linter looks at no more than this
const char *const kFile = kSetsConfFile;

// Items of value that name a set initialization reads, compared as the library compares
// them: as text, letter case ignored, nothing trimmed.
bool names_one_of(const std::string &item, const std::set<int> &sets) {
  for (int n : sets)
    if (core::item_names_set(item, n)) return true;
  return false;
}

// Items that name one of the sets.
int items_naming(const std::string &value, const std::set<int> &sets) {
  int valid = 0;
  for (const std::string &item : split_at(value, ','))
    if (names_one_of(item, sets)) ++valid;
  return valid;
}

// The set number an item was meant to be when blanks or leading zeros hide it, or "".
std::string meant_set(const std::string &item, const ConfigFacts &facts) {
  std::string bare = trimmed(item);
  const size_t digits = bare.find_first_not_of('0');
  if (digits == std::string::npos || bare.find_first_not_of("0123456789") != std::string::npos)
    return "";
  bare = bare.substr(digits);
  return names_one_of(bare, facts.existing_sets) ? bare : "";
}

// One line of the file with where it starts.
struct Line {
  int number;
  size_t start;  // byte offset in the file
  std::string text;
};

// What the whole text says before its lines: a byte-order mark (*first_line: where the first
// line begins after it) and a NUL byte that ends the text early, within the window. Returns
// where the lines end.
size_t check_text(Findings &findings, const res::SetsConfAccount &sets_conf,
                  const std::string &bytes, size_t *first_line) {
  // A UTF-8 byte-order mark belongs to no entry: sets.conf is bytes, not encoded text. It
  // counts among the bytes read all the same.
  *first_line = 0;
  if (sets_conf.byte_order_mark) {
    findings.add(kFile, 1, Severity::kWarning, "byte-order-mark",
                 "the file begins with a UTF-8 byte-order mark, which is not part of any "
                 "entry: save it without one");
    *first_line = 3;
  }
  const size_t nul = sets_conf.text_end;
  if (nul >= sets_conf.window_end()) return bytes.size();
  const int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + nul, '\n'));
  findings.add(kFile, line, Severity::kWarning, "nul-byte",
               "a NUL byte at byte " + std::to_string(nul) +
                   " ends the text: everything after it is ignored");
  return nul;
}

// The identity's entry as provisioning finds it: false when it never is (an identity too
// long, a repeated one, past the window). *value becomes what provisioning takes for it.
bool check_entry_limits(Findings &findings, const Line &line, const std::string &identity,
                        std::string *value, std::map<std::string, int> &identities,
                        const res::SetsConfAccount &sets_conf) {
  const std::string who = "the entry for " + quoted(identity);
  const res::SetsConfEntry entry = res::sets_conf_entry(sets_conf, identity);
  if (entry.lookup == res::EntryLookup::kIdentityTooLong) {
    findings.add(kFile, line.number, Severity::kWarning, "long-identity",
                 "the identity " + quoted(identity) + " has " + std::to_string(identity.size()) +
                     " characters; longer ones than " + std::to_string(core::max_identity()) +
                     " are never looked up (such hardware gets all sets)");
    return false;
  }
  // The line that provisioning takes the identity's value from, if it finds one at all.
  const auto first = identities.emplace(
      identity, entry.lookup == res::EntryLookup::kFound ? entry.line : line.number);
  if (first.first->second != line.number) {
    findings.add(kFile, line.number, Severity::kWarning, "duplicate-identity",
                 who + " repeats the one on line " + std::to_string(first.first->second) +
                     ": only the first counts");
    return false;
  }
  const std::string limit = std::to_string(sets_conf.window_end());
  if (entry.lookup != res::EntryLookup::kFound) {
    findings.add(kFile, line.number, Severity::kWarning, "past-limit",
                 who + " lies past byte " + limit + ", where reading stops: it is never found");
    return false;
  }
  *value = entry.value;
  if (entry.cut)
    findings.add(kFile, line.number, Severity::kWarning, "cut-entry",
                 who + " is cut at byte " + limit + ", where reading stops: its value reads as " +
                     quoted(*value));
  return true;
}

// The carriage return of a CR LF line end sticks to the last item. That is fatal when it
// leaves the entry without any set while the value without it would allow one (or all).
void check_crlf(Findings &findings, int line, const std::string &value,
                const std::string &stripped, bool check_numbers, const ConfigFacts &facts) {
  const bool fatal = check_numbers && items_naming(value, facts.existing_sets) == 0 &&
                     (stripped.empty() || items_naming(stripped, facts.existing_sets) > 0);
  std::string message = "the line ends with CR LF: the carriage return becomes part of the value";
  const size_t comma = stripped.rfind(',');
  message += stripped.empty()
                 ? ", which then allows no set"
                 : ", so its last item " +
                       quoted(stripped.substr(comma == std::string::npos ? 0 : comma + 1)) +
                       " is not recognised";
  if (fatal) message += ", and initialization fails on this hardware";
  findings.add(kFile, line, fatal ? Severity::kError : Severity::kWarning, "crlf", message);
}

// The set numbers of a value, against the sets of resolution.conf.
void check_set_numbers(Findings &findings, int line, const std::string &who,
                       const std::string &value, const ConfigFacts &facts) {
  if (items_naming(value, facts.defined_sets) == 0) {
    findings.add(kFile, line, Severity::kError, "no-set",
                 who + " allows " + quoted(value) +
                     ", and none of it names a set of resolution.conf: initialization fails "
                     "on this hardware");
    return;
  }
  for (const std::string &item : split_at(value, ',')) {
    if (names_one_of(item, facts.defined_sets)) continue;
    const std::string meant = meant_set(item, facts);
    if (!meant.empty())
      findings.add(kFile, line, Severity::kWarning, "unknown-set",
                   quoted(item) + " in " + who + " is not written as set " + meant +
                       " (no blanks or leading zeros): that set is not allowed");
    else
      findings.add(kFile, line, Severity::kWarning, "unknown-set",
                   quoted(item) + " in " + who + " names no set of resolution.conf");
  }
}

void check_entry(Findings &findings, const Line &line, const ConfigFacts &facts,
                 std::map<std::string, int> &identities, const res::SetsConfAccount &sets_conf) {
  const size_t equals = line.text.find('=');
  if (equals == std::string::npos) return;
  const std::string identity = line.text.substr(0, equals);
  std::string value = line.text.substr(equals + 1);
  if (!check_entry_limits(findings, line, identity, &value, identities, sets_conf)) return;

  const std::string who = "the entry for " + quoted(identity);
  if (identity[0] == '#') {
    // What a comment with '=' is to the library: an entry, of a hardware that hardly exists.
    findings.add(kFile, line.number, Severity::kWarning, "comment-entry",
                 "the line begins with '#' but sets.conf has no comments: the library reads it "
                 "as " + who + ", allowing " + quoted(value) + "; leave the '=' out of comments");
    return;
  }
  const bool check_numbers = facts.readable && !facts.indexing;
  const bool crlf = !value.empty() && value.back() == '\r';
  const std::string stripped = crlf ? value.substr(0, value.size() - 1) : value;
  if (value.size() > core::allowed_sets_chars())
    findings.add(kFile, line.number, Severity::kWarning, "long-value",
                 "the value of " + who + " has " + std::to_string(value.size()) +
                     " characters; initialization reads at most " +
                     std::to_string(core::allowed_sets_chars()));
  if (crlf) check_crlf(findings, line.number, value, stripped, check_numbers, facts);
  if (check_numbers && !stripped.empty())
    check_set_numbers(findings, line.number, who, stripped, facts);
}

}  // namespace

void check_sets_conf(Findings &findings, const ConfigFacts &facts) {
  const res::AllowedSetsAccount account = res::look_up_allowed_sets(kReadCap);
  const res::SetsConfAccount &sets_conf = account.sets_conf;
  std::string error;
  int error_code = 0;
  if (!sets_conf_was_read(sets_conf, &error_code, &error)) {
    if (error_code != ENOENT)
      findings.add(kFile, 0, Severity::kWarning, "unreadable",
                   "cannot be read (" + error + "): every hardware gets all sets");
    return;
  }
  const std::string bytes = sets_conf.bytes + sets_conf.beyond;
  size_t start = 0;
  const size_t scan_end = check_text(findings, sets_conf, bytes, &start);
  std::map<std::string, int> identities;  // identity -> the line its value is taken from
  int number = 0;
  while (start < scan_end) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos || end > scan_end) end = scan_end;
    check_entry(findings, Line{++number, start, bytes.substr(start, end - start)}, facts,
                identities, sets_conf);
    start = end + 1;
  }
}

}  // namespace ctl
