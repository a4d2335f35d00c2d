// SPDX-License-Identifier: MIT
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

// The catalogue rows of one width, which stand together (rows come widest first), as a list
// sees them: a list in catalogue order holds its entries of that width, if any, after at most
// `before` entries (what the rows before can make, with their aliases) and within its first
// `through` entries. So in a list of n entries they lie between positions
// n - (kMostEntries - before) and through, whatever rows the list selects.
struct WidthBlock {
  uint16_t width;
  uint16_t before;
  uint16_t through;
};
// Entries of a list that selects every row: the longest list with aliases.
constexpr int kMostEntries = kCatalogueRows + 48;
// Per row: the block of rows of its width.
struct WidthBlocks {
  WidthBlock of_row[kCatalogueRows] = {};
};
extern const WidthBlocks width_blocks;

// Where the list entries of one entry name are. Entry names equal ignoring case are the same
// text in the catalogue, so every entry of the name carries `text`, this very pointer; and
// they come from rows of a few widths: `blocks` holds, widest first, 1 + a row of each width
// (ended by 0), whose width_blocks[] tell where a list has them.
struct NamedEntries {
  const char *text;  // null when no entry carries the name
  const uint16_t *blocks;
};

// The entries named `name` ignoring ASCII case.
NamedEntries entries_named(const char *name);

}  // namespace res
