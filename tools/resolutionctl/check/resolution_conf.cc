// SPDX-License-Identifier: MIT
// Linting resolution.conf: the header group and the set groups, in the order in which
// initialization reads them. What loading makes of them (a key it cannot read, the count it
// clamps, a group it misses, a set it rejects, where it stops) is the load's own account
// (account/load_account.h), worded here with the lines it stands on; the rest is style.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <resolution.h>

#include "check/check.h"
#include "check/text.h"
#include "account/core_view.h"
#include "account/load_account.h"

namespace ctl {
namespace {

// Checks the configuration in stages that share a ConfigFacts, a Header and a SetGroups.
// check_resolution_conf loads the file, check_header settles the mode and the number of set
// groups, find_set_groups records which groups exist, and only then are the group names and the
// sets themselves checked. lint_set examines one complete set and passes state to later sets
// through a SetContext, so sets must be visited in ascending order. The facts returned steer the
// checks of the other files. This name is both the header group's name and the prefix of the set
// groups' names.
constexpr const char kHeader[] = "ResolutionSet";
const char *const kHeaderKeys[] = {"IndexingMode", "NumberOfResolutionSets",
                                   "MultiCaptureModesSupported"};
// What a string key must hold for GKeyFile to hand it out.
constexpr const char kText[] = "valid UTF-8 text";
// The order is fixed: check_set_groups reads the values by index and hands them to lint_set as
// name, defaults, visible and hidden.
const char *const kSetKeys[] = {"Name", "Default", "Resolutions", "HiddenResolutions"};


// The name of set group n, "ResolutionSet<n>".
std::string set_group(int n) { return kHeader + std::to_string(n); }

// The set number that a group name's text after "ResolutionSet" stands for: 1..kSetSlots
// written in decimal without leading zeros, else 0 (not a set group that is read).
int set_group_number(const std::string &suffix) {
  // The length limit is tested before std::stoi runs, so a long run of digits cannot overflow it.
  // A suffix such as "01" gives 0, and its group is then reported as unknown.
  const size_t longest = std::to_string(core::kSetSlots).size();
  if (suffix.empty() || suffix.size() > longest || suffix[0] == '0' ||
      suffix.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  const int n = std::stoi(suffix);
  return n <= core::kSetSlots ? n : 0;
}

// Whether name ends with the decimal digits of n.
bool ends_with_number(const std::string &name, int n) {
  // Only the tail is compared, so the caller has to test the rest of the name as well.
  const std::string digits = std::to_string(n);
  return name.size() >= digits.size() &&
         name.compare(name.size() - digits.size(), digits.size(), digits) == 0;
}

// Gives "capture mode 0" for {0} and "capture modes 1, 2" for {1, 2}.
std::string modes_text(const std::vector<int> &modes) {
  std::string text = modes.size() == 1 ? "capture mode " : "capture modes ";
  for (size_t i = 0; i < modes.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(modes[i]);
  }
  return text;
}

// Keys of a group that the library never reads, with the closest key it does read. A key
// that stands for a missing one is reported as misspelled already.
void check_unknown_keys(Findings &findings, const LoadedKeyFile &loaded, const char *file,
                        const std::string &group, const char *const *known, size_t known_count) {
  GKeyFile *key_file = loaded.key_file.get();
  Strv keys(g_key_file_get_keys(key_file, group.c_str(), nullptr, nullptr));
  // GLib returns null when the group does not exist, and then there is nothing to check.
  if (!keys) return;
  for (gchar **key = keys.get(); *key; ++key) {
    if (std::strchr(*key, '[')) continue;  // localized variant, e.g. Name[de]
    bool is_known = false;
    std::string closest;
    size_t best = 0;
    for (size_t i = 0; i < known_count; ++i) {
      if (std::strcmp(*key, known[i]) == 0) is_known = true;
      const size_t distance = edit_distance(*key, known[i]);
      // The strict comparison keeps the earlier known key when two are equally close; the empty
      // string marks that no candidate has been taken yet.
      if (closest.empty() || distance < best) {
        closest = known[i];
        best = distance;
      }
    }
    if (is_known) continue;
    // Only known keys that are absent from the group count here. "Defalt" is skipped while Default
    // is missing, but is reported as unknown when Default is there too.
    bool stands_for_missing = false;
    for (size_t i = 0; i < known_count; ++i)
      stands_for_missing = stands_for_missing ||
                           (!g_key_file_has_key(key_file, group.c_str(), known[i], nullptr) &&
                            almost(*key, known[i]));
    if (stands_for_missing) continue;
    std::string message = "key " + quoted(*key) + " of " + bracket(group) + " is not read";
    // A suggestion is made only within an edit distance of 3, so that a key unlike all the known
    // ones is not given a misleading hint.
    if (best <= 3) message += " (did you mean " + closest + "?)";
    findings.add(file, loaded.lines.key(group, *key), Severity::kWarning, "unknown-key", message);
  }
}

// Why a set's default item is not a visible entry of the capture modes that use it.
std::string default_problem(const BuiltLists &lists, int mode, const std::string &item,
                            const std::string &group, const std::vector<int> &modes) {
  // The tests run from the most specific cause to the most general, and the first that applies
  // supplies the message. The caller passes only items that gave no default entry in the listed
  // modes; mode is the first of them.
  const std::string where = "Default " + quoted(item) + " of " + bracket(group);
  const std::string consequence = ": the library answers with the maximum instead";
  if (item.empty())
    return "Default of " + bracket(group) + " is empty for " + modes_text(modes) + consequence;
  if (item.find(',') != std::string::npos)
    return where + " names several resolutions, but a default is one name per capture mode "
                   "(use ';' between capture modes); the library answers with the maximum "
                   "instead";
  // No visible entry served as the default in this mode, so an entry found under the name is a
  // hidden one.
  if (lists.has_entry(mode, item))
    return where + " is hidden in " + modes_text(modes) + ", and a default must be visible" +
           consequence;
  const std::string bare = trimmed(item);
  if (bare != item && !bare.empty() && lists.has_entry(mode, bare))
    return where + " has blanks beside it and names nothing; write " + quoted(bare);
  // The item may be a valid selection name and still fail, because defaults are compared with
  // entry names. The comparison ignores letter case, so a difference in case alone is not reported
  // here.
  const CatalogueRowView *row = core::selected_row(item);
  if (row && g_ascii_strcasecmp(row->list_name, item.c_str()) != 0)
    return where + " names a resolution whose entries are called " + quoted(row->list_name) +
           "; a default is compared with those, so write that";
  if (!row) {
    // Not a selection name; an entry name or alias still names a catalogue resolution.
    bool names_a_row = false;
    for (const CatalogueRowView &def : core::catalogue())
      names_a_row = names_a_row || g_ascii_strcasecmp(def.list_name, item.c_str()) == 0 ||
                    (def.alias && g_ascii_strcasecmp(def.alias, item.c_str()) == 0);
    if (!names_a_row)
      return where + " matches no catalogue resolution" + suggestion(bare) + consequence;
  }
  // The name is known to the catalogue, but this capture mode does not list it.
  return where + " is not among the visible resolutions of " + modes_text(modes) + consequence;
}

// What the list builder makes of a capture mode's names that the empty-mode check of a
// literally empty item does not see: a capture mode whose every visible name is unknown has
// only hidden entries, and a name both visible and hidden stays visible.
void check_visible_items(Findings &findings, int visible_line, int hidden_line,
                         const std::string &group,
                         const std::vector<std::string> &visible,
                         const std::vector<std::string> &hidden) {
  const char *file = kResolutionConfFile;
  for (size_t m = 0; m < visible.size(); ++m) {
    const std::vector<std::string> names = split_at(visible[m], ',');
    if (visible[m].empty()) continue;  // empty-mode already
    std::vector<const CatalogueRowView *> rows;
    for (const std::string &name : names)
      if (const CatalogueRowView *row = core::selected_row(name)) rows.push_back(row);
    const std::string mode = "capture mode " + std::to_string(m);
    if (rows.empty())
      findings.add(file, visible_line, Severity::kWarning, "empty-mode",
                   (visible[m] == kNothing ? "Resolutions of " + bracket(group) + " is '" +
                                                 kNothing + "' for " + mode
                                           : "no name of Resolutions of " + bracket(group) +
                                                 " for " + mode + " is known") +
                       ": it has no visible resolutions");
    if (m >= hidden.size()) continue;
    for (const std::string &name : split_at(hidden[m], ',')) {
      const CatalogueRowView *row = core::selected_row(name);
      for (const CatalogueRowView *visible_row : rows)
        if (row && row == visible_row)
          findings.add(file, hidden_line, Severity::kWarning, "hidden-and-visible",
                       quoted(name) + " is in both Resolutions and HiddenResolutions of " +
                           bracket(group) + " for " + mode + ": it stays visible");
    }
  }
}

// The catalogue rows that an item's names select.
std::vector<const CatalogueRowView *> rows_of(const std::string &item) {
  std::vector<const CatalogueRowView *> rows;
  for (const std::string &name : split_at(item, ','))
    if (const CatalogueRowView *row = core::selected_row(name)) rows.push_back(row);
  return rows;
}

// "16:9", or the size when the row has no aspect class.
std::string row_text(const CatalogueRowView &row) {
  const char *aspect = get_aspect_name(row.flags);
  return std::string(row.list_name) + " (" + (aspect ? aspect : "no aspect class") + ")";
}

// The rows of `repeated` that do not belong among `own`, the entries a capture mode names
// itself: of an aspect class none of them has, or larger than the largest of them.
std::vector<const CatalogueRowView *> foreign_rows(
    const std::vector<const CatalogueRowView *> &repeated,
    const std::vector<const CatalogueRowView *> &own, std::string *own_text) {
  std::set<std::string> aspects;
  unsigned width = 0, height = 0;
  for (const CatalogueRowView *row : own) {
    if (const char *aspect = get_aspect_name(row->flags)) aspects.insert(aspect);
    width = std::max(width, row->width);
    height = std::max(height, row->height);
  }
  std::vector<const CatalogueRowView *> foreign;
  for (const CatalogueRowView *row : repeated) {
    const char *aspect = get_aspect_name(row->flags);
    if ((aspect && !aspects.empty() && aspects.count(aspect) == 0) || row->width > width ||
        row->height > height)
      foreign.push_back(row);
  }
  for (const std::string &aspect : aspects) *own_text += (own_text->empty() ? "" : ", ") + aspect;
  *own_text += std::string(own_text->empty() ? "" : " ") + "up to " + std::to_string(width) +
               "x" + std::to_string(height);
  return foreign;
}

// An empty capture-mode item repeats the most recent non-empty item of its key. Where the
// capture mode names entries of its own in the other key (a sensor of its own), repeated
// entries of another aspect class, or larger than its own, are most likely meant to be
// "nothing" for that capture mode: the library serves them all the same.
void check_repeated_items(Findings &findings, int line, const std::string &key,
                          const std::string &group, const std::vector<std::string> &items,
                          const std::vector<std::string> &other) {
  int last = -1;
  for (size_t m = 0; m < items.size(); ++m) {
    if (!items[m].empty()) {
      last = static_cast<int>(m);
      continue;
    }
    if (last < 0 || m >= other.size() || other[m].empty()) continue;
    const std::vector<const CatalogueRowView *> own = rows_of(other[m]);
    if (own.empty()) continue;
    std::string own_text;
    const std::vector<const CatalogueRowView *> foreign =
        foreign_rows(rows_of(items[static_cast<size_t>(last)]), own, &own_text);
    if (foreign.empty()) continue;
    std::string names;
    for (const CatalogueRowView *row : foreign) names += (names.empty() ? "" : ", ") + row_text(*row);
    findings.add(kResolutionConfFile, line, Severity::kWarning, "repeated-item",
                 key + " of " + bracket(group) + " has an empty item for capture mode " +
                     std::to_string(m) + ", which repeats the item of capture mode " +
                     std::to_string(last) + ": " + names + " in a capture mode whose own " +
                     "entries are " + own_text + "; write '" + kNothing + "' for no " + key +
                     " in that capture mode");
  }
}

struct SetContext {
  int first_modes = 0;      // capture modes of the first set that passed the counting rule
  int first_modes_set = 0;  // its number
  std::map<std::string, int> names;  // Name -> first set number with it
};

// One set group's values and where they stand.
struct SetValues {
  int number;
  std::string group;
  const char *name, *defaults, *visible, *hidden;
  int visible_line, hidden_line, default_line;
};

void check_duplicate_name(Findings &findings, const KeyFileLines &lines, const SetValues &v,
                          SetContext &ctx) {
  const auto seen = ctx.names.find(v.name);
  if (seen == ctx.names.end()) {
    ctx.names.emplace(v.name, v.number);
    return;
  }
  findings.add(kResolutionConfFile, lines.key(v.group, "Name"), Severity::kWarning,
               "duplicate-name",
               "Name " + quoted(v.name) + " of " + bracket(v.group) + " is also the name of " +
                   bracket(set_group(seen->second)) + ": a query by set name finds only that one");
}

// The counting rule as loading applied it; true when the list builder took the set's items.
bool check_counts(Findings &findings, const SetValues &v, const res::SlotAccount &set,
                  bool rejected) {
  const int kv = set.visible_items, kh = set.hidden_items, kd = set.default_items;
  if (!rejected) return true;
  const std::string consequence =
      set.fallback ? ": the set is rejected, and as the first set loaded it makes initialization fail"
                   : ": the set is rejected";
  if (kv != kh) {
    std::string message = "HiddenResolutions of " + bracket(v.group) + " has " +
                          std::to_string(kh) + " capture-mode item" + (kh == 1 ? "" : "s") +
                          " but Resolutions " + std::to_string(kv);
    if (v.hidden[0] == '\0' && kv > 1)
      message += " (no hidden resolutions in " + std::to_string(kv) + " capture modes is " +
                 std::string(static_cast<size_t>(kv - 1), ';') + ")";
    findings.add(kResolutionConfFile, v.hidden_line, Severity::kError, "counting-rule",
                 message + consequence);
  }
  if (kd != kv && kd > 1)
    findings.add(kResolutionConfFile, v.default_line, Severity::kError, "counting-rule",
                 "Default of " + bracket(v.group) + " has " + std::to_string(kd) +
                     " items but Resolutions " + std::to_string(kv) +
                     " capture modes (give one per capture mode, or one for all)" + consequence);
  return false;
}

void check_items(Findings &findings, const SetValues &v, int kv,
                 const std::vector<std::string> &visible_items,
                 const std::vector<std::string> &hidden_items) {
  const char *file = kResolutionConfFile;
  const std::string &group = v.group;
  if (visible_items[0][0] == '\0')
    findings.add(file, v.visible_line, Severity::kWarning, "empty-mode",
                 kv == 1 ? "Resolutions of " + bracket(group) +
                               " is empty: the set has no visible resolutions"
                         : "Resolutions of " + bracket(group) +
                               " begins with an empty capture-mode item: capture mode 0 has "
                               "no visible resolutions");
  for (const std::string &item : visible_items)
    check_names(findings, file, v.visible_line, "Resolutions of " + bracket(group), item.c_str());
  for (const std::string &item : hidden_items)
    check_names(findings, file, v.hidden_line, "HiddenResolutions of " + bracket(group),
                item.c_str());
  check_visible_items(findings, v.visible_line, v.hidden_line, group, visible_items, hidden_items);
  check_repeated_items(findings, v.hidden_line, "HiddenResolutions", group, hidden_items,
                       visible_items);
  check_repeated_items(findings, v.visible_line, "Resolutions", group, visible_items,
                       hidden_items);
}

void check_mode_count(Findings &findings, const SetValues &v, int kv, SetContext &ctx) {
  if (ctx.first_modes == 0) {
    ctx.first_modes = kv;
    ctx.first_modes_set = v.number;
    return;
  }
  if (kv == ctx.first_modes) return;
  findings.add(kResolutionConfFile, v.visible_line, Severity::kWarning, "mode-count",
               bracket(v.group) + " has " + std::to_string(kv) + " capture mode" +
                   (kv == 1 ? "" : "s") + ", " + bracket(set_group(ctx.first_modes_set)) + " " +
                   std::to_string(ctx.first_modes) +
                   ": each set answers a channel beyond its own capture modes from its capture "
                   "mode 0");
}

// The defaults, checked on the lists the library itself builds, once per Default item
// that the library takes a capture mode's default from.
void check_defaults(Findings &findings, const SetValues &v, int kv,
                    const std::vector<std::string> &visible_items) {
  const std::unique_ptr<BuiltLists> lists =
      core::build_lists(v.visible, v.hidden, v.defaults, true);
  if (!lists) return;
  const std::vector<std::string> default_items = split_at(v.defaults, ';');
  std::map<int, std::vector<int>> failing;  // default item -> capture modes
  bool leading_empty = true;  // capture modes before the first visible item have no entries
  for (int m = 0; m < kv; ++m) {
    leading_empty = leading_empty && visible_items[m][0] == '\0';
    if (leading_empty) continue;  // reported as empty-mode already
    if (lists->default_entries[m] < 0) failing[lists->default_items[m]].push_back(m);
  }
  for (const auto &[item, modes] : failing)
    findings.add(kResolutionConfFile, v.default_line, Severity::kWarning, "bad-default",
                 default_problem(*lists, modes[0], default_items[item], v.group, modes));
}

// The values of a set group, as the linter reads them for their style and its messages.
struct SetText {
  std::string name, defaults, visible, hidden;
};

// A set group's findings: its style, and what loading made of it (`made`: kLoaded or
// kRejected; kNotCounted where loading did not get as far as the set groups).
void lint_set(Findings &findings, const KeyFileLines &lines, const SetText &text, int number,
              const res::SlotAccount &set, res::SlotLoad made, SetContext &ctx) {
  const std::string group = set_group(number);
  const SetValues v{number, group, text.name.c_str(), text.defaults.c_str(),
                    text.visible.c_str(), text.hidden.c_str(), lines.key(group, "Resolutions"),
                    lines.key(group, "HiddenResolutions"), lines.key(group, "Default")};
  check_duplicate_name(findings, lines, v, ctx);
  const std::vector<std::string> visible_items = split_at(v.visible, ';');
  const int kv = static_cast<int>(visible_items.size());
  if (made == res::SlotLoad::kNotCounted) {
    check_items(findings, v, kv, visible_items, split_at(v.hidden, ';'));
    return;
  }
  const bool counts_agree = check_counts(findings, v, set, made == res::SlotLoad::kRejected);
  check_items(findings, v, kv, visible_items, split_at(v.hidden, ';'));
  if (!counts_agree) return;
  check_mode_count(findings, v, kv, ctx);
  check_defaults(findings, v, kv, visible_items);
}

// The header group: the mode, the number of set groups and the multi-capture-mode switch.
// False when the file cannot be checked further (no header, no mode, or indexing mode).
struct Header {
  int count = core::kSetSlots;  // set groups read (every one when the count is unreadable)
  bool count_known = false;
};

bool check_header(Findings &findings, const LoadedKeyFile &loaded, const res::LoadAccount &load,
                  ConfigFacts &facts, Header &header) {
  const char *file = kResolutionConfFile;
  GKeyFile *key_file = loaded.key_file.get();
  const KeyFileLines &lines = loaded.lines;
  if (!load.indexing_mode.read) {
    if (!g_key_file_has_group(key_file, kHeader))
      findings.add(file, 0, Severity::kError, "missing-key",
                   "the group [ResolutionSet] is missing: initialization fails");
    else
      report_unreadable_key(findings, lines, file, key_file, kHeader, "IndexingMode", kText,
                            Severity::kError, "initialization fails", kHeaderKeys, 3);
    return false;
  }
  check_unknown_keys(findings, loaded, file, kHeader, kHeaderKeys, 3);
  if (load.indexing) {
    facts.readable = true;
    facts.indexing = true;
    return false;
  }
  if (g_ascii_strcasecmp(load.indexing_value.c_str(), "Resolution") == 0)
    findings.add(file, lines.key(kHeader, "IndexingMode"), Severity::kWarning,
                 "indexing-mode-case",
                 "IndexingMode " + quoted(load.indexing_value) +
                     " is not 'Resolution' (letter case counts): resolution-set mode is used");

  header.count_known = load.set_count.read;
  if (!header.count_known) {
    report_unreadable_key(findings, lines, file, key_file, kHeader, "NumberOfResolutionSets",
                          "an integer", Severity::kError, "initialization fails", kHeaderKeys,
                          3);
    header.count = core::kSetSlots;  // lint every set group all the same
  } else {
    if (load.configured_sets != load.counted_sets)
      findings.add(file, lines.key(kHeader, "NumberOfResolutionSets"), Severity::kWarning,
                   "set-count-range",
                   "NumberOfResolutionSets " + std::to_string(load.configured_sets) +
                       " is outside 1.." + std::to_string(core::kSetSlots) +
                       ": the library reads " + std::to_string(load.counted_sets) +
                       " set group" + (load.counted_sets == 1 ? "" : "s"));
    header.count = load.counted_sets;
  }
  const bool multi_read = load.multi_capture_modes.read;
  if (load.multi_capture_modes.reached && !multi_read)
    report_unreadable_key(findings, lines, file, key_file, kHeader, "MultiCaptureModesSupported",
                          "a boolean (true or false)", Severity::kError, "initialization fails",
                          kHeaderKeys, 3);
  facts.readable = header.count_known && multi_read;
  facts.multi_capture = load.multi;
  return true;
}

// Which set groups there are, and groups that look like set groups but are never read.
struct SetGroups {
  // Indexed directly by set number, 1 to kSetSlots, hence the extra element; index 0 is unused.
  bool present[core::kSetSlots + 1] = {};
  std::string near[core::kSetSlots + 1];  // a group almost named [ResolutionSetN]
};

SetGroups find_set_groups(Findings &findings, const LoadedKeyFile &loaded) {
  SetGroups found;
  Strv groups(g_key_file_get_groups(loaded.key_file.get(), nullptr));
  for (gchar **group = groups.get(); *group; ++group) {
    const std::string name = *group;
    if (name.compare(0, std::strlen(kHeader), kHeader) != 0) {
      // The number at the end has to match as well as the overall likeness, so "resolutionset3" is
      // not taken for a misspelling of set 1. If several groups resemble the same set, the last
      // one is kept.
      for (int n = 1; n <= core::kSetSlots; ++n)
        if (almost(name.c_str(), set_group(n).c_str()) && ends_with_number(name, n))
          found.near[n] = name;
      continue;
    }
    // The header group also begins with the prefix, but it is not a set group.
    if (name == kHeader) continue;
    const int n = set_group_number(name.substr(std::strlen(kHeader)));
    if (n > 0) {
      found.present[n] = true;
      continue;
    }
    findings.add(kResolutionConfFile, loaded.lines.group(name), Severity::kWarning,
                 "unknown-group",
                 bracket(name) + " is never read: set groups are " + bracket(set_group(1)) +
                     " to " + bracket(set_group(core::kSetSlots)));
  }
  return found;
}

// Where loading stops at a group of set n: "... and initialization fails" when no set reached
// the list builder before it.
Severity stop_severity(const res::SlotAccount &set) {
  return set.leaves_nothing ? Severity::kError : Severity::kWarning;
}

// Set groups beyond the count, missing within it, or misspelled.
void check_set_group_names(Findings &findings, const KeyFileLines &lines, const Header &header,
                           const res::LoadAccount &load, const SetGroups &found,
                           ConfigFacts &facts) {
  const char *file = kResolutionConfFile;
  for (int n = 1; n <= core::kSetSlots; ++n) {
    const std::string group = set_group(n);
    const res::SlotAccount &set = load.slots[n - 1];
    findings.about_set(n);
    if (header.count_known && !set.counted && found.present[n])
      findings.add(file, lines.group(group), Severity::kWarning, "set-count-groups",
                   bracket(group) + " is never read: NumberOfResolutionSets is " +
                       std::to_string(header.count));
    const bool missing = header.count_known && load.assessed(n - 1) == res::SlotLoad::kMissing;
    const char *stop = set.leaves_nothing ? ": no set loads and initialization fails"
                                          : ": loading stops there";
    if (missing && !found.near[n].empty()) {
      facts.defined_sets.insert(n);  // sets.conf may name it: that is not a second fault
      findings.add(file, lines.group(found.near[n]), stop_severity(set), "misspelled-group",
                   bracket(found.near[n]) + " is not read (did you mean " + bracket(group) +
                       "? letter case counts), so that set group is missing" + stop);
    } else if (!found.near[n].empty()) {
      findings.add(file, lines.group(found.near[n]), Severity::kWarning, "misspelled-group",
                   bracket(found.near[n]) + " is never read (did you mean " + bracket(group) +
                       "? letter case counts)");
    } else if (missing) {
      findings.add(file, lines.key(kHeader, "NumberOfResolutionSets"), stop_severity(set),
                   "set-count-groups",
                   "NumberOfResolutionSets is " + std::to_string(header.count) +
                       " but there is no " + bracket(group) + stop);
    }
  }
  findings.about_set(0);
}

// The four values of a set group; false when one does not read.
bool read_set_values(GKeyFile *key_file, const std::string &group, SetText *text) {
  std::string *const values[] = {&text->name, &text->defaults, &text->visible, &text->hidden};
  for (int k = 0; k < 4; ++k) {
    res::GChars value(g_key_file_get_string(key_file, group.c_str(), kSetKeys[k], nullptr));
    if (!value) return false;
    *values[k] = value.get();
  }
  return true;
}

// The four keys of each set group that is read, and the set's lists.
void check_set_groups(Findings &findings, const LoadedKeyFile &loaded, const Header &header,
                      const res::LoadAccount &load, const SetGroups &found, ConfigFacts &facts) {
  GKeyFile *key_file = loaded.key_file.get();
  SetContext ctx;
  for (int n = 1; n <= header.count; ++n) {
    if (!found.present[n]) continue;
    const std::string group = set_group(n);
    facts.defined_sets.insert(n);
    findings.about_set(n);
    check_unknown_keys(findings, loaded, kResolutionConfFile, group, kSetKeys, 4);
    SetText text;
    const bool readable = read_set_values(key_file, group, &text);
    if (!header.count_known) {  // loading does not get as far as the set groups: style alone
      if (readable)
        lint_set(findings, loaded.lines, text, n, {}, res::SlotLoad::kNotCounted, ctx);
      continue;
    }
    const res::SlotAccount &set = load.slots[n - 1];
    const res::SlotLoad made = load.assessed(n - 1);
    if (made == res::SlotLoad::kIncomplete) {
      const std::string consequence = set.leaves_nothing ? "no set loads and initialization fails"
                                                         : "loading stops at this set";
      for (const char *key : set.missing_keys)
        report_unreadable_key(findings, loaded.lines, kResolutionConfFile, key_file, group, key,
                              kText, stop_severity(set), consequence, kSetKeys, 4);
      continue;
    }
    if (made != res::SlotLoad::kLoaded && made != res::SlotLoad::kRejected) continue;
    facts.existing_sets.insert(n);
    if (readable) lint_set(findings, loaded.lines, text, n, set, made, ctx);
  }
  findings.about_set(0);
  facts.capture_modes = ctx.first_modes;
}

// The findings of reading the file (a key given twice) that stand in a set group are about
// that set.
void place_file_findings(Findings &findings, const LoadedKeyFile &loaded) {
  std::vector<std::pair<int, int>> groups;
  Strv names(g_key_file_get_groups(loaded.key_file.get(), nullptr));
  for (gchar **group = names.get(); *group; ++group) {
    const std::string name = *group;
    const bool set_group = name.compare(0, std::strlen(kHeader), kHeader) == 0 && name != kHeader;
    groups.emplace_back(loaded.lines.group(name),
                        set_group ? set_group_number(name.substr(std::strlen(kHeader))) : 0);
  }
  std::sort(groups.begin(), groups.end());
  findings.about_sets_by_line(kResolutionConfFile, groups);
}

}  // namespace

ConfigFacts check_resolution_conf(Findings &findings) {
  ConfigFacts facts;
  const char *file = kResolutionConfFile;
  LoadedKeyFile loaded;
  const LoadResult result = load_key_file(findings, core::config_paths().resolution_conf, file,
                                          Severity::kError, "initialization fails", &loaded);
  if (result == LoadResult::kMissing)
    findings.add(file, 0, Severity::kError, "unreadable",
                 "the file is missing: initialization fails");
  if (result != LoadResult::kLoaded) return facts;
  place_file_findings(findings, loaded);
  const res::LoadAccount load = res::declared_account();
  Header header;
  if (!check_header(findings, loaded, load, facts, header)) return facts;
  const SetGroups found = find_set_groups(findings, loaded);
  check_set_group_names(findings, loaded.lines, header, load, found, facts);
  check_set_groups(findings, loaded, header, load, found, facts);
  return facts;
}

}  // namespace ctl
