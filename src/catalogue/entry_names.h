// Catalogue names looked up ignoring ASCII case, through hash tables that the compiler builds
// from the catalogue: they are constant data, shared by every process that maps the library,
// and no process builds or dirties anything for them.
//
// Two kinds of name: selection names (what configuration names; unique ignoring case, so
// each finds one row) and entry names (list names and aliases, what list entries carry). An
// entry name gets a number, equal for names equal ignoring case, so that a list can index its
// entries by name number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"

namespace res {

// Catalogue row whose selection name equals [name, name + length) ignoring ASCII case, or -1.
int catalogue_row_of(const char *name, size_t length);

// The number of an entry name ignoring ASCII case, or -1 when no entry carries it.
int entry_name_number(const char *name);

// Numbers run from 0 to entry_name_count() - 1.
int entry_name_count();

// The number of a row's list name, and of its alias (-1 without one).
int list_name_number(int row);
int alias_number(int row);

}  // namespace res
