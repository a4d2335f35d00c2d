// SPDX-License-Identifier: MIT
// The recording trace of a load. Internal archive only.
#include "account/load_account.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "common/paths.h"
#include "config/loading.h"

namespace res {
namespace {

const char *const kSetKeys[] = {"Name", "Default", "Resolutions", "HiddenResolutions"};

// FNV-1a over the bytes of a configuration file; 0 when it cannot be read.
uint64_t file_digest(const char *path) {
  const int fd = open_config(path, O_RDONLY);
  if (fd < 0) return 0;
  uint64_t hash = 14695981039346656037ull;
  char buffer[16384];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    for (ssize_t i = 0; i < got; ++i)
      hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
  close(fd);
  return got < 0 ? 0 : hash | 1;  // never 0 for a file that reads
}

KeyRead key_read(const char *error) {
  KeyRead read;
  read.reached = true;
  read.read = error == nullptr;
  if (error) read.error = error;
  return read;
}

// Writes each step of a load down into a LoadAccount.
class LoadRecorder {
 public:
  static constexpr bool kOn = true;
  LoadRecorder(LoadAccount &account, RecordSource records) : a_(account) {
    const unsigned serial = a_.serial + 1;
    a_ = LoadAccount();
    a_.serial = serial;
    a_.done = true;
    a_.records_read = records == RecordSource::kStatusCache;
    a_.conf_path = paths().resolution_conf;
    a_.conf_digest = file_digest(paths().resolution_conf);
    a_.allowed_sets = record_account(kAllowedSetsGroup, "RESOLUTIONSET");
    a_.allowed_sets.at_load = true;
    a_.allowed_sets.state = RecordState::kNotProvisioned;
  }

  bool reads_records() const { return a_.records_read; }

  void allowed_sets(bool read, int error, const char (&value)[kAllowedSetsSize]) {
    // How the record reads as the type it is meant to be: the load has read its bytes.
    char again[kAllowedSetsSize];
    a_.allowed_sets = read_allowed_sets_account(again);
    a_.allowed_sets.at_load = true;
    if (!read) {
      a_.allowed_sets.error = error;
      a_.allowed_sets.state = state_of_failed_read(error);
    }
    std::memcpy(a_.allowed_sets_value, value, sizeof a_.allowed_sets_value);
  }

  void conf_unreadable(const char *error) { a_.conf_error = error; }
  void indexing_mode(const char *value, const char *error) {
    a_.conf_loaded = true;
    a_.indexing_mode = key_read(error);
    if (value) a_.indexing_value = value;
    a_.indexing = value && std::strcmp(value, "Resolution") == 0;
  }
  void set_count(int configured, int counted, const char *error) {
    a_.set_count = key_read(error);
    a_.configured_sets = configured;
    a_.counted_sets = counted;
    for (int slot = 0; slot < counted && slot < kSetSlots; ++slot) a_.slots[slot].counted = true;
  }
  void multi_capture_modes(bool value, const char *error) {
    a_.multi_capture_modes = key_read(error);
    a_.multi = value;
  }
  void sources_unreadable(const char *error) {
    a_.sources_file_reached = true;
    a_.sources_file_error = error;
  }
  void image_sources(int configured, int counted, const char *error) {
    a_.sources_file_reached = a_.sources_file_loaded = true;
    a_.image_sources = key_read(error);
    a_.configured_sources = configured;
    a_.counted_sources = counted;
  }

  void not_allowed(int slot) { a_.slots[slot].load = SlotLoad::kNotAllowed; }
  void incomplete(int slot, bool has_group, const char *name, const char *defaults,
                  const char *visible, const char *hidden, bool logged) {
    SlotAccount &s = a_.slots[slot];
    s.load = has_group ? SlotLoad::kIncomplete : SlotLoad::kMissing;
    const char *const values[] = {name, defaults, visible, hidden};
    for (int k = 0; k < 4; ++k)
      if (values[k] == nullptr) s.missing_keys.push_back(kSetKeys[k]);
    s.missing_key = s.missing_keys[0];
    s.logged = logged;
    s.leaves_nothing = a_.sets_built == 0;
    a_.stopped_at = slot;
  }
  void built(int slot, const char *visible, const char *hidden, const char *defaults,
             const SetLists *lists, bool fallback) {
    SlotAccount &s = a_.slots[slot];
    s.visible_items = capture_mode_items(visible);
    s.hidden_items = capture_mode_items(hidden);
    s.default_items = capture_mode_items(defaults);
    s.fallback = fallback;
    ++a_.sets_built;
    s.load = lists ? SlotLoad::kLoaded : SlotLoad::kRejected;
    if (!lists) return;
    a_.capture_modes = static_cast<int>(lists->modes.size());
    // The builder keeps each distinct list and default name once, in the order of the
    // capture modes that made them: the first capture mode to use one is the one whose
    // items made it.
    std::vector<int> list_from(lists->distinct_lists.size(), -1);
    std::vector<int> default_from(lists->distinct_defaults.size(), -1);
    for (size_t m = 0; m < lists->modes.size(); ++m) {
      const SetLists::Mode &mode = lists->modes[m];
      int &made_list = list_from[mode.list];
      int &made_default = default_from[mode.default_name];
      if (made_list < 0) made_list = static_cast<int>(m);
      if (made_default < 0) made_default = static_cast<int>(m);
      ModeAccount account;
      account.list_from = made_list;
      account.default_from = made_default;
      account.default_entry = mode.default_entry;
      s.modes.push_back(std::move(account));
    }
  }
  // What the file holds for the slots that loading did not read: their groups and Names.
  void sets_read(ConfigFile &key_file, int count) {
    for (int n = 1; n <= count && n <= kSetSlots; ++n) {
      char group[kSetGroupNameSize];
      format_set_group(group, n);
      SlotAccount &s = a_.slots[n - 1];
      s.group_present = key_file.has_group(group);
      GChars name(read_set_name(key_file, group, nullptr));
      s.has_name = name != nullptr;
      if (name) s.name = name.get();
    }
    if (a_.stopped_at >= 0) assess_past_stop(key_file, count);
  }

