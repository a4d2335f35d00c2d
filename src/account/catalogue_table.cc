// SPDX-License-Identifier: MIT
// The catalogue as a table of rows with pointers, for programs that link the internal archive.
// The shared library leaves this file out (src/CMakeLists.txt): its pointers would need
// relocating in every process.
#include "catalogue/catalogue.h"

namespace res {
namespace {

struct Table {
  resolution_def rows[kCatalogueRows + 1] = {};
  Table() {
    for (int row = 0; row < kCatalogueRows; ++row) rows[row] = catalogue_row(row);
  }
};

const Table g_table;

}  // namespace

const resolution_def (&resolution_catalogue)[kCatalogueRows + 1] = g_table.rows;

}  // namespace res
