// SPDX-License-Identifier: MIT
#include "declared.h"

#include "account/load_account.h"

#include "text_util.h"
#include "output.h"

namespace ctl {

bool DeclaredSets::exists(int number) const {
  return number >= 1 && number <= count && present[number];
}

int DeclaredSets::named(const std::string &name) const {
  for (int n = 1; n <= count; ++n)
    if (present[n] && has_name[n] && names[n] == name) return n;
  return 0;
}

std::string DeclaredSets::suggestion(const std::string &name) const {
  std::string closest;
  size_t best = 0;
  for (int n = 1; n <= count; ++n) {
    if (!present[n] || !has_name[n] || names[n].empty()) continue;
    const size_t distance = edit_distance(names[n], name);
    if (closest.empty() || distance < best) {
      closest = names[n];
      best = distance;
    }
  }
  // Names are short: two edits away is a typing error, more is another name.
  if (closest.empty() || best > 2) return "";
  return " (did you mean '" + shown(closest) + "'?" +
         (best == 0 ? " letter case counts)" : ")");
}

DeclaredSets declared_sets() {
  // What a load from no record makes of the tree: it reads every set group up to the count
  // (none is filtered out), and names those it does not get to.
  const res::LoadAccount load = res::declared_account();
  DeclaredSets declared;
  declared.readable = load.indexing_mode.read;
  declared.indexing = load.indexing;
  if (!declared.readable || declared.indexing) return declared;
  declared.count = load.counted_sets;
  for (int n = 1; n <= declared.count; ++n) {
    const res::SlotAccount &set = load.slots[n - 1];
    declared.present[n] = set.group_present;
    declared.has_name[n] = set.has_name;
    declared.names[n] = set.name;
  }
  return declared;
}

}  // namespace ctl
