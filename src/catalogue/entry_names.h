// Numbers for the names that list entries carry (list names and aliases), equal for names
// equal ignoring ASCII case. Lists index their entries by these numbers, so that a lookup by
// name costs one hash of the asked-for name whatever the list's length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"
#include "common/name_table.h"

namespace res {

struct EntryNames {
  int count = 0;                                  // numbers are 0 .. count - 1
  int16_t list_name_number[kCatalogueRows] = {};  // of each row's list name
  int16_t alias_number[kCatalogueRows] = {};      // of each row's alias, -1 without one
  NameTable numbers;

  EntryNames();
};

// Built once per process, on first use.
const EntryNames &entry_names();

// The number of an entry name ignoring ASCII case, or -1 when no entry carries it.
int entry_name_number(const char *name);

}  // namespace res
