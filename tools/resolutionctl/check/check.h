// SPDX-License-Identifier: MIT
// `check`: a linter for a device's configuration tree. It reports what the library would
// silently ignore or reject, each with the file (relative to the tree's root), the 1-based
// line (0 when it cannot be located) and a severity: error where initialization would fail
// or a set would be rejected, warning for everything the library ignores or works around.
//
// The names are matched with the library's own lookups (the catalogue and the list builder),
// so the linter agrees with the library by construction. Every file is read with a size cap,
// and text from the files is shown with unprintable bytes escaped: garbage input gives
// findings, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <unordered_set>
#include <vector>

namespace ctl {

constexpr const char kResolutionConfFile[] = "usr/share/resolutions/resolution.conf";
constexpr const char kLeFrameworkFile[] = "etc/sysconfig/le-framework.conf";
constexpr const char kMaxResolutionFile[] = "usr/share/resolutions/maxresolution.conf";
constexpr const char kSetsConfFile[] = "usr/share/resolutions/sets.conf";

// kInfo: something to know that is not wrong (the device delivers a size no set offers); it
// fails no check.
enum class Severity { kInfo, kWarning, kError };
// "info", "warning", "error".
const char *severity_name(Severity severity);

// The capture-mode item that names nothing on purpose: no catalogue row is selected by it, so
// the list builder makes no entry of it, and unlike an empty item it repeats nothing.
constexpr const char kNothing[] = "none";

// Every finding code, for --ignore and the manual page; Findings::add takes no other.
constexpr const char *const kFindingCodes[] = {
    "bad-default", "bad-key", "bad-value", "blank-name", "byte-order-mark", "comment-entry",
    "counting-rule", "crlf", "cut-entry", "duplicate-identity", "duplicate-key", "duplicate-name", "empty-mode",
    "empty-name", "hidden-and-visible", "indexing-mode-case", "long-identity", "long-value",
    "missing-key", "misspelled-group", "misspelled-key", "mode-count", "no-set", "not-regular",
    "nul-byte", "past-limit", "repeated-item", "repeated-name", "semicolon", "set-count-groups",
    "set-count-range", "sources-beyond-modes", "sources-range", "symbolic-name",
    "undeliverable-size", "unknown-default", "unknown-group", "unknown-key", "unknown-name", "unknown-set",
    "unoffered-device-size", "unreadable"};
bool is_finding_code(const std::string &code);

// What a finding about a capture device (check --video) is about, for JSON and the report.
struct VideoFacts {
  int source = 0;
  std::string device;    // the path given
  int set = 0;           // 1-based; 0 for a size no set offers
  int capture_mode = -1;
  int entry_index = -1;  // in the capture mode's list
  std::string entry;     // its name
  unsigned width = 0, height = 0;
  std::vector<std::string> roles;  // "visible" or "hidden", then "default", "maximum"
  std::vector<std::pair<unsigned, unsigned>> nearest;  // the device's nearest sizes
};

struct Finding {
  std::string file;  // relative to the root
  int line;          // 1-based; 0 when not locatable
  Severity severity;
  std::string code;  // short kind, e.g. "unknown-name"
  std::string message;
  std::optional<VideoFacts> video;  // a finding of check --video
  int set = 0;  // the set of resolution.conf it is about (its group's number), 0: none
};

// Findings of one code beyond this many are counted, not kept: a tree of hundreds of
// thousands of unknown keys or names costs the linter a count, and its output a line.
constexpr size_t kKeptPerCode = 100;

// The findings of a code that were counted but not kept, by severity.
struct Omitted {
  std::string code;
  Severity severity;
  size_t count;
};

class Findings {
 public:
  // `detail` (when given) makes text that ends the message of a finding that is kept, such as
  // a suggestion that costs a search of the catalogue; it is no part of what makes a finding
  // distinct, and is not made for a finding that is only counted.
  void add(const char *file, int line, Severity severity, const char *code,
           std::string message, std::string (*detail)(const std::string &) = nullptr,
           const std::string &detail_of = "");
  void add(Finding finding);
  // The findings kept, in file order (the order the files are checked in) and line order;
  // each distinct finding is kept or counted once.
  std::vector<Finding> sorted() const;
  // The distinct findings beyond kKeptPerCode of their code, in code order.
  std::vector<Omitted> omitted() const;
  // The findings added from now on are about set `number` (0: about no set).
  void about_set(int number) { about_set_ = number; }
  // The findings of `file` kept so far that are about no set, at a line within a group, are
  // about the set of that group: `groups` holds each group's first line and its set (0 for
  // another group), in line order.
  void about_sets_by_line(const std::string &file, const std::vector<std::pair<int, int>> &groups);

 private:
  bool keep(const Finding &finding);
  int about_set_ = 0;
  std::vector<Finding> findings_;
  std::unordered_set<uint64_t> seen_;  // of every finding added, by a 64-bit hash
  std::map<std::string, size_t> kept_;  // per code
  std::map<std::pair<std::string, Severity>, size_t> omitted_;
};

// What resolution.conf says, for the checks of the other files.
struct ConfigFacts {
  bool readable = false;        // the header could be read
  bool indexing = false;        // IndexingMode "Resolution"
  bool multi_capture = false;   // MultiCaptureModesSupported true
  std::set<int> existing_sets;  // set numbers that initialization reads
  std::set<int> defined_sets;   // set groups within the count, read or rejected
  int capture_modes = 0;        // of the first set that passed the counting rule
};

ConfigFacts check_resolution_conf(Findings &findings);
void check_le_framework(Findings &findings, const ConfigFacts &facts);
void check_maxresolution_conf(Findings &findings, const ConfigFacts &facts);
void check_sets_conf(Findings &findings, const ConfigFacts &facts);

}  // namespace ctl
