// SPDX-License-Identifier: MIT
// Loading the configuration once per process, and releasing it.
//
// resolution.conf, group "ResolutionSet":
//   IndexingMode                "Resolution" (exactly) composes one set from each image
//                               source's maximum size; anything else reads the set groups
//   NumberOfResolutionSets      1..kSetSlots set groups to read (clamped, logged as
//                               "Tainted")
//   MultiCaptureModesSupported  true: image sources from le-framework.conf; false: one
// groups "ResolutionSet1".."ResolutionSet<kSetSlots>": Name, Default, Resolutions,
// HiddenResolutions.
// le-framework.conf, group "Imaging": NumberOfImageSources 1..kMaxImageSources.
#pragma once

#include <glib.h>

#include "common/config_file.h"
#include "common/tsan.h"
#include "config/state.h"

namespace res {

// The switches of resolution.conf's header group as one load read them; -1 where it did not
// get that far (multi_capture_modes is read in resolution-set mode only).
struct ConfSwitches {
  int indexing_mode = -1;
  int multi_capture_modes = -1;
};

// Loads resolution.conf into key_file and reads its header keys into *switches; touches no
// process state. Returns 0 when the file or IndexingMode cannot be read, 1 in indexing mode,
// otherwise the set count clamped to 1..kSetSlots (1 when it cannot be read). Every failure is
// left in *error and logged. (config/loading.h has it over a trace.)
int load_resolution_conf(ConfigFile &key_file, GError **error, ConfSwitches *switches);

// "ResolutionSet<n>", with room for any int n: the group of set number n.
constexpr size_t kSetGroupNameSize = 32;
void format_set_group(char (&group)[kSetGroupNameSize], int n);
// A set's Name, read from its group as initialization reads it; null (and *error) without one.
char *read_set_name(ConfigFile &key_file, const char *group, GError **error);

// NumberOfImageSources of le-framework.conf: 0 when the file cannot be loaded, 1 when the
// key is missing or outside 1..kMaxImageSources.
int read_number_of_image_sources();

// Gives every image source the fallback slot `slot` (allocating the array on first use).
void init_fallback_sets(LoadedSets &loaded, int slot);

// Puts a set that the list builder returned into its slot (0..kSetSlots - 1). A rejected set
// (null) leaves the slot without lists.
void store_set(LoadedSets &loaded, int slot, Owned<SetLists> lists);

// Reads the allowed sets and the configuration into `loaded`; true when the result is usable
// (the fallback set of source 0 is loaded). Never ends the process: init() does that.
// (config/loading.h has it over a trace.)
bool load_configuration(LoadedSets &loaded);

// Makes a usable load the state of the process and hands the free heap pages that loading left
// back to the system; the caller then marks the state initialized.
void publish(Owned<LoadedSets> loaded);

// The loading behind init(), for the first call of the process.
void init_once();

// Logs that initialization failed, as the last line before init() ends the process; a program
// that loads with load_without_exit() calls it to show everything init() would have logged.
void report_init_failed();

// Loads everything once per process; ends the process with exit(1) when no usable set loads.
// Once loaded, a single acquire read.
inline void init() {
  if (__atomic_load_n(&state().init_guard, __ATOMIC_ACQUIRE) == 0)
    init_once();
  else
    tsan_acquire(&state().init_guard);
}

// Returns the state to that of a process that never initialized: releases what the last load
// published and marks the state not initialized. Takes no lock.
void reset_state();

// Releases everything loaded when initialized; the next init() loads again.
void free_state();

}  // namespace res
