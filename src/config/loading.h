// SPDX-License-Identifier: MIT
// The loading of the configuration, written once over a trace. A device process loads with
// NoLoadTrace (init.cc): every hook sits behind `if constexpr (Trace::kOn)` and compiles
// away, so initialization pays nothing for it. A program that shows what loading made of a
// configuration runs these very functions with a trace that writes each step down
// (account/load_account.h), so its account cannot differ from what was loaded.
//
// A trace with kOn true has these hooks:
//   bool reads_records()       false: read no status-cache record (every set allowed, no
//                              source maximum read)
//   allowed_sets(read, errno, value)
//   conf_unreadable(error)     resolution.conf did not load
//   indexing_mode(value, error), set_count(configured, counted, error),
//   (each error a message, null when the read succeeded)
//   multi_capture_modes(value, error)
//   sources_unreadable(error), image_sources(configured, counted, error)
//   not_allowed(slot), incomplete(slot, has_group, name, defaults, visible, hidden, logged)
//   built(slot, visible, hidden, defaults, lists, fallback)
//   sets_read(key_file, count)  after the set groups: what loading did not read of them
//   maxresolution(loaded), source_maximum(source, read_count, errno, width, height),
//   source_row(source, found, list_text, repeated)
#pragma once

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/config_file.h"
#include "common/log.h"
#include "common/paths.h"
#include "config/indexing.h"
#include "config/init.h"
#include "config/list_builder.h"
#include "config/load_rules.h"
#include "config/string_split.h"
#include "scache/records.h"

