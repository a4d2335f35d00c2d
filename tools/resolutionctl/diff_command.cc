// SPDX-License-Identifier: MIT
// `diff ROOT1 ROOT2`: what a firmware update changes for client processes. Both trees are
// loaded in turn as the library loads a device's configuration; for every set, capture mode
// and channel the lists, defaults and maxima are compared.
#include <resolution.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "answer.h"
#include "commands.h"
#include "account/holders.h"
#include "account/core_view.h"
#include "messages.h"
#include "output.h"

namespace ctl {
namespace {

// The names of a tree's entries, defaults and maxima, each kept once: lists hold catalogue
// names, so however many capture modes a tree has, a few hundred names make up all of them.
// Id 0 is "" (no name).
class Names {
 public:
  Names() { id(""); }
  uint32_t id(const char *name) {
    const auto [at, added] = ids_.emplace(name, static_cast<uint32_t>(names_.size()));
    if (added) names_.push_back(&at->first);
    return at->second;
  }
  const std::string &name(uint32_t id) const { return *names_[id]; }
  size_t size() const { return names_.size(); }

 private:
  std::unordered_map<std::string, uint32_t> ids_;
  std::vector<const std::string *> names_;  // by id, into ids_ (its nodes never move)
};

// One capture mode: its entries as name id << 1 | hidden, in list order.
struct ModeSnapshot {
  std::vector<uint32_t> entries;
  uint32_t default_name = 0;  // 0 when none
  uint32_t maximum = 0;       // first entry
  uint32_t visible_maximum = 0;
  bool operator==(const ModeSnapshot &o) const {
    return entries == o.entries && default_name == o.default_name && maximum == o.maximum &&
           visible_maximum == o.visible_maximum;
  }
};

struct SetSnapshot {
  std::string name;
  std::vector<ModeSnapshot> modes;
};

using TreeSnapshot = std::map<int, SetSnapshot>;  // set number -> set

// diff(1)'s status for trouble: neither "same" nor "different".
constexpr int kExitTrouble = 2;

ModeSnapshot snapshot_mode(Names &names, int set, int mode) {
  ModeSnapshot m;
  const resolution_entry *list = get_resolution_list_r(set, mode + 1);
  for (const resolution_entry *e = list; e->name; ++e) {
    m.entries.push_back(names.id(e->name) << 1 | (e->hidden ? 1u : 0u));
    if (!m.visible_maximum && !e->hidden) m.visible_maximum = m.entries.back() >> 1;
  }
  m.entries.shrink_to_fit();
  if (!m.entries.empty()) m.maximum = m.entries.front() >> 1;
  const res::GChars name(get_default_resolution_name_r(set, mode + 1));
  if (name) m.default_name = names.id(name.get());
  return m;
}

// Loads the configuration below root as a client process does and records every loaded
// set. The load reads no status-cache record, so no allowed sets apply: the comparison is of
// the trees, for any hardware, and nothing of the device's own records is used.
TreeSnapshot snapshot(Invocation &inv, const std::string &root, Names &names) {
  inv.root = root;
  inv.apply_root();
  LoadOptions options;
  options.failure_status = kExitTrouble;
  options.without_records = true;
  initialize_library(inv, options);
  TreeSnapshot tree;
  for (const LoadedSetView &set : core::sets()) {
    if (set.capture_modes == 0) continue;
    SetSnapshot &s = tree[set.number];
    s.name = set.has_name ? set.name : "";
    s.modes.reserve(static_cast<size_t>(set.capture_modes));
    for (int mode = 0; mode < set.capture_modes; ++mode)
      s.modes.push_back(snapshot_mode(names, set.number, mode));
  }
  libs_resolution_free();
  return tree;
}

struct Change {
  int set;
  int mode;  // -1: the set as a whole
  std::string what;   // "added", "removed", "default", ...; "" for a count of changes not shown
  std::string before, after;
  size_t more_changes = 0;  // a count: the changes not shown (of the capture mode, or the set)
  size_t more_modes = 0;    // a count of the set: the capture modes whose changes are not shown
};

// A change of every entry in thousands of capture modes is not read line by line: per set
// the changes of this many capture modes are shown, per capture mode this many, and the rest
// counted. What diff prints is so bounded by the sets, whatever the size of the trees.
constexpr size_t kShownChangesPerMode = 20;
constexpr size_t kShownModesPerSet = 10;

// The changes shown, with counts in place of those that are not.
class Changes {
 public:
  void add_set_change(Change change) {
    ++total_;
    shown_.push_back(std::move(change));
  }
  // One capture mode's changes (all of the same set and mode).
  void add_mode(std::vector<Change> &&mode_changes) {
    if (mode_changes.empty()) return;
    total_ += mode_changes.size();
    const int set = mode_changes.front().set;
    if (set != set_) close_set(set);
    if (++set_modes_ > kShownModesPerSet) {
      set_more_ += mode_changes.size();
      return;
    }
    const size_t more = mode_changes.size() - std::min(mode_changes.size(), kShownChangesPerMode);
    mode_changes.resize(mode_changes.size() - more);
    Change count{set, mode_changes.front().mode, "", "", "", more, 0};
    for (Change &c : mode_changes) shown_.push_back(std::move(c));
    if (more) shown_.push_back(std::move(count));
  }
  // Ends the counting of the set's capture modes.
  void close_set(int next) {
    if (set_modes_ > kShownModesPerSet)
      shown_.push_back({set_, -1, "", "", "", set_more_, set_modes_ - kShownModesPerSet});
    set_ = next;
    set_modes_ = 0;
    set_more_ = 0;
  }
  const std::vector<Change> &shown() const { return shown_; }
  size_t total() const { return total_; }

