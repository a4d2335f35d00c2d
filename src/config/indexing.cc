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
namespace {

constexpr const char *kMaxGroup = "MaxResolution";

// The list text of a maximum size that maxresolution.conf does not name: the first catalogue
// size that fits, else kUnreadMaximumWidth x kUnreadMaximumHeight.
void fallback_list_text(uint32_t width, uint32_t height, char (&text)[32]) {
  for (int row = 0; row < kCatalogueRows; ++row) {
    const resolution_def def = catalogue_row(row);
    if (def.width <= width && def.height <= height) {
      g_snprintf(text, sizeof text, "%dx%d", static_cast<int>(def.width),
                 static_cast<int>(def.height));
      return;
    }
  }
  g_snprintf(text, sizeof text, "%dx%d", kUnreadMaximumWidth, kUnreadMaximumHeight);
}

}  // namespace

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

void compose_indexing_set(LoadedSets &loaded) {
  // Without le-framework.conf the device still has one image source.
  loaded.num_sources = read_number_of_image_sources();
  if (loaded.num_sources < 1) loaded.num_sources = 1;

  ConfigFile key_file;
  loaded.maxresolution_loaded = load_maxresolution_conf(key_file);
  loaded.indexed_sources.resize(loaded.num_sources);

  GStringPtr visible(g_string_new(nullptr));
  GStringPtr hidden(g_string_new(nullptr));
  GStringPtr defaults(g_string_new(nullptr));

  bool have_previous = false;
  int previous_width = 0, previous_height = 0;
  for (int source = 0; source < loaded.num_sources; ++source) {
    int width = 0, height = 0;
    IndexedSource &account = loaded.indexed_sources[source];
    errno = 0;
    account.read_count =
        loaded.without_records ? -1 : read_source_maximum_count(source, &width, &height);
    account.read_errno = account.read_count == 3 ? 0 : (errno != 0 ? errno : ENOENT);
    if (account.read_count != 3 && !loaded.without_records) {
      char group[kGroupNameSize];
      format_source_group(group, source);
      log(LOG_ERR, "Could not read resolution parameters.");
      log(LOG_ERR, "Source = %d, group = %s", source, group);
    }
    if (account.read_count != 3) {  // the size a source without a readable record gets
      width = kUnreadMaximumWidth;
      height = kUnreadMaximumHeight;
    }
    account.width = width;
    account.height = height;
    if (source > 0) {
      g_string_append_c(visible.get(), ';');
      g_string_append_c(hidden.get(), ';');
      g_string_append_c(defaults.get(), ';');
    }
    // An empty item repeats the previous source's list and default.
    if (have_previous && width == previous_width && height == previous_height) {
      const IndexedSource &previous = loaded.indexed_sources[source - 1];
      account.row_found = previous.row_found;
      account.list_text.reset(checked_g_strdup(previous.list_text.get()));
      continue;
    }

    char key[kMaxKeySize];
    format_max_key(key, width, height);
    Error error;
    GChars text(key_file.string(kMaxGroup, key, error.out()));
    char fallback[32];
    const char *list_text = text.get();
    account.row_found = text != nullptr;
    if (!text) {
      fallback_list_text(static_cast<uint32_t>(width), static_cast<uint32_t>(height), fallback);
      list_text = fallback;
      log(LOG_WARNING, "Failed to read %s (using %s) in /usr/share/resolutions/maxresolution.conf: %s",
          key, list_text, error.message());
    }
    account.list_text.reset(checked_g_strdup(list_text));
    g_string_append(visible.get(), list_text);
    const char *comma = std::strchr(list_text, ',');
    g_string_append_len(defaults.get(), list_text,
                        comma ? comma - list_text : static_cast<gssize>(std::strlen(list_text)));

    have_previous = true;
    previous_width = width;
    previous_height = height;
  }

  // Sources of the same maximum have the same list text: each distinct one is looked up in
  // the catalogue once.
  BuiltLists built;
  store_set(loaded, 0,
            build_resolution_lists(visible->str, hidden->str, defaults->str, false, &built));
  init_fallback_sets(loaded, 0);
}

}  // namespace res
