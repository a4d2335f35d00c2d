// Linting sets.conf: plain text read as raw bytes, of which only the first 1021 count (a NUL
// byte ends it earlier). An entry is a line "IDENTITY=VALUE"; the first line whose identity
// equals the device's byte for byte counts, and its value, the rest of the line unchanged,
// lists the allowed set numbers separated by ','.
#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>

#include "check/check.h"
#include "check/text.h"
#include "core_view.h"

namespace ctl {
namespace {

constexpr size_t kWindow = 1021;         // bytes of the file that the library reads
constexpr size_t kIdentityMax = 16;      // longer identities are never looked up
constexpr size_t kValueMax = 25;         // characters that initialization reads
constexpr size_t kReadCap = 1u << 20;    // the linter looks at no more than this

// Items of value that name a set initialization reads, compared as the library compares
// them: as text, letter case ignored, nothing trimmed.
bool names_one_of(const std::string &item, const std::set<int> &sets) {
  for (int n : sets)
    if (g_ascii_strcasecmp(item.c_str(), std::to_string(n).c_str()) == 0) return true;
  return false;
}

bool names_set(const std::string &item, const ConfigFacts &facts) {
  return names_one_of(item, facts.existing_sets);
}

// Items that name a set group of resolution.conf, read or rejected: a rejected set has its
// finding there already, and one fault is reported once.
int items_naming(const std::string &value, const std::set<int> &sets) {
  int valid = 0;
  for (const std::string &item : split_at(value, ','))
    if (names_one_of(item, sets)) ++valid;
  return valid;
}

int valid_items(const std::string &value, const ConfigFacts &facts) {
  return items_naming(value, facts.existing_sets);
}

// The set number an item was meant to be when blanks or leading zeros hide it, or "".
std::string meant_set(const std::string &item, const ConfigFacts &facts) {
  std::string bare = trimmed(item);
  const size_t digits = bare.find_first_not_of('0');
  if (digits == std::string::npos || bare.find_first_not_of("0123456789") != std::string::npos)
    return "";
  bare = bare.substr(digits);
  return names_set(bare, facts) ? bare : "";
}

}  // namespace

void check_sets_conf(Findings &findings, const ConfigFacts &facts) {
  const char *file = kSetsConfFile;
  std::string bytes, error;
  bool complete = true;
  int error_code = 0;
  if (!read_capped(core::config_paths().sets_conf, kReadCap, &bytes, &complete, &error, &error_code)) {
    if (error_code != ENOENT)
      findings.add(file, 0, Severity::kWarning, "unreadable",
                   "cannot be read (" + error + "): every hardware gets all sets");
    return;
  }

  // A UTF-8 byte-order mark belongs to no entry: sets.conf is bytes, not encoded text.
  constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  if (bytes.compare(0, 3, kByteOrderMark) == 0) {
    findings.add(file, 1, Severity::kWarning, "byte-order-mark",
                 "the file begins with a UTF-8 byte-order mark, which is not part of any "
                 "entry: save it without one");
    bytes.erase(0, 3);
  }
  size_t limit = std::min(bytes.size(), kWindow);
  const size_t nul = bytes.find('\0');
  const bool ends_at_nul = nul < limit;
  if (ends_at_nul) {
    const int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + nul, '\n'));
    findings.add(file, line, Severity::kWarning, "nul-byte",
                 "a NUL byte at byte " + std::to_string(nul) +
                     " ends the text: everything after it is ignored");
    limit = nul;
  }
  const size_t scan_end = ends_at_nul ? limit : bytes.size();
  const bool check_numbers = facts.readable && !facts.indexing;

  std::map<std::string, int> identities;  // identity -> line of its first entry
  int line = 0;
  for (size_t start = 0; start < scan_end;) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos || end > scan_end) end = scan_end;
    ++line;
    const std::string text = bytes.substr(start, end - start);
    const size_t line_start = start;
    start = end + 1;
    if (text.empty() || text[0] == '#') continue;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;

    const std::string identity = text.substr(0, equals);
    const std::string who = "the entry for " + quoted(identity);
    std::string value = text.substr(equals + 1);
    if (line_start + equals + 1 > kWindow) {
      findings.add(file, line, Severity::kWarning, "past-limit",
                   who + " lies past byte 1021, where reading stops: it is never found");
      continue;
    }
    if (line_start + text.size() > kWindow) {
      value = value.substr(0, kWindow - (line_start + equals + 1));
      findings.add(file, line, Severity::kWarning, "cut-entry",
                   who + " is cut at byte 1021, where reading stops: its value reads as " +
                       quoted(value));
    }
    if (identity.size() > kIdentityMax) {
      findings.add(file, line, Severity::kWarning, "long-identity",
                   "the identity " + quoted(identity) + " has " +
                       std::to_string(identity.size()) +
                       " characters; longer ones than 16 are never looked up (such hardware "
                       "gets all sets)");
      continue;
    }
    const auto first = identities.find(identity);
    if (first != identities.end()) {
      findings.add(file, line, Severity::kWarning, "duplicate-identity",
                   who + " repeats the one on line " + std::to_string(first->second) +
                       ": only the first counts");
      continue;
    }
    identities.emplace(identity, line);

    const bool crlf = !value.empty() && value.back() == '\r';
    const std::string stripped = crlf ? value.substr(0, value.size() - 1) : value;
    if (value.size() > kValueMax)
      findings.add(file, line, Severity::kWarning, "long-value",
                   "the value of " + who + " has " + std::to_string(value.size()) +
                       " characters; initialization reads at most 25");
    if (crlf) {
      // The carriage return sticks to the last item. That is fatal when it leaves the
      // entry without any set while the value without it would allow one (or all).
      const bool fatal = check_numbers && valid_items(value, facts) == 0 &&
                         (stripped.empty() || valid_items(stripped, facts) > 0);
      std::string message =
          "the line ends with CR LF: the carriage return becomes part of the value";
      const size_t comma = stripped.rfind(',');
      message += stripped.empty() ? ", which then allows no set"
                                  : ", so its last item " +
                                        quoted(stripped.substr(comma == std::string::npos ? 0 : comma + 1)) +
                                        " is not recognised";
      if (fatal) message += ", and initialization fails on this hardware";
      findings.add(file, line, fatal ? Severity::kError : Severity::kWarning, "crlf", message);
    }
    if (!check_numbers || stripped.empty()) continue;

    if (items_naming(stripped, facts.defined_sets) == 0) {
      findings.add(file, line, Severity::kError, "no-set",
                   who + " allows " + quoted(stripped) +
                       ", and none of it names a set of resolution.conf: initialization fails "
                       "on this hardware");
      continue;
    }
    for (const std::string &item : split_at(stripped, ',')) {
      if (names_one_of(item, facts.defined_sets)) continue;
      const std::string meant = meant_set(item, facts);
      if (!meant.empty())
        findings.add(file, line, Severity::kWarning, "unknown-set",
                     quoted(item) + " in " + who + " is not written as set " + meant +
                         " (no blanks or leading zeros): that set is not allowed");
      else
        findings.add(file, line, Severity::kWarning, "unknown-set",
                     quoted(item) + " in " + who + " names no set of resolution.conf");
    }
  }
}

}  // namespace ctl
