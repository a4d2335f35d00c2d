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

std::string or_none(const std::string &text) { return text.empty() ? "none" : shown(text); }

// For JSON: the text (as UTF-8, or escaped), cut past kLongestShownName bytes.
std::string json_text(const std::string &text) {
  return text.size() > kLongestShownName ? shown(text) : utf8_or_printable(text);
}

void require_tree(const std::string &root) {
  if (!g_file_test(root.c_str(), G_FILE_TEST_IS_DIR))
    throw Failure(printable(root) + (g_file_test(root.c_str(), G_FILE_TEST_EXISTS)
                                         ? ": not a folder"
                                         : ": no such configuration tree"),
                  kExitTrouble);
}

void member_mode(JsonDocument &doc, int mode) {
  if (mode >= 0) {
    doc.member("capture_mode", mode);
    doc.member("channel", mode + 1);
  } else {
    doc.member_null("capture_mode");
    doc.member_null("channel");
  }
}

void print_changes_json(const std::string &before, const std::string &after,
                        const Changes &changes) {
  JsonDocument doc;
  JsonBuilder *b = doc.builder();
  doc.member("before", utf8_or_printable(before));
  doc.member("after", utf8_or_printable(after));
  doc.member("total", static_cast<gint64>(changes.total()));
  json_builder_set_member_name(b, "changes");
  json_builder_begin_array(b);
  for (const Change &c : changes.shown()) {
    if (c.what.empty()) continue;
    json_builder_begin_object(b);
    doc.member("set", c.set);
    member_mode(doc, c.mode);
    doc.member("change", c.what);
    doc.member("before", c.before.empty() ? nullptr : json_text(c.before).c_str());
    doc.member("after", c.after.empty() ? nullptr : json_text(c.after).c_str());
    json_builder_end_object(b);
  }
  json_builder_end_array(b);
  json_builder_set_member_name(b, "omitted");
  json_builder_begin_array(b);
  for (const Change &c : changes.shown()) {
    if (!c.what.empty()) continue;
    json_builder_begin_object(b);
    doc.member("set", c.set);
    member_mode(doc, c.mode);
    doc.member("changes", static_cast<gint64>(c.more_changes));
    doc.member("capture_modes", static_cast<gint64>(c.more_modes));
    json_builder_end_object(b);
  }
  json_builder_end_array(b);
  doc.print();
}

void print_changes(const Changes &changes) {
  if (changes.shown().empty()) std::printf("no changes\n");
  for (const Change &c : changes.shown()) {
    std::string where = "set " + std::to_string(c.set);
    if (c.mode >= 0)
      where += ", capture mode " + std::to_string(c.mode) + " (channel " +
               std::to_string(c.mode + 1) + ")";
    if (c.what.empty() && c.mode >= 0)
      std::printf("%s: %s not shown\n", where.c_str(), count_of(c.more_changes, "more change", "more changes").c_str());
    else if (c.what.empty())
      std::printf("%s: %s of %s not shown\n", where.c_str(),
                  count_of(c.more_changes, "change", "changes").c_str(),
                  count_of(c.more_modes, "more capture mode", "more capture modes").c_str());
    else if (c.what == "added" || c.what == "set added")
      std::printf("%s: %s %s\n", where.c_str(), c.what.c_str(), or_none(c.after).c_str());
    else if (c.what == "removed" || c.what == "set removed" || c.what == "now hidden" ||
             c.what == "now visible")
      std::printf("%s: %s %s\n", where.c_str(), c.what.c_str(), or_none(c.before).c_str());
    else
      std::printf("%s: %s %s -> %s\n", where.c_str(), c.what.c_str(), or_none(c.before).c_str(),
                  or_none(c.after).c_str());
  }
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

  if (inv.json)
    print_changes_json(rest[0], rest[1], changes);
  else
    print_changes(changes);
  return changes.total() == 0 ? kExitOk : kExitFailure;
}

}  // namespace ctl
