// SPDX-License-Identifier: MIT
#include "account/core_view.h"

#include <glib.h>
#include <limits.h>

#include "catalogue/catalogue.h"
#include "catalogue/entry_names.h"
#include "common/config_root.h"
#include "common/log.h"
#include "common/paths.h"
#include "config/indexing.h"
#include "account/tool_load.h"
#include "account/inspection.h"
#include "account/load_account.h"
#include "config/list_builder.h"
#include "config/load_rules.h"
#include "config/string_split.h"
#include "provision/provision.h"
#include "query/frame.h"
#include "query/queries.h"
#include "scache/records.h"

namespace ctl {

// A capture mode outside entry_names falls back to mode 0, so with two modes both -1 and 2 search
// the first list. entry_names therefore has to hold at least one list before this is called. The
// comparison folds ASCII letters only and does not depend on the locale.
bool BuiltLists::has_entry(int capture_mode, const std::string &name) const {
  const size_t mode = capture_mode >= 0 && static_cast<size_t>(capture_mode) < entry_names.size()
                          ? static_cast<size_t>(capture_mode)
                          : 0;
  for (const std::string &entry : entry_names[mode])
    if (g_ascii_strcasecmp(entry.c_str(), name.c_str()) == 0) return true;
  return false;
}

namespace core {

int max_image_sources() { return res::kMaxImageSources; }

size_t max_identity() { return res::kMaxIdentity; }

// One less than the buffer size, because the last byte is kept for the terminating null.
size_t allowed_sets_chars() { return res::kAllowedSetsSize - 1; }
bool item_names_set(const std::string &item, int n) {
  return res::item_names_set(item.c_str(), n);
}

// Built on the first call and kept until exit, so the reference returned here and the pointers
// that selected_row() hands out stay valid. Row n sits at index n, which selected_row() relies on
// when it indexes by row number.
const std::vector<CatalogueRowView> &catalogue() {
  static const std::vector<CatalogueRowView> rows = [] {
    std::vector<CatalogueRowView> result;
    result.reserve(res::kCatalogueRows);
    for (int row = 0; row < res::kCatalogueRows; ++row) {
      const res::resolution_def &def = res::resolution_catalogue[row];
      result.push_back({row, def.name, def.list_name, def.alias, def.width, def.height,
                        static_cast<unsigned>(def.flags)});
    }
    return result;
  }();
  return rows;
}

// A negative row means that nothing matched; it has to be tested before the cast to size_t, which
// would turn it into a huge index.
const CatalogueRowView *selected_row(const std::string &name) {
  const int row = res::find_catalogue_row(name.c_str());
  return row < 0 ? nullptr : &catalogue()[static_cast<size_t>(row)];
}

// The null test is needed because a std::string cannot be made from a null pointer.
std::string entry_name_ignoring_case(const std::string &name) {
  const res::NamedEntries named = res::entries_named(name.c_str());
  return named.text ? named.text : "";
}

// Copies what callers need out of the library's lists into plain vectors and strings, so the
// result does not depend on `lists`, which is local to this call. The three vectors of the result
// grow together, one element per capture mode, and share its index.
std::unique_ptr<BuiltLists> build_lists(const char *visible, const char *hidden,
                                        const char *defaults, bool with_aliases) {
  const res::Owned<res::SetLists> lists =
      res::build_resolution_lists(visible, hidden, defaults, with_aliases);
  if (!lists) return nullptr;
  auto built = std::make_unique<BuiltLists>();
  // The builder keeps one name per Default item that it used: the first capture mode with a
  // mode's name is the item's own.
  std::vector<int> first_with(lists->distinct_defaults.size(), -1);
  for (size_t m = 0; m < lists->modes.size(); ++m) {
    built->default_entries.push_back(res::mode_default_entry(*lists, static_cast<int>(m)));
    // Indexed by the mode's distinct default name, -1 until a mode uses it. Modes whose
    // default_name is 0, 0, 1 give default_items 0, 0, 2: the second mode points back to item 0,
    // the third starts its own.
    int &item = first_with[lists->modes[m].default_name];
    if (item < 0) item = static_cast<int>(m);
    built->default_items.push_back(item);
    const res::ModeList &mode = res::mode_list(*lists, static_cast<int>(m));
    std::vector<std::string> names;
    // The list carries no count here: an entry with a null name ends it.
    for (const resolution_entry *e = mode.data(); e->name; ++e) names.emplace_back(e->name);
    built->entry_names.push_back(std::move(names));
  }
  return built;
}

bool set_config_root(const char *root) { return res::set_config_root(root); }

std::string unread_maximum() {
  return std::to_string(res::kUnreadMaximumWidth) + "x" + std::to_string(res::kUnreadMaximumHeight);
}

std::string max_key(int width, int height) {
  char key[res::kMaxKeySize];
  res::format_max_key(key, width, height);
  return key;
}

// The pieces are copied into strings of their own, so they outlive the local Split.
std::vector<std::string> split(const char *text, char separator) {
  const res::Split pieces(text, separator);
  return std::vector<std::string>(pieces.begin(), pieces.end());
}

bool load(bool without_records) {
  if (res::load_without_exit(without_records ? res::RecordSource::kNone
                                             : res::RecordSource::kStatusCache))
    return true;
  res::report_init_failed();
  return false;
}

// Answers once per load: the load's serial is remembered, so a second call returns false until
// another load raises the serial, even if the first call returned true.
bool load_found_unprovisioned_maximum() {
  static unsigned seen = 0;  // the last load asked about
  const res::LoadAccount &account = res::last_load_account();
  if (!account.done || account.serial == seen) return false;
  // Marked as seen before the records_read test, so a load that read no records is used up by this
  // call as well.
  seen = account.serial;
  if (!account.records_read) return false;
  for (const res::SourceAccount &source : account.sources)
    if (source.maximum.state == res::RecordState::kNotProvisioned) return true;
  return false;
}

// `*out` is written only on success; on failure the caller's string keeps its old value.
bool resolve_below_root(const std::string &root, const std::string &path, std::string *out) {
  char resolved[PATH_MAX];
  if (!res::resolve_below_root(root.c_str(), path.c_str(), resolved, sizeof resolved))
    return false;
  *out = resolved;
  return true;
}

// Hands on the pointers held by res::paths() without copying the strings.
ConfigPaths config_paths() {
  const res::Paths &p = res::paths();
  return {p.resolution_conf, p.le_framework_conf, p.maxresolution_conf, p.sets_conf};
}

int open_config(const char *path, int flags) { return res::open_config(path, flags); }

int open_below_root(int root, const std::string &path, int flags) {
  return res::open_below_root(root, path.c_str(), flags);
}

void set_log_sink(void (*sink)(int, const char *)) { res::set_log_sink(sink); }


// These four each take a fresh summary of the state. Before a load they give false, 0, false and
// 1.
bool indexing_mode() { return res::inspect_state().indexing_mode; }
int image_sources() { return res::inspect_state().image_sources; }
bool multi_capture_modes() { return res::inspect_state().multi_capture_modes; }
// The count belongs to the last loaded slot and is not a maximum: a set with 4 modes followed by
// one with 2 gives 2.
int capture_mode_count() { return res::inspect_state().capture_modes; }

std::vector<LoadedSetView> sets() {
  std::vector<LoadedSetView> result;
  const res::StateSummary summary = res::inspect_state();
  for (int slot = 0; slot < res::kSetSlots; ++slot) {
    const res::SetSummary &set = summary.sets[slot];
    // Empty slots are left out, so a position in the result is not a set number: with only slots 0
    // and 2 in use, the numbers are 1 and 3. A set with a Name but no lists stays in, with 0
    // capture modes.
    if (!set.name && set.capture_modes == 0) continue;
    result.push_back({slot + 1, set.name != nullptr, set.name ? set.name : "", set.capture_modes});
  }
  return result;
}

std::string set_name(int number) {
  if (number < 1 || number > res::kSetSlots) return "";
  const res::SetSummary set = res::inspect_state().sets[number - 1];
  return set.name ? set.name : "";
}

// In indexing mode only set 1 counts as loaded. Otherwise the range test must come first, since it
// guards the array index.
bool set_loaded(int number) {
  const res::StateSummary summary = res::inspect_state();
  if (summary.indexing_mode) return number == 1;
  return number >= 1 && number <= res::kSetSlots && summary.sets[number - 1].capture_modes > 0;
}

// With no fallback table, as before a load, the answer is set 1 and the library is not asked.
// Otherwise its 0-based slot becomes a set number by adding 1.
int fallback_set(int source) {
  if (res::inspect_state().fallback_sources == 0) return 1;
  return res::fallback_set(source) + 1;
}

// Indexing mode ignores set_number and uses slot 0; otherwise set 3 means slot 2. A set that is
// not loaded gives 0 without its slot being consulted.
int channel_capture_mode(int channel, int set_number) {
  const bool indexing = res::inspect_state().indexing_mode;
  const int set_index = indexing ? 0 : set_number - 1;
  if (!set_loaded(set_number) && !indexing) return 0;
  return res::channel_to_capture_mode(channel, set_index);
}
int channel_source(int channel) { return res::channel_to_source(channel); }

// The slot's lists are dereferenced without a test, so outside indexing mode the caller must first
// know that set_loaded(set_number) holds.
int default_entry_index(int set_number, int capture_mode) {
  const res::LoadedSets &sets = res::loaded();
  const int slot = sets.indexing_mode ? 0 : set_number - 1;
  return res::mode_default_entry(*sets.slots[slot].lists, capture_mode);
}

// Returned as a copy, because the next recorded load overwrites the account.
std::string allowed_sets_value() { return res::last_load_account().allowed_sets_value; }

}  // namespace core
}  // namespace ctl
