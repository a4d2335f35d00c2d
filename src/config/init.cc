// SPDX-License-Identifier: MIT
#include "config/init.h"

#include <cstdlib>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "common/log.h"
#include "common/tsan.h"
#include "common/paths.h"
#include "config/indexing.h"
#include "config/list_builder.h"
#include "config/load_rules.h"
#include "config/string_split.h"
#include "scache/records.h"

namespace res {
namespace {

constexpr const char *kHeaderGroup = "ResolutionSet";

// Loading the key files leaves free memory between the lists that initialization keeps; as
// long as it is not handed back, every process pays its pages. glibc returns whole free pages
// on request; other C libraries keep them.
void release_free_heap_pages() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

[[noreturn]] void init_failed() {
  report_init_failed();
  exit(1);
}

void load_sets(LoadedSets &loaded, ConfigFile &key_file, int count, const Split &allowed) {
  BuiltLists built;
  int sets_built = 0;
  for (int n = 1; n <= count; ++n) {
    const int slot = slot_of_set(n);
    if (!is_allowed_set(allowed, n)) {
      loaded.slot_loads[slot] = SlotLoad::kNotAllowed;
      continue;
    }
    char group[kSetGroupNameSize];
    format_set_group(group, n);

    Error error;
    loaded.slots[slot].name.reset(read_set_name(key_file, group, error.out()));
    GChars defaults(key_file.string(group, "Default", nullptr));
    GChars visible(key_file.string(group, "Resolutions", nullptr));
    GChars hidden(key_file.string(group, "HiddenResolutions", nullptr));
    if (!loaded.slots[slot].name || !defaults || !visible || !hidden) {
      loaded.slot_loads[slot] =
          key_file.has_group(group) ? SlotLoad::kIncomplete : SlotLoad::kMissing;
      if (n == count) log(LOG_WARNING, "Failed to read %s", group);
      return;
    }

    store_set(loaded, slot,
              build_resolution_lists(visible.get(), hidden.get(), defaults.get(), true, &built));
    loaded.slot_loads[slot] = loaded.slots[slot].lists ? SlotLoad::kLoaded : SlotLoad::kRejected;
    if (takes_fallback(sets_built++)) init_fallback_sets(loaded, slot);
  }
}

// The set that every source falls back to must be loaded with a list for capture mode 0.
bool usable(const LoadedSets &loaded) {
  return !loaded.fallback_sets.empty() && is_loaded_set(loaded, loaded.fallback_sets[0]);
}

}  // namespace

void report_init_failed() { log(LOG_ERR, "init failed!"); }

void format_set_group(char (&group)[kSetGroupNameSize], int n) {
  g_snprintf(group, sizeof group, "ResolutionSet%d", n);
}

char *read_set_name(ConfigFile &key_file, const char *group, GError **error) {
  return key_file.string(group, "Name", error);
}

int load_resolution_conf(ConfigFile &key_file, GError **error, ConfSwitches *switches,
                         bool quiet) {
  if (!key_file.load(paths().resolution_conf, error)) {
    if (!quiet)
      log(LOG_ERR, "Failed to load /usr/share/resolutions/resolution.conf: %s", (*error)->message);
    return 0;
  }
  GChars mode(key_file.string(kHeaderGroup, "IndexingMode", error));
  if (!mode) {
    if (!quiet) log(LOG_ERR, "Failed to read %s: %s", "IndexingMode", (*error)->message);
    return 0;
  }
  if (g_strcmp0(mode.get(), "Resolution") == 0) {
    switches->indexing_mode = 1;
    return 1;
  }
  switches->indexing_mode = 0;

  int count = key_file.integer(kHeaderGroup, "NumberOfResolutionSets", error);
  if (*error) {
    if (!quiet)
      log(LOG_ERR, "Failed to read %s: %s", "NumberOfResolutionSets", (*error)->message);
    return 1;
  }
  if (counted_set_groups(count) != count) {
    if (!quiet) log(LOG_ERR, "Tainted %s of value %d", "NumberOfResolutionSets", count);
    count = counted_set_groups(count);
  }

  switches->multi_capture_modes =
      key_file.boolean(kHeaderGroup, "MultiCaptureModesSupported", error) ? 1 : 0;
  if (*error && !quiet)
    log(LOG_ERR, "Failed to read %s: %s", "MultiCaptureModesSupported", (*error)->message);
  return count;
}

int read_number_of_image_sources() {
  ConfigFile key_file;
  Error error;
  if (!key_file.load(paths().le_framework_conf, error.out())) {
    log(LOG_ERR, "Failed to load /etc/sysconfig/le-framework.conf: %s", error.message());
    return 0;
  }
  int sources = key_file.integer("Imaging", "NumberOfImageSources", error.out());
  if (error) {
    log(LOG_ERR, "Failed to read %s, use default: %s", "NumberOfImageSources", error.message());
    return 1;
  }
  if (counted_image_sources(sources) != sources)
    log(LOG_ERR, "Tainted %s of value %d", "NumberOfImageSources", sources);
  return counted_image_sources(sources);
}

void init_fallback_sets(LoadedSets &loaded, int slot) {
  if (loaded.fallback_sets.empty()) loaded.fallback_sets.resize(loaded.num_sources);
  for (int &fallback : loaded.fallback_sets) fallback = slot;
}

void store_set(LoadedSets &loaded, int slot, Owned<SetLists> lists) {
  if (lists) loaded.capture_mode_count = static_cast<int>(lists->modes.size());
  loaded.slots[slot].lists = std::move(lists);
}

bool load_configuration(LoadedSets &loaded) {
  Split allowed;
  loaded.allowed_sets_read = !loaded.without_records && read_allowed_sets(loaded.allowed_sets_value);
  if (loaded.without_records) {
    // Nothing to read: every set is allowed.
  } else if (!loaded.allowed_sets_read) {
    log(LOG_ERR, "Could not read resolutionset allowed from status cache.");
  } else if (loaded.allowed_sets_value[0] != '\0') {
    allowed = Split(loaded.allowed_sets_value, ',');
  }

  ConfigFile key_file;
  Error error;
  ConfSwitches switches;
  int count = load_resolution_conf(key_file, error.out(), &switches);
  loaded.indexing_mode = switches.indexing_mode == 1 ? 1 : 0;
  loaded.multi_capture_modes = switches.multi_capture_modes == 1 ? 1 : 0;
  if (!error) {
    if (loaded.indexing_mode) {
      compose_indexing_set(loaded);
    } else {
      // Without le-framework.conf the device still has one image source: every query reads
      // the fallback set of source 0.
      loaded.num_sources = loaded.multi_capture_modes ? read_number_of_image_sources() : 1;
      if (loaded.num_sources < 1) loaded.num_sources = 1;
      load_sets(loaded, key_file, count, allowed);
    }
  }
  return usable(loaded);
}

void publish(Owned<LoadedSets> loaded) {
  State &s = state();
  s.loaded.reset(std::move(loaded));
  release_free_heap_pages();
  tsan_release(&s.init_guard);
}

void init_once() {
  State &s = state();
  if (!g_once_init_enter(&s.init_guard)) {
    tsan_acquire(&s.init_guard);
    return;
  }
  Owned<LoadedSets> loaded = make_owned<LoadedSets>();
  if (!load_configuration(*loaded)) init_failed();
  publish(std::move(loaded));
  g_once_init_leave(&s.init_guard, 1);
}

void reset_state() {
  State &s = state();
  s.loaded.reset();
  __atomic_store_n(&s.init_guard, 0, __ATOMIC_RELEASE);
}

void free_state() {
  if (initialized()) reset_state();
}

}  // namespace res
