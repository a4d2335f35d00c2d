// Catalogue names looked up ignoring ASCII case, through hash tables that the compiler builds
// from the catalogue: they are constant data, shared by every process that maps the library,
// and no process builds or dirties anything for them.
//
// Two kinds of name: selection names (what configuration names; unique ignoring case, so
// each finds one row) and entry names (list names and aliases, what list entries carry).
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"

namespace res {

// Catalogue row whose selection name equals [name, name + length) ignoring ASCII case, or -1.
int catalogue_row_of(const char *name, size_t length);

// Where the list entries of one entry name are. Entry names equal ignoring case are the same
// text in the catalogue, so every entry of the name carries `text`, this very pointer; and
// they come from rows of the given widths (widest first, ended by 0). Lists are in catalogue
// order and so widest first: the entries of one width stand together.
struct NamedEntries {
  const char *text;  // null when no entry carries the name
  const uint16_t *widths;
};

// The entries named `name` ignoring ASCII case.
NamedEntries entries_named(const char *name);

}  // namespace res
