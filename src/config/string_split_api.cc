// Exported string splitter: the library's own string_split() for client processes.
#include "common/api.h"
#include "config/string_split.h"
#include "resolution.h"

RES_API char **string_split(const char *text, char separator, int *count) {
  return res::string_split(text, separator, count);
}

