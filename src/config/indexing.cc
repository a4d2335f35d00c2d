// SPDX-License-Identifier: MIT
#include "config/indexing.h"

#include <cerrno>
#include <cstring>

#include "catalogue/catalogue.h"
#include "common/decimal.h"
#include "common/log.h"
#include "common/paths.h"
#include "config/init.h"
#include "config/list_builder.h"
#include "scache/records.h"

namespace res {

void format_max_key(char (&key)[kMaxKeySize], int width, int height) {
  static_assert(kMaxKeySize >= 24, "room for two ints, the 'x' and the NUL");
  write_size_text(key, width, height);
}

bool has_max_row(ConfigFile &key_file, uint32_t width, uint32_t height, char (&key)[kMaxKeySize]) {
  format_max_key(key, static_cast<int>(width), static_cast<int>(height));
  return key_file.has_key(kMaxGroup, key);
}

bool load_maxresolution_conf(ConfigFile &key_file) {
  Error error;
  if (key_file.load(paths().maxresolution_conf, error.out())) return true;
  log(LOG_ERR, "Failed to load /usr/share/resolutions/maxresolution.conf: %s", error.message());
  // GLib keeps what it parsed before a syntax error; a file that failed to load must not
  // answer any lookup, so drop that part again.
  key_file.load_text("", 0, nullptr);
  return false;
}

void fallback_list_text(uint32_t width, uint32_t height, char (&text)[kMaxKeySize]) {
  for (int row = 0; row < kCatalogueRows; ++row) {
    const resolution_def def = catalogue_row(row);
    if (def.width <= width && def.height <= height) {
      format_max_key(text, static_cast<int>(def.width), static_cast<int>(def.height));
      return;
    }
  }
  format_max_key(text, kUnreadMaximumWidth, kUnreadMaximumHeight);
}

}  // namespace res
