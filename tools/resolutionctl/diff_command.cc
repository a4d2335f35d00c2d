// SPDX-License-Identifier: MIT
// `diff ROOT1 ROOT2`: what a firmware update changes for client processes. Both trees are
// loaded in turn as the library loads a device's configuration; for every set, capture mode
// and channel the lists, defaults and maxima are compared.
#include <resolution.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "common/glib_util.h"
#include "core_view.h"
#include "messages.h"
#include "output.h"

namespace ctl {
namespace {

struct Entry {
  std::string name;
  bool hidden;
  bool operator==(const Entry &o) const { return name == o.name && hidden == o.hidden; }
};

struct ModeSnapshot {
  std::vector<Entry> entries;
  std::string default_name;  // "" when none
  std::string maximum;       // first entry
  std::string visible_maximum;
};

struct SetSnapshot {
  std::string name;
  std::vector<ModeSnapshot> modes;
};

using TreeSnapshot = std::map<int, SetSnapshot>;  // set number -> set

// diff(1)'s status for trouble: neither "same" nor "different".
constexpr int kExitTrouble = 2;

// Loads the configuration below root as a client process does and records every loaded
// set. The load reads no status-cache record, so no allowed sets apply: the comparison is of
// the trees, for any hardware, and nothing of the device's own records is used.
TreeSnapshot snapshot(Invocation &inv, const std::string &root) {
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
    for (int mode = 0; mode < set.capture_modes; ++mode) {
      ModeSnapshot m;
      const resolution_entry *list = get_resolution_list_r(set.number, mode + 1);
      for (const resolution_entry *e = list; e->name; ++e) m.entries.push_back({e->name, e->hidden != 0});
      if (list[0].name) m.maximum = list[0].name;
      for (const resolution_entry *e = list; e->name; ++e)
        if (!e->hidden) {
          m.visible_maximum = e->name;
          break;
        }
      const res::GChars name(get_default_resolution_name_r(set.number, mode + 1));
      if (name) m.default_name = name.get();
      s.modes.push_back(m);
    }
  }
  libs_resolution_free();
  return tree;
}

struct Change {
  int set;
  int mode;  // -1: the set as a whole
  std::string what;   // "added", "removed", "default", ...
  std::string before, after;
};

const ModeSnapshot kNoMode;

void compare_mode(int set, int mode, const ModeSnapshot &a, const ModeSnapshot &b,
                  std::vector<Change> &changes) {
  const auto find = [](const std::vector<Entry> &entries, const std::string &name) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const Entry &e) { return e.name == name; });
  };
  for (const Entry &e : a.entries) {
    const auto other = find(b.entries, e.name);
    if (other == b.entries.end())
      changes.push_back({set, mode, "removed", e.name, ""});
    else if (other->hidden != e.hidden)
      changes.push_back({set, mode, e.hidden ? "now visible" : "now hidden", e.name, e.name});
  }
  for (const Entry &e : b.entries)
    if (find(a.entries, e.name) == a.entries.end())
      changes.push_back({set, mode, "added", "", e.name + (e.hidden ? " (hidden)" : "")});
  if (a.default_name != b.default_name)
    changes.push_back({set, mode, "default", a.default_name, b.default_name});
  if (a.maximum != b.maximum) changes.push_back({set, mode, "maximum", a.maximum, b.maximum});
  if (a.visible_maximum != b.visible_maximum)
    changes.push_back({set, mode, "visible maximum", a.visible_maximum, b.visible_maximum});
}

std::vector<Change> compare(const TreeSnapshot &a, const TreeSnapshot &b) {
  std::vector<Change> changes;
  std::map<int, bool> numbers;
  for (const auto &[n, s] : a) numbers[n] = true;
  for (const auto &[n, s] : b) numbers[n] = true;
  for (const auto &[n, unused] : numbers) {
    const auto ia = a.find(n), ib = b.find(n);
    if (ib == b.end()) {
      changes.push_back({n, -1, "set removed", ia->second.name, ""});
      continue;
    }
    if (ia == a.end()) {
      changes.push_back({n, -1, "set added", "", ib->second.name});
      continue;
    }
    if (ia->second.name != ib->second.name)
      changes.push_back({n, -1, "name", ia->second.name, ib->second.name});
    const size_t modes = std::max(ia->second.modes.size(), ib->second.modes.size());
    if (ia->second.modes.size() != ib->second.modes.size())
      changes.push_back({n, -1, "capture modes", std::to_string(ia->second.modes.size()),
                         std::to_string(ib->second.modes.size())});
    for (size_t m = 0; m < modes; ++m)
      compare_mode(n, static_cast<int>(m),
                   m < ia->second.modes.size() ? ia->second.modes[m] : kNoMode,
                   m < ib->second.modes.size() ? ib->second.modes[m] : kNoMode, changes);
  }
  return changes;
}

std::string or_none(const std::string &text) { return text.empty() ? "none" : printable(text); }

void require_tree(const std::string &root) {
  if (!g_file_test(root.c_str(), G_FILE_TEST_IS_DIR))
    throw Failure(printable(root) + (g_file_test(root.c_str(), G_FILE_TEST_EXISTS)
                                         ? ": not a folder"
                                         : ": no such configuration tree"),
                  kExitTrouble);
}

void print_changes_json(const std::string &before, const std::string &after,
                        const std::vector<Change> &changes) {
  JsonDocument doc;
  JsonBuilder *b = doc.builder();
  doc.member("before", utf8_or_printable(before));
  doc.member("after", utf8_or_printable(after));
  json_builder_set_member_name(b, "changes");
  json_builder_begin_array(b);
  for (const Change &c : changes) {
    json_builder_begin_object(b);
    doc.member("set", c.set);
    if (c.mode >= 0) {
      doc.member("capture_mode", c.mode);
      doc.member("channel", c.mode + 1);
    } else {
      doc.member_null("capture_mode");
      doc.member_null("channel");
    }
    doc.member("change", c.what);
    doc.member("before", c.before.empty() ? nullptr : utf8_or_printable(c.before).c_str());
    doc.member("after", c.after.empty() ? nullptr : utf8_or_printable(c.after).c_str());
    json_builder_end_object(b);
  }
  json_builder_end_array(b);
  doc.print();
}

void print_changes(const std::vector<Change> &changes) {
  if (changes.empty()) std::printf("no changes\n");
  for (const Change &c : changes) {
    std::string where = "set " + std::to_string(c.set);
    if (c.mode >= 0)
      where += ", capture mode " + std::to_string(c.mode) + " (channel " +
               std::to_string(c.mode + 1) + ")";
    if (c.what == "added" || c.what == "set added")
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

  const TreeSnapshot before = snapshot(inv, rest[0]);
  const TreeSnapshot after = snapshot(inv, rest[1]);
  const std::vector<Change> changes = compare(before, after);

  if (inv.json)
    print_changes_json(rest[0], rest[1], changes);
  else
    print_changes(changes);
  return changes.empty() ? kExitOk : kExitFailure;
}

}  // namespace ctl
