// SPDX-License-Identifier: MIT
// Linting maxresolution.conf: group [MaxResolution], one key "WIDTHxHEIGHT" per supported
// maximum sensor size, whose value lists the resolution names of such an image source (one
// capture-mode item: ',' between names, no ';'), the first name being its default.
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "check/check.h"
#include "check/text.h"
#include "account/core_view.h"

namespace ctl {
namespace {

constexpr const char kGroup[] = "MaxResolution";

// True when key is exactly the key that the library forms of some width and height.
bool is_size_key(const std::string &key) {
  const size_t x = key.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= key.size()) return false;
  const std::string width = key.substr(0, x), height = key.substr(x + 1);
  // The records hold ints: a key of a larger number is never formed.
  for (const std::string &part : {width, height})
    if (part.size() > 10 || part.find_first_not_of("0123456789") != std::string::npos ||
        std::stoll(part) > INT_MAX)
      return false;
  return core::max_key(std::stoi(width), std::stoi(height)) == key;
}

// Why the first name of a list is not an entry of the list it selects.
std::string default_problem(const std::string &first, const std::string &where) {
  if (first.empty()) return where + " begins with an empty name, which is taken as the default";
  const std::string name = "the first name " + quoted(first) + " of " + where +
                           " (the default of such an image source)";
  const std::string bare = trimmed(first);
  if (bare != first && !bare.empty() && core::selected_row(bare))
    return name + " has blanks beside it and names nothing; write " + quoted(bare);
  if (const CatalogueRowView *row = core::selected_row(first))
    return name + " selects a resolution whose entries are called " + quoted(row->list_name) +
           ", so it is never found as the default; write that";
  return name + " matches no catalogue resolution" + suggestion(bare.empty() ? first : bare);
}

}  // namespace

void check_maxresolution_conf(Findings &findings, const ConfigFacts &facts) {
  const char *file = kMaxResolutionFile;
  const char *consequence =
      facts.indexing ? "every image source falls back to the first catalogue size that fits"
                     : "provisioning maximum sizes fails";
  LoadedKeyFile loaded;
  const LoadResult result = load_key_file(findings, core::config_paths().maxresolution_conf, file,
                                          Severity::kWarning, consequence, &loaded);
  if (result == LoadResult::kMissing && facts.indexing)
    findings.add(file, 0, Severity::kWarning, "unreadable",
                 std::string("the file is missing: ") + consequence);
  if (result != LoadResult::kLoaded) return;
  GKeyFile *key_file = loaded.key_file.get();
  if (!g_key_file_has_group(key_file, kGroup)) {
    findings.add(file, 0, Severity::kWarning, "missing-key",
                 std::string("the group [MaxResolution] is missing: ") + consequence);
    return;
  }
  Strv keys(g_key_file_get_keys(key_file, kGroup, nullptr, nullptr));
  for (gchar **key = keys.get(); key && *key; ++key) {
    const int line = loaded.lines.key(kGroup, *key);
    const std::string where = "the list of " + quoted(*key);
    if (!is_size_key(*key))
      findings.add(file, line, Severity::kWarning, "bad-key",
                   "key " + quoted(*key) +
                       " is not a size as the library writes it (WIDTHxHEIGHT in decimal, "
                       "e.g. 1920x1080): it is never looked up");
    res::Error error;
    res::GChars value(g_key_file_get_string(key_file, kGroup, *key, error.out()));
    if (!value) {
      findings.add(file, line, Severity::kWarning, "bad-value",
                   where + " is not valid UTF-8 text and cannot be read");
      continue;
    }
    if (std::strchr(value.get(), ';')) {
      findings.add(file, line, Severity::kError, "semicolon",
                   where + " contains ';'" +
                       (facts.indexing
                            ? ": the composed set is rejected and initialization fails"
                            : ": in indexing mode initialization would fail"));
      continue;
    }
    // The default is the text before the first ','; it has to be an entry of the list the
    // library builds from the whole text (no aliases in indexing mode).
    const char *comma = std::strchr(value.get(), ',');
    const std::string first =
        comma ? std::string(value.get(), static_cast<size_t>(comma - value.get())) : value.get();
    const std::unique_ptr<BuiltLists> lists =
        core::build_lists(value.get(), "", first.c_str(), false);
    if (value.get()[0] == '\0')
      findings.add(file, line, Severity::kWarning, "unknown-default",
                   where + " is empty: such an image source has no resolutions");
    else if (lists && lists->default_entries[0] < 0)
      findings.add(file, line, Severity::kWarning, "unknown-default",
                   default_problem(first, where));
    check_names(findings, file, line, where, value.get(), 1);
  }
}

}  // namespace ctl