namespace res {

// The trace of a device process: nothing.
struct NoLoadTrace {
  static constexpr bool kOn = false;
};

constexpr const char *kHeaderGroup = "ResolutionSet";

// Whether a load reads the status-cache records: always, but for a trace that says otherwise.
template <class Trace>
bool reads_records(Trace &trace) {
  if constexpr (Trace::kOn) return trace.reads_records();
  (void)trace;
  return true;
}

// The message of an error, or null without one.
inline const char *message_of(const GError *error) { return error ? error->message : nullptr; }

template <class Trace>
int load_resolution_conf(ConfigFile &key_file, GError **error, ConfSwitches *switches,
                         Trace &trace) {
  if (!key_file.load(paths().resolution_conf, error)) {
    if constexpr (Trace::kOn) trace.conf_unreadable((*error)->message);
    log(LOG_ERR, "Failed to load /usr/share/resolutions/resolution.conf: %s", (*error)->message);
    return 0;
  }
  GChars mode(key_file.string(kHeaderGroup, "IndexingMode", error));
  if constexpr (Trace::kOn) trace.indexing_mode(mode.get(), message_of(*error));
  if (!mode) {
    log(LOG_ERR, "Failed to read %s: %s", "IndexingMode", (*error)->message);
    return 0;
  }
  if (g_strcmp0(mode.get(), "Resolution") == 0) {
    switches->indexing_mode = 1;
    return 1;
  }
  switches->indexing_mode = 0;

  int count = key_file.integer(kHeaderGroup, "NumberOfResolutionSets", error);
  if (*error) {
    if constexpr (Trace::kOn) trace.set_count(count, 1, (*error)->message);
    log(LOG_ERR, "Failed to read %s: %s", "NumberOfResolutionSets", (*error)->message);
    return 1;
  }
  const int counted = counted_set_groups(count);
  if constexpr (Trace::kOn) trace.set_count(count, counted, nullptr);
  if (counted != count) {
    log(LOG_ERR, "Tainted %s of value %d", "NumberOfResolutionSets", count);
    count = counted;
  }

  const bool multi = key_file.boolean(kHeaderGroup, "MultiCaptureModesSupported", error);
  switches->multi_capture_modes = multi ? 1 : 0;
  if constexpr (Trace::kOn) trace.multi_capture_modes(multi, message_of(*error));
  if (*error)
    log(LOG_ERR, "Failed to read %s: %s", "MultiCaptureModesSupported", (*error)->message);
  return count;
}

template <class Trace>
int read_number_of_image_sources(Trace &trace) {
  ConfigFile key_file;
  Error error;
  if (!key_file.load(paths().le_framework_conf, error.out())) {
    if constexpr (Trace::kOn) trace.sources_unreadable(error.message());
    log(LOG_ERR, "Failed to load /etc/sysconfig/le-framework.conf: %s", error.message());
    return 0;
  }
  const int sources = key_file.integer("Imaging", "NumberOfImageSources", error.out());
  if (error) {
    if constexpr (Trace::kOn) trace.image_sources(sources, 1, error.message());
    log(LOG_ERR, "Failed to read %s, use default: %s", "NumberOfImageSources", error.message());
    return 1;
  }
  const int counted = counted_image_sources(sources);
  if constexpr (Trace::kOn) trace.image_sources(sources, counted, nullptr);
  if (counted != sources) log(LOG_ERR, "Tainted %s of value %d", "NumberOfImageSources", sources);
  return counted;
}

// Reads set number n (of `count` declared) into its slot and builds its lists; false when its
// group lacks one of the four keys, where loading stops. `sets_built` counts the sets that
// reached the list builder.
template <class Trace>
bool load_set(LoadedSets &loaded, ConfigFile &key_file, int n, int count, BuiltLists &built,
              int &sets_built, Trace &trace) {
  const int slot = slot_of_set(n);
  char group[kSetGroupNameSize];
  format_set_group(group, n);

  Error error;
  loaded.slots[slot].name.reset(read_set_name(key_file, group, error.out()));
  GChars defaults(key_file.string(group, "Default", nullptr));
  GChars visible(key_file.string(group, "Resolutions", nullptr));
  GChars hidden(key_file.string(group, "HiddenResolutions", nullptr));
  if (!loaded.slots[slot].name || !defaults || !visible || !hidden) {
    if constexpr (Trace::kOn)
      trace.incomplete(slot, key_file.has_group(group), loaded.slots[slot].name.get(),
                       defaults.get(), visible.get(), hidden.get(), n == count);
    if (n == count) log(LOG_WARNING, "Failed to read %s", group);
    return false;
  }

  store_set(loaded, slot,
            build_resolution_lists(visible.get(), hidden.get(), defaults.get(), true, &built));
  const bool fallback = takes_fallback(sets_built++);
  if constexpr (Trace::kOn)
    trace.built(slot, visible.get(), hidden.get(), defaults.get(), loaded.slots[slot].lists.get(),
                fallback);
  if (fallback) init_fallback_sets(loaded, slot);
  return true;
}

// Reads set groups 1..count that `allowed` lets through, in order, until one is incomplete.
template <class Trace>
void load_sets(LoadedSets &loaded, ConfigFile &key_file, int count, const Split &allowed,
               Trace &trace) {
  BuiltLists built;
  int sets_built = 0;
  for (int n = 1; n <= count; ++n) {
    if (!is_allowed_set(allowed, n)) {
      if constexpr (Trace::kOn) trace.not_allowed(slot_of_set(n));
      continue;
    }
    if (!load_set(loaded, key_file, n, count, built, sets_built, trace)) break;
  }
  if constexpr (Trace::kOn) trace.sets_read(key_file, count);
}

// Composes the indexing-mode set into slot 0 and makes it every source's fallback set.
template <class Trace>
void compose_indexing_set(LoadedSets &loaded, Trace &trace) {
  // Without le-framework.conf the device still has one image source.
  loaded.num_sources = read_number_of_image_sources(trace);
  if (loaded.num_sources < 1) loaded.num_sources = 1;

  ConfigFile key_file;
  const bool file_loaded = load_maxresolution_conf(key_file);
  if constexpr (Trace::kOn) trace.maxresolution(file_loaded);
  (void)file_loaded;
  const bool records = reads_records(trace);

  GStringPtr visible(g_string_new(nullptr));
  GStringPtr hidden(g_string_new(nullptr));
  GStringPtr defaults(g_string_new(nullptr));

  bool have_previous = false;
  int previous_width = 0, previous_height = 0;
  for (int source = 0; source < loaded.num_sources; ++source) {
    int width = 0, height = 0;
    if constexpr (Trace::kOn) errno = 0;
    const int read_count = records ? read_source_maximum_count(source, &width, &height) : -1;
    if constexpr (Trace::kOn) trace.source_maximum(source, read_count, errno, width, height);
    if (read_count != 3 && records) {
      char group[kGroupNameSize];
      format_source_group(group, source);
      log(LOG_ERR, "Could not read resolution parameters.");
      log(LOG_ERR, "Source = %d, group = %s", source, group);
    }
    if (read_count != 3) {  // the size a source without a readable record gets
      width = kUnreadMaximumWidth;
      height = kUnreadMaximumHeight;
    }
    if (source > 0) {
      g_string_append_c(visible.get(), ';');
      g_string_append_c(hidden.get(), ';');
      g_string_append_c(defaults.get(), ';');
    }
    // An empty item repeats the previous source's list and default.
    if (have_previous && width == previous_width && height == previous_height) {
      if constexpr (Trace::kOn) trace.source_row(source, false, nullptr, true);
      continue;
    }

    char key[kMaxKeySize];
    format_max_key(key, width, height);

    Error error;
    GChars text(key_file.string(kMaxGroup, key, error.out()));
    char fallback[kMaxKeySize];
    const char *list_text = text.get();
    if (!text) {
      fallback_list_text(static_cast<uint32_t>(width), static_cast<uint32_t>(height), fallback);
      list_text = fallback;
      log(LOG_WARNING, "Failed to read %s (using %s) in /usr/share/resolutions/maxresolution.conf: %s",
          key, list_text, error.message());
    }
    if constexpr (Trace::kOn) trace.source_row(source, text != nullptr, list_text, false);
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
  if constexpr (Trace::kOn)
    trace.built(0, visible->str, hidden->str, defaults->str, loaded.slots[0].lists.get(), true);
  init_fallback_sets(loaded, 0);
}

// The set that every source falls back to must be loaded with a list for capture mode 0.
inline bool usable(const LoadedSets &loaded) {
  return !loaded.fallback_sets.empty() && is_loaded_set(loaded, loaded.fallback_sets[0]);
}

// Reads the allowed sets and the configuration into `loaded`; true when the result is usable
// (the fallback set of source 0 is loaded). Never ends the process: init() does that.
template <class Trace>
bool load_configuration(LoadedSets &loaded, Trace &trace) {
  Split allowed;
  if (reads_records(trace)) {
    // The allowed set numbers are copied out of the record: it is needed no longer.
    char value[kAllowedSetsSize] = {};
    if constexpr (Trace::kOn) errno = 0;
    const bool read = read_allowed_sets(value);
    if constexpr (Trace::kOn) trace.allowed_sets(read, errno, value);
    if (!read)
      log(LOG_ERR, "Could not read resolutionset allowed from status cache.");
    else if (value[0] != '\0')
      allowed = Split(value, ',');
  }

  ConfigFile key_file;
  Error error;
  ConfSwitches switches;
  const int count = load_resolution_conf(key_file, error.out(), &switches, trace);
  loaded.indexing_mode = switches.indexing_mode == 1 ? 1 : 0;
  loaded.multi_capture_modes = switches.multi_capture_modes == 1 ? 1 : 0;
  if (!error) {
    if (loaded.indexing_mode) {
      compose_indexing_set(loaded, trace);
    } else {
      // Without le-framework.conf the device still has one image source: every query reads
      // the fallback set of source 0.
      loaded.num_sources = loaded.multi_capture_modes ? read_number_of_image_sources(trace) : 1;
      if (loaded.num_sources < 1) loaded.num_sources = 1;
      load_sets(loaded, key_file, count, allowed, trace);
    }
  }
  return usable(loaded);
}

}  // namespace res
