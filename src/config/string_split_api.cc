// SPDX-License-Identifier: MIT
// Exported string splitter: the library's own Split for client processes.
#include "common/api.h"
#include "config/string_split.h"
#include "resolution.h"

RES_API char **string_split(const char *text, char separator, int *count) {
  res::Split pieces(text, separator);
  if (count != nullptr) *count = pieces.size();
  return pieces.release();
}
