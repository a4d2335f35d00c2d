// SPDX-License-Identifier: MIT
#include "declared.h"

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
  const DeclaredView view = core::declared();
  DeclaredSets declared;
  declared.readable = view.readable;
  declared.indexing = view.indexing;
  declared.count = view.count;
  for (int n = 1; n <= view.count; ++n) {
    const DeclaredView::Set &set = view.sets[n - 1];
    declared.present[n] = set.present;
    declared.has_name[n] = set.has_name;
    declared.names[n] = set.name;
  }
  return declared;
}

}  // namespace ctl