  void maxresolution(bool loaded) { a_.maxresolution_loaded = loaded; }
  void source_maximum(int source, int read_count, int error, int width, int height) {
    if (static_cast<int>(a_.sources.size()) <= source) a_.sources.resize(source + 1);
    char group[kGroupNameSize];
    format_source_group(group, source);
    RecordAccount &r = a_.sources[source].maximum;
    r = record_account(group, "MAX_WIDTH, MAX_HEIGHT");
    r.at_load = true;
    const bool read = read_count == 3;
    r.error = read ? 0 : (error != 0 ? error : ENOENT);
    r.state = read ? RecordState::kRead : state_of_failed_read(r.error);
    r.width = read ? width : kUnreadMaximumWidth;
    r.height = read ? height : kUnreadMaximumHeight;
    char key[kMaxKeySize];
    format_max_key(key, r.width, r.height);
    a_.sources[source].key = key;
  }
  void source_row(int source, bool found, const char *list_text, bool repeated) {
    SourceAccount &s = a_.sources[source];
    s.repeated = repeated;
    if (repeated) {
      s.row_found = a_.sources[source - 1].row_found;
      s.list_text = a_.sources[source - 1].list_text;
      return;
    }
    s.row_found = found;
    s.list_text = list_text;
  }

 private:
  // Each counted group after the stop, read and built as loading reads and builds a group,
  // apart from the load and logging nothing: what loading makes of it once it gets there.
  void assess_past_stop(ConfigFile &key_file, int count) {
    const LogSink sink = log_sink();
    set_log_sink(drop_log);
    LoadedSets scratch;
    scratch.num_sources = 1;
    BuiltLists built;
    for (int n = a_.stopped_at + 2; n <= count && n <= kSetSlots; ++n) {
      LoadAccount past;
      LoadRecorder recorder(past, RecordSource::kNone);
      int sets_built = 1;  // never the fallback set
      load_set(scratch, key_file, n, count, built, sets_built, recorder);
      SlotAccount &s = a_.slots[n - 1];
      SlotAccount assessed = std::move(past.slots[n - 1]);
      assessed.past_stop = assessed.load;
      assessed.load = SlotLoad::kNotCounted;
      assessed.logged = false;
      assessed.leaves_nothing = false;
      assessed.counted = s.counted;
      assessed.group_present = s.group_present;
      assessed.has_name = s.has_name;
      assessed.name = std::move(s.name);
      s = std::move(assessed);
    }
    set_log_sink(sink);
  }
  static void drop_log(int, const char *) {}

  LoadAccount &a_;
};

}  // namespace

bool load_with_account(LoadedSets &loaded, LoadAccount &account, RecordSource records) {
  LoadRecorder recorder(account, records);
  return load_configuration(loaded, recorder);
}

LoadAccount &last_load_account_to_write() {
  static LoadAccount *account = new LoadAccount;  // never destroyed: read until exit
  return *account;
}

const LoadAccount &last_load_account() { return last_load_account_to_write(); }

void drop_log(int, const char *) {}

LoadAccount declared_account() {
  // Every set that the last load counted it read (no allowed-sets value filtered any), from
  // the same file: its account is what a load from no record makes of the tree.
  const LoadAccount &last = last_load_account();
  const bool filtered = last.records_read && last.allowed_sets_value[0] != '\0';
  if (last.done && !filtered && last.conf_path == paths().resolution_conf &&
      last.conf_digest != 0 && last.conf_digest == file_digest(paths().resolution_conf))
    return last;
  LoadAccount account;
  LoadedSets loaded;
  const LogSink sink = log_sink();
  set_log_sink(drop_log);
  load_with_account(loaded, account, RecordSource::kNone);
  set_log_sink(sink);
  return account;
}

LoadAccount image_sources_account() {
  LoadAccount account;
  const LogSink sink = log_sink();
  set_log_sink(drop_log);
  LoadRecorder recorder(account, RecordSource::kNone);
  read_number_of_image_sources(recorder);
  set_log_sink(sink);
  return account;
}

int declared_slot_named(const LoadAccount &account, const char *name) {
  for (int slot = 0; slot < account.counted_sets && slot < kSetSlots; ++slot) {
    const SlotAccount &s = account.slots[slot];
    if (s.group_present && s.has_name && s.name == name) return slot;
  }
  return -1;
}

}  // namespace res
