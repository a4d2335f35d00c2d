// SPDX-License-Identifier: MIT
// Catalogue names looked up ignoring ASCII case, through hash tables that the compiler builds
// from the catalogue: they are constant data, shared by every process that maps the library,
// and no process builds or dirties anything for them.
//
// Two kinds of name: selection names (what configuration names; unique ignoring case, so
// each finds one row) and entry names (list names and aliases, what list entries carry).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"

namespace res {

// Catalogue row whose selection name equals [name, name + length) ignoring ASCII case, or -1.
int catalogue_row_of(const char *name, size_t length);

// A set of catalogue rows, a bit each: row r is bit r % 64 of word r / 64.
constexpr size_t kRowWords = (kCatalogueRows + 63) / 64;
using RowBits = std::array<uint64_t, kRowWords>;

// Adds to `rows` the row that each comma-separated name of [names, names + length) selects, as
// catalogue_row_of() finds it: none for an empty name or a name of no row. The names hold no
// NUL byte (they are part of a C string). One pass, in which the loads that find each comma
// also make the name's key.
void mark_named_rows(const char *names, size_t length, RowBits &rows);

// The rows that have an alias.
extern const RowBits rows_with_alias;

// Per row, the fields of its entry after the name, as they follow it in a resolution_entry:
// its size and flags, visible; and the offsets in the catalogue's text of its list name and
// alias (as in its CompactRow). A list's entry is its name and a copy of these fields.
struct EntryFields {
  uint32_t width;
  uint32_t height;
  uint32_t flags;
  int32_t hidden;
};
struct RowEntryFields {
  EntryFields of[kCatalogueRows] = {};
  uint16_t list_name[kCatalogueRows] = {};
  uint16_t alias[kCatalogueRows] = {};
};
extern const RowEntryFields row_entry_fields;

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

// Per entry name (by its number): for each width of the rows whose entries carry it, widest
// first, 1 + one such row, then 0.
constexpr int kMostEntryNames = 2 * kCatalogueRows;  // a list name and an alias per row
constexpr int kMostWidthsOfName = 8;
struct EntryNameBlocks {
  uint16_t of[kMostEntryNames][kMostWidthsOfName] = {};
};
extern const EntryNameBlocks entry_name_blocks;

// Where the list entries of one entry name are. Entry names equal ignoring case are the same
// text in the catalogue, so every entry of the name carries `text`, this very pointer; and
// they come from rows of a few widths: blocks() holds, widest first, 1 + a row of each width
// (ended by 0), whose width_blocks[] tell where a list has them. Small enough to be returned
// in registers.
struct NamedEntries {
  const char *text;  // null when no entry carries the name
  uint16_t number;   // the name's number, when `text` is not null
  bool exact;        // the name as asked for is `text`, letter case included
  const uint16_t *blocks() const { return entry_name_blocks.of[number]; }
};

// Every entry's name is the catalogue's text, and its first kEntryNameRoom bytes can be read
// wherever it starts: they hold the name and its NUL, so a copy of them is a copy of the
// name, made without measuring it.
constexpr size_t kEntryNameRoom = 16;

// The entries named `name` ignoring ASCII case.
NamedEntries entries_named(const char *name);

}  // namespace res
