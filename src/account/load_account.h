// SPDX-License-Identifier: MIT
// The account of a load: the loading of config/loading.h run with a trace that writes down
// each step, so that what a program says of a load is what the load did. The allowed-sets
// record as read; the header switches of resolution.conf and each read's error; per set slot
// what loading made of it and why; per capture mode of a loaded set the items its list and
// default came from; in indexing mode each source's maximum and the row of maxresolution.conf
// it chose. Internal archive only: a device process loads with NoLoadTrace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "account/record_accounts.h"
#include "config/state.h"

namespace res {

// Where a load reads the status-cache records from: the device's status cache, or nowhere
// (every record not provisioned: every set allowed, no maximum size read), for comparing
// configuration trees apart from any device.
enum class RecordSource { kStatusCache, kNone };

// What loading made of one set slot.
enum class SlotLoad : uint8_t {
  kNotCounted,  // beyond NumberOfResolutionSets, or loading stopped before it
  kMissing,     // counted, but resolution.conf has no group for it
  kNotAllowed,  // RESOLUTIONSET does not allow it
  kIncomplete,  // its group lacks Name, Default, Resolutions or HiddenResolutions
  kRejected,    // the list builder rejected its values
  kLoaded,
};

// One header key (or NumberOfImageSources) as loading read it.
struct KeyRead {
  bool reached = false;  // loading came as far as reading it
  bool read = false;     // it read (the value is the key's)
  std::string error;     // GLib's message when it did not
};

// One capture mode of a loaded set, as the list builder made it.
struct ModeAccount {
  int list_from = 0;     // the capture mode whose Resolutions and HiddenResolutions items
                         // made its list (itself, or the one an empty item repeats)
  int default_from = 0;  // the capture mode whose Default item names its default (the
                         // item of that index, or the single item)
  int default_entry = -1;  // the entry the default query answers with; -1: not valid
};

struct SlotAccount {
  SlotLoad load = SlotLoad::kNotCounted;
  bool counted = false;        // within NumberOfResolutionSets as loading counted it
  bool group_present = false;  // resolution.conf has its group (looked at up to the count)
  bool has_name = false;       // its group has a Name that reads, whether loading read it
  std::string name;
  const char *missing_key = nullptr;  // kIncomplete, kMissing: the first key it lacks
  std::vector<const char *> missing_keys;  // every one of the four it lacks
  bool logged = false;  // kIncomplete, kMissing: loading logged "Failed to read" for it
  bool leaves_nothing = false;  // kIncomplete, kMissing: no set reached the list builder
                                // before loading stopped here
  // A counted slot after the one where loading stopped: what loading makes of its group when
  // it does get there (a configuration whose earlier group is fixed), with the counts, keys
  // and modes below. load stays kNotCounted.
  SlotLoad past_stop = SlotLoad::kNotCounted;
  // What the counting rule was given (kRejected, kLoaded): the capture-mode items of
  // Resolutions, HiddenResolutions and Default.
  int visible_items = 0, hidden_items = 0, default_items = 0;
  bool fallback = false;  // it became every source's fallback set
  std::vector<ModeAccount> modes;  // kLoaded: per capture mode
};

// Indexing mode: one image source.
struct SourceAccount {
  RecordAccount maximum;  // its record as read; width and height: the maximum used
  std::string key;        // the row of maxresolution.conf for the maximum used
  bool repeated = false;  // the same maximum as the source before: its list repeats
  bool row_found = false; // maxresolution.conf has that row (repeated: the previous one had)
  std::string list_text;  // the row's value, or the single size used in its place
};

struct LoadAccount {
  bool done = false;          // a load wrote this account
  unsigned serial = 0;        // counts the loads that wrote it
  const LoadedSets *published = nullptr;  // the sets it made, once they are the state's
  // Which resolution.conf it read: the path, and a digest of its bytes as the load found them
  // (0 when it could not be read), so that what a tree declares can be taken from it while
  // the file is the same.
  std::string conf_path;
  uint64_t conf_digest = 0;
  bool records_read = true;   // false: loaded from no status-cache record
  RecordAccount allowed_sets; // RESOLUTIONSET; kNotProvisioned without records
  char allowed_sets_value[kAllowedSetsSize] = {};  // as read ("" allows every set)

  bool conf_loaded = false;  // resolution.conf loaded
  std::string conf_error;
  KeyRead indexing_mode;
  std::string indexing_value;  // IndexingMode as read
  bool indexing = false;       // it is "Resolution"
  KeyRead set_count;           // NumberOfResolutionSets
  int configured_sets = 0;     // as read
  int counted_sets = 0;        // the set groups loading reads (clamped)
  KeyRead multi_capture_modes;
  bool multi = false;
  bool sources_file_loaded = false;  // le-framework.conf (when loading opened it)
  bool sources_file_reached = false;
  std::string sources_file_error;
  KeyRead image_sources;       // NumberOfImageSources
  int configured_sources = 0;  // as read
  int counted_sources = 0;     // the sources it counts for (before 0 becomes 1)

  SlotAccount slots[kSetSlots];
  // What loading made of slot `slot`, or for one after the stop what it makes of it when it
  // gets there.
  SlotLoad assessed(int slot) const {
    return slots[slot].load != SlotLoad::kNotCounted ? slots[slot].load : slots[slot].past_stop;
  }
  int stopped_at = -1;    // the slot at which loading stopped (an incomplete set), -1: none
  int capture_modes = 1;  // of the last set the list builder built
  int sets_built = 0;     // sets that reached the list builder

  bool maxresolution_loaded = false;
  std::vector<SourceAccount> sources;
};

// Loads the configuration into `loaded` as init() does, writing down into `account`; true
// when the result is usable. Logs what init() logs, but not "init failed!".
bool load_with_account(LoadedSets &loaded, LoadAccount &account, RecordSource records);

// The account of the last load of load_without_exit(): the one that the published state
// came from, while it is published. Empty (done false) before the first.
const LoadAccount &last_load_account();
LoadAccount &last_load_account_to_write();

// What resolution.conf below the root declares: the account of a load from no record, made
// apart from the state (which it leaves as it is) and logging nothing. The last load's own
// account serves when it read the same file and no allowed-sets value filtered its sets.
LoadAccount declared_account();

// le-framework.conf as loading reads it where it needs the image sources (indexing mode, or
// MultiCaptureModesSupported): the account's sources_file_* and image_sources members, and
// the counts. Logs nothing.
LoadAccount image_sources_account();

// The first set slot whose group carries `name` (letter case counts) in `account`, or -1.
int declared_slot_named(const LoadAccount &account, const char *name);

}  // namespace res
