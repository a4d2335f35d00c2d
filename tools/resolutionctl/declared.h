// SPDX-License-Identifier: MIT
// What resolution.conf below the root declares: the account of a load from no status-cache
// record (account/load_account.h). Initialization does not read a set that the hardware does
// not allow, so the library's state has no Name for it; this says which sets exist and what
// they are called whether they were read or not.
#pragma once

#include <string>

#include "account/core_view.h"

namespace ctl {

struct DeclaredSets {
  bool readable = false;  // the header could be read
  bool indexing = false;
  int count = 0;          // the set groups that initialization reads
  bool present[core::kSetSlots + 1] = {};  // [n]: group ResolutionSet<n> exists, within count
  std::string names[core::kSetSlots + 1];  // its Name, "" when it has none
  bool has_name[core::kSetSlots + 1] = {};

  // Whether set `number` is declared: within 1..count and its group exists.
  bool exists(int number) const;
  // The first declared set of that Name (letter case counts), or 0.
  int named(const std::string &name) const;
  // " (did you mean 'Corridor'?)" for the declared Name closest to a name that none is, when
  // it is close; "" otherwise.
  std::string suggestion(const std::string &name) const;
};

// Read anew on every call: --root and the files may change between calls (diff).
DeclaredSets declared_sets();

}  // namespace ctl