 private:
  std::vector<Change> shown_;
  size_t total_ = 0;
  int set_ = 0;
  size_t set_modes_ = 0;  // of set_, with changes
  size_t set_more_ = 0;   // changes of set_'s capture modes beyond those shown
};

// Stands in for a capture mode that only one tree has, with no entries and empty names.
const ModeSnapshot kNoMode;

// Marks per name id, for the entries of one capture mode: 0 absent, 1 visible, 2 hidden.
class Marks {
 public:
  explicit Marks(size_t names) : marks_(names, 0) {}
  void set(const std::vector<uint32_t> &entries) {
    for (uint32_t e : entries) marks_[e >> 1] = static_cast<uint8_t>(1 + (e & 1));
  }
  void clear(const std::vector<uint32_t> &entries) {
    for (uint32_t e : entries) marks_[e >> 1] = 0;
  }
  uint8_t operator[](uint32_t entry) const { return marks_[entry >> 1]; }

 private:
  std::vector<uint8_t> marks_;
};

std::vector<Change> compare_mode(int set, int mode, const ModeSnapshot &a, const ModeSnapshot &b,
                                 const Names &names, Marks &marks) {
  std::vector<Change> changes;
  if (a == b) return changes;
  const auto name = [&](uint32_t id) { return names.name(id); };
  marks.set(b.entries);
  for (uint32_t e : a.entries) {
    const bool hidden = e & 1;
    if (!marks[e])
      changes.push_back({set, mode, "removed", name(e >> 1), ""});
    else if (marks[e] - 1 != hidden)
      changes.push_back({set, mode, hidden ? "now visible" : "now hidden", name(e >> 1), name(e >> 1)});
  }
  marks.clear(b.entries);
  marks.set(a.entries);
  for (uint32_t e : b.entries)
    if (!marks[e])
      changes.push_back({set, mode, "added", "", name(e >> 1) + ((e & 1) ? " (hidden)" : "")});
  marks.clear(a.entries);
  if (a.default_name != b.default_name)
    changes.push_back({set, mode, "default", name(a.default_name), name(b.default_name)});
  if (a.maximum != b.maximum)
    changes.push_back({set, mode, "maximum", name(a.maximum), name(b.maximum)});
  if (a.visible_maximum != b.visible_maximum)
    changes.push_back({set, mode, "visible maximum", name(a.visible_maximum), name(b.visible_maximum)});
  return changes;
}

void compare_set(int n, const SetSnapshot &a, const SetSnapshot &b, const Names &names,
                 Changes &changes) {
  if (a.name != b.name) changes.add_set_change({n, -1, "name", a.name, b.name});
  const size_t modes = std::max(a.modes.size(), b.modes.size());
  if (a.modes.size() != b.modes.size())
    changes.add_set_change({n, -1, "capture modes", std::to_string(a.modes.size()),
                            std::to_string(b.modes.size())});
  Marks marks(names.size());
  for (size_t m = 0; m < modes; ++m)
    changes.add_mode(compare_mode(n, static_cast<int>(m), m < a.modes.size() ? a.modes[m] : kNoMode,
                                  m < b.modes.size() ? b.modes[m] : kNoMode, names, marks));
  changes.close_set(0);
}

Changes compare(const TreeSnapshot &a, const TreeSnapshot &b, const Names &names) {
  Changes changes;
  std::map<int, bool> numbers;
  for (const auto &[n, s] : a) numbers[n] = true;
  for (const auto &[n, s] : b) numbers[n] = true;
  for (const auto &[n, unused] : numbers) {
    const auto ia = a.find(n), ib = b.find(n);
    if (ib == b.end())
      changes.add_set_change({n, -1, "set removed", ia->second.name, ""});
    else if (ia == a.end())
      changes.add_set_change({n, -1, "set added", "", ib->second.name});
    else
      compare_set(n, ia->second, ib->second, names, changes);
  }
  return changes;
}

// A set's Name of any length costs a line of at most this many characters.
constexpr size_t kLongestShownName = 200;

// Text for a line: escaped, and cut (marked "...") past kLongestShownName characters.
std::string shown(const std::string &text) {
  std::string escaped = printable(text.substr(0, kLongestShownName + 1));
  if (text.size() > kLongestShownName || escaped.size() > kLongestShownName)
    escaped = escaped.substr(0, kLongestShownName) + "...";
  return escaped;
}

// For JSON: the text (as UTF-8, or escaped), cut past kLongestShownName bytes.
std::string json_text(const std::string &text) {
  return text.size() > kLongestShownName ? shown(text) : utf8_or_printable(text);
}

// Called for both trees before either is loaded. The status is given explicitly because 1 would
// mean that the trees differ.
void require_tree(const std::string &root) {
  if (!g_file_test(root.c_str(), G_FILE_TEST_IS_DIR))
    throw Failure(printable(root) + (g_file_test(root.c_str(), G_FILE_TEST_EXISTS)
                                         ? ": not a folder"
                                         : ": no such configuration tree"),
                  kExitTrouble);
}

// The cells "set", "capture_mode" and "channel" of a row (JSON null for the set as a whole).
void add_place(std::vector<Value> &row, const Change &c) {
  row.push_back(integer_value(c.set));
  row.push_back(c.mode >= 0 ? integer_value(c.mode) : null_value(""));
  row.push_back(c.mode >= 0 ? integer_value(c.mode + 1) : null_value(""));
}

// "set 2" or "set 2, capture mode 0 (channel 1)", from a row's first cells.
std::string where(const std::vector<Value> &row) {
  std::string text = "set " + row[0].lines.at(0);
  if (!row[1].lines.at(0).empty())
    text += ", capture mode " + row[1].lines.at(0) + " (channel " + row[2].lines.at(0) + ")";
  return text;
}

// A name before or after: JSON null when there is none (the text "none"), else the name cut
// past kLongestShownName (JSON as UTF-8 or escaped, the text escaped).
Value name_value(const std::string &name) {
  if (name.empty()) return null_value("none");
  return with_text(text_value(json_text(name).c_str()), {shown(name)});
}

// The changes shown: {"set", "capture_mode", "channel", "change", "before", "after"}; a line
// each, "set 1, capture mode 0 (channel 1): default 1280x720 -> 1920x1080".
Value changes_value(const Changes &changes) {
  static const std::vector<Column> kColumns = {
      {"set", "set"},       {"capture_mode", "capture mode"}, {"channel", "channel"},
      {"change", "change"}, {"before", "before"},             {"after", "after"}};
  std::vector<std::vector<Value>> rows;
  for (const Change &c : changes.shown()) {
    if (c.what.empty()) continue;
    std::vector<Value> row;
    add_place(row, c);
    row.push_back(text_value(c.what.c_str()));
    row.push_back(name_value(c.before));
    row.push_back(name_value(c.after));
    rows.push_back(std::move(row));
  }
  TableForm form;
  form.line = [](const std::vector<Value> &row) {
    const std::string &what = row[3].lines.at(0);
    std::string line = where(row) + ": " + what + " ";
    if (what == "added" || what == "set added") return line + row[5].lines.at(0);
    if (what == "removed" || what == "set removed" || what == "now hidden" || what == "now visible")
      return line + row[4].lines.at(0);
    return line + row[4].lines.at(0) + " -> " + row[5].lines.at(0);
  };
  return table_value(kColumns, std::move(rows), form);
}

// The counts of changes not shown: {"set", "capture_mode", "channel", "changes",
// "capture_modes"}; a line each, "set 1: 62 changes of 2 more capture modes not shown" or
// "set 1, capture mode 9 (channel 10): 11 more changes not shown".
Value omitted_value(const Changes &changes) {
  static const std::vector<Column> kColumns = {
      {"set", "set"},         {"capture_mode", "capture mode"},        {"channel", "channel"},
      {"changes", "changes"}, {"capture_modes", "capture modes"}};
  std::vector<std::vector<Value>> rows;
  for (const Change &c : changes.shown()) {
    if (!c.what.empty()) continue;
    std::vector<Value> row;
    add_place(row, c);
    // The counts' text says what they count: the changes of the capture mode beyond those
    // shown, or the changes of the set's capture modes beyond those shown.
    row.push_back(with_text(integer_value(static_cast<gint64>(c.more_changes)),
                            {c.mode >= 0 ? count_of(c.more_changes, "more change", "more changes")
                                         : count_of(c.more_changes, "change", "changes")}));
    row.push_back(with_text(integer_value(static_cast<gint64>(c.more_modes)),
                            {count_of(c.more_modes, "more capture mode", "more capture modes")}));
    rows.push_back(std::move(row));
  }
  TableForm form;
  form.line = [](const std::vector<Value> &row) {
    if (!row[1].lines.at(0).empty()) return where(row) + ": " + row[3].lines.at(0) + " not shown";
    return where(row) + ": " + row[3].lines.at(0) + " of " + row[4].lines.at(0) + " not shown";
  };
  return table_value(kColumns, std::move(rows), form);
}

// The text: the lines of both tables in the order of the changes, a count where the changes
// it counts would be; "no changes" when there are none.
Value changes_text(const Changes &changes, const Value &shown, const Value &omitted) {
  if (changes.shown().empty()) return with_text(null_value(""), {"no changes"});
  std::vector<std::string> lines;
  size_t next_change = 0, next_count = 0;
  for (const Change &c : changes.shown())
    lines.push_back(c.what.empty() ? omitted.lines.at(next_count++) : shown.lines.at(next_change++));
  return with_text(null_value(""), std::move(lines));
}

Answer changes_answer(const std::string &before, const std::string &after,
                      const Changes &changes) {
  Value shown = changes_value(changes), omitted = omitted_value(changes);
  Value text = changes_text(changes, shown, omitted);
  Answer answer;
  answer.json_only("before", text_value(utf8_or_printable(before).c_str()))
      .json_only("after", text_value(utf8_or_printable(after).c_str()))
      .json_only("total", integer_value(static_cast<gint64>(changes.total())))
      .json_only("changes", std::move(shown))
      .json_only("omitted", std::move(omitted))
      .text_only("", std::move(text));
  return answer;
}

}  // namespace

int run_diff(Invocation &inv) {
  const std::vector<std::string> rest = inv.parse(
      nullptr, "ROOT1 ROOT2",
      "Shows what changes for client processes between the configuration trees ROOT1 "
      "(before) and ROOT2\n(after): per set, capture mode and channel the entries added, "
      "removed, hidden or shown, and\nthe default, maximum and visible maximum.",
      "Both trees are loaded as the library loads a device's configuration, reading no "
      "record of the\nstatus cache: every set is allowed.\n"
      "\n"
      "Exit status: 0 when nothing changes, 1 when something does, 2 on trouble (as "
      "diff(1)): wrong\nusage, a tree that does not exist, or a tree without a usable set "
      "(after its reasons).");
  if (rest.size() != 2) throw UsageError("diff needs two configuration trees", inv.command);
  if (!inv.root.empty()) throw UsageError("diff takes its trees as arguments, not --root", inv.command);
  require_tree(rest[0]);
  require_tree(rest[1]);

  Names names;
  const TreeSnapshot before = snapshot(inv, rest[0], names);
  const TreeSnapshot after = snapshot(inv, rest[1], names);
  const Changes changes = compare(before, after, names);

  changes_answer(rest[0], rest[1], changes).print(inv);
  return changes.total() == 0 ? kExitOk : kExitFailure;
}

}  // namespace ctl
