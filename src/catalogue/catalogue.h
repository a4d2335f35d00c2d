// SPDX-License-Identifier: MIT
// The built-in resolution catalogue and the aspect-class table: constant data, read in
// order.
#pragma once

#include <cstdint>

namespace res {

// One catalogue row.
struct resolution_def {
  const char *name;       // selection name, unique ignoring ASCII case; NULL ends the table
  const char *list_name;  // name carried by list entries built from the row
  const char *alias;      // second name, or NULL
  uint32_t width;
  uint32_t height;
  uint64_t flags;  // aspect bit and RES_FLAG_* bits; only the low 32 bits are ever read
};

// One aspect class; its position in aspect_table is its priority. The name is held in the row,
// not pointed at, so that the table needs no relocation in the shared library.
constexpr int kAspectNameSize = 6;  // "16:10" and its NUL
struct aspect_def {
  uint32_t flag;
  char name[kAspectNameSize];  // "" in the terminator
};

constexpr int kCatalogueRows = 264;
constexpr int kAspectClasses = 18;

// The longest text a list's names joined with ',' can be: every row's list name and alias
// once (a list holds each row at most once), without the terminating NUL. catalogue.cc checks
// it against the rows.
constexpr int kLongestJoinedNames = 2594;

// The catalogue as the library reads it (catalogue/catalogue.cc makes it at compile time):
// rows without pointers, their names offsets into one text, so that the table needs no
// relocation in the shared library. Offset 0 holds the empty text that stands for no alias.
struct CompactRow {
  uint16_t name;
  uint16_t list_name;
  uint16_t alias;  // 0: none
  uint32_t width;
  uint32_t height;
  uint32_t flags;
};
constexpr int kCatalogueTextSize = 2582;  // every name once, NUL-terminated, after offset 0
struct CompactCatalogue {
  char text[kCatalogueTextSize] = {};
  CompactRow rows[kCatalogueRows] = {};
};
extern const CompactCatalogue compact_catalogue;

// Row 0 .. kCatalogueRows - 1 of the catalogue. Its names point into the catalogue's constant
// text, which list entries carry.
inline resolution_def catalogue_row(int row) {
  const CompactRow &r = compact_catalogue.rows[row];
  const char *text = compact_catalogue.text;
  return {text + r.name, text + r.list_name, r.alias ? text + r.alias : nullptr,
          r.width, r.height, r.flags};
}

// The same rows as a table of kCatalogueRows rows, then a terminator row whose name is NULL,
// filled before main() runs. Only for programs that link the internal archive (tests, tools):
// the shared library reads catalogue_row(), whose rows need no relocation.
extern const resolution_def (&resolution_catalogue)[kCatalogueRows + 1];
// kAspectClasses rows in priority order, then the terminator {0, ""}.
extern const aspect_def aspect_table[kAspectClasses + 1];

// Priority of the single class in flags & RES_ASPECT_MASK, or -1.
int aspect_prio(uint32_t flags);
// Name of that class, or nullptr.
const char *aspect_name(uint32_t flags);
// The class's two numbers for an exact class bit, else 0 and 0.
void aspect_numbers(int aspect, int *numerator, int *denominator);

}  // namespace res
