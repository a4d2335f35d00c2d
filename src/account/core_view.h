// SPDX-License-Identifier: MIT
// Where the tool reaches beyond the library's public header, besides served.h (the library's
// account of a query, with the list that answers) and the load's account (load_account.h:
// what loading made of the header, each set slot and each image source, which the tool words
// instead of applying the loading rules again): loading without ending the process, the
// loaded sets and their names (read through the library's state inspection), the fallback
// set of each image source, how channels map to capture modes and sources, the catalogue,
// the list builder as the linter runs it, the default query's rule and the configuration
// paths. Every other file of the tool uses resolution.h, the platform headers, served.h,
// this view, the accounts and the RAII holders and allocation of the library's common/
// (glib_util.h, alloc.h) only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/limits.h"

namespace ctl {

struct LoadedSetView {
  int number;          // 1..core::kSetSlots
  bool has_name;       // initialization read its Name
  std::string name;    // raw bytes of the Name
  int capture_modes;   // 0: not loaded
};

// One row of the built-in catalogue.
struct CatalogueRowView {
  int row;
  const char *name;       // selection name, compared ignoring case with configured names
  const char *list_name;  // name of the entries built from the row
  const char *alias;      // name of the row's (always hidden) alias entry, or nullptr
  unsigned width, height;
  unsigned flags;         // the low 32 bits, as entries carry them
};

// The lists that the library's list builder makes of one set's three strings.
struct BuiltLists {
  std::vector<std::vector<std::string>> entry_names;  // per capture mode, in list order
  // Per capture mode: index of the entry that the default query answers with (the library's
  // own rule, as loading finds it), or -1 when the default is not valid.
  std::vector<int> default_entries;
  // Per capture mode: the Default item whose name its default is (an empty item repeats the
  // one before it, and a single item serves every capture mode), as the library reads them.
  std::vector<int> default_items;
  // Whether the capture mode's list (capture mode 0 for one beyond) has an entry of that
  // name, letter case ignored.
  bool has_entry(int capture_mode, const std::string &name) const;
};

// The configuration files, below --root.
struct ConfigPaths {
  const char *resolution_conf;
  const char *le_framework_conf;
  const char *maxresolution_conf;
  const char *sets_conf;
};

namespace core {

// Resolution sets are numbered 1 to this: the library's set slots.
constexpr int kSetSlots = res::kSetSlots;

// ---- needs no initialization

// NumberOfImageSources is read within 1..max_image_sources().
int max_image_sources();

// What of sets.conf the library looks up: entries of identities up to max_identity()
// characters (account/provision_account.h tells what provisioning read and found);
// initialization reads allowed_sets_chars() characters of the value. Whether one item of
// that value names set number n (as the allowed-sets filter compares them).
size_t max_identity();
size_t allowed_sets_chars();
bool item_names_set(const std::string &item, int n);

// "1920x1080": the maximum size that indexing mode uses for a source without a readable record.
std::string unread_maximum();

// The key of maxresolution.conf's row for a maximum size, as the library forms it.
std::string max_key(int width, int height);
// The pieces of a value split at `separator` as the library splits its values.
std::vector<std::string> split(const char *text, char separator);

// Loads the configuration as the first query of a process does, without ending the process
// (with without_records, from no status-cache record: every set allowed); false when no usable
// set loads, after logging what the library logs then, "init failed!" included.
bool load(bool without_records);

// Whether a load since the last call read the status cache and found no maximum size
// provisioned for an image source (indexing mode), so that it used unread_maximum().
bool load_found_unprovisioned_maximum();

// The catalogue in row order.
const std::vector<CatalogueRowView> &catalogue();
// The row that a configured name selects (letter case ignored), or nullptr.
const CatalogueRowView *selected_row(const std::string &name);
// How the catalogue spells the entry name (a list name or an alias) that equals `name` but
// for letter case; "" when no entry is so named.
std::string entry_name_ignoring_case(const std::string &name);
// The list builder on one set's Resolutions, HiddenResolutions and Default; nullptr when it
// rejects them.
std::unique_ptr<BuiltLists> build_lists(const char *visible, const char *hidden,
                                        const char *defaults, bool with_aliases);
// Redirects the configuration paths below root; false with errno ENAMETOOLONG (and nothing
// readable) when a path would not fit. Redirects the library's log lines to a sink.
bool set_config_root(const char *root);
// The host path of `path` (as the device names it) in the tree below root, every link on the
// way resolved with root as "/"; false with errno (ELOOP for links that loop).
bool resolve_below_root(const std::string &root, const std::string &path, std::string *out);
ConfigPaths config_paths();
// Opens a path of config_paths() as the library opens its configuration: below the root,
// looked up again in the step that opens it (flags as open() takes them). -1 with errno.
int open_config(const char *path, int flags);
// Opens `path` (as the device names it) below the folder open at `root` in one step that
// cannot leave it, links resolved with root as "/" however the tree changes meanwhile
// (flags as open() takes them; O_PATH for an object to hold). -1 with errno.
int open_below_root(int root, const std::string &path, int flags);
void set_log_sink(void (*sink)(int priority, const char *message));

// ---- valid once the library is initialized

bool indexing_mode();
int image_sources();
bool multi_capture_modes();
int capture_mode_count();
// The set slots that hold a name or lists, in set-number order.
std::vector<LoadedSetView> sets();
// The set's Name when one was read, else "".
std::string set_name(int number);
bool set_loaded(int number);
// The set number a source falls back to.
int fallback_set(int source);
// The capture-mode index that the library maps a 1-based channel to in a loaded set (each
// set by its own number of capture modes), and the source index.
int channel_capture_mode(int channel, int set_number);
int channel_source(int channel);
// The index, in the list of a loaded set's capture mode, of the entry that the default query
// answers with (the library's own choice, as loading made it); -1 when the default is not
// valid.
int default_entry_index(int set_number, int capture_mode);
// RESOLUTIONSET as initialization read it ("" allows every set).
std::string allowed_sets_value();

}  // namespace core
}  // namespace ctl
