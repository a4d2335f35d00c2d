// SPDX-License-Identifier: MIT
// Loading of the device configuration, and the channel queries on what loaded.
//
// Input: up to four sections, separated by lines that read "--8<--" (the bytes
// "\n--8<--\n"):
//   1. resolution.conf, byte for byte
//   2. le-framework.conf        (no such section: the file is missing)
//   3. maxresolution.conf       (no such section: the file is missing)
//   4. status-cache records and lookup names, one per line:
//        allowed=<bytes>        RESOLUTIONSET as a string (the rest of the line)
//        allowed#<number>       RESOLUTIONSET as a 32-bit integer
//        source<N>=<a>,<w>,<h>  ACTIVE_SET, MAX_WIDTH, MAX_HEIGHT of RESOLUTIONS_IS<N>, N 0..7;
//                               a field is a decimal number (taken modulo 2^32), "<text" for
//                               a string value, or empty for a value that no read accepts
//        name=<bytes>           a resolution or set name to look up (up to four lines)
//        nocache                the status cache is empty: no store at all
//      Records not given hold values that no read accepts, so their reads fail.
// Example (a device with two sources, sets 1 and 2 allowed, source 1 on set 2):
//   [ResolutionSet]
//   IndexingMode=Set
//   ...
//   --8<--
//   [Imaging]
//   NumberOfImageSources=2
//   --8<--
//   --8<--
//   allowed=1,2
//   source0=0,0,0
//   source1=1,0,0
//
// Each input loads with res::load_without_exit(), which starts from the state of a process
// that never initialized and reports an unusable configuration instead of ending the process.
// On a usable one every channel query runs on channels around the configured range (and at
// the ends of int), and everything is released again. The queries must agree
// with the channel's list: the maximum is its first entry, the minimum its last, lookups
// return entries of that list or its terminator, and the joined names are the list's names.
#include <glib.h>
#include <resolution.h>
#include <statuscache.h>
#include <strings.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/alloc.h"
#include "common/glib_util.h"
#include "account/tool_load.h"
#include "account/inspection.h"
#include "fuzz_support.h"
#include "scache/records.h"

namespace {

constexpr std::string_view kSeparator = "\n--8<--\n";
constexpr int kSources = 8;
constexpr size_t kMaxNames = 4;
// Longer than every buffer the library reads into, and of a type no integer read accepts.
constexpr std::string_view kUnreadable = "-- no value that any read of the library accepts --";
constexpr const char *kAllowedGroup = "RESOLUTIONS_ALLOWED_SETS";
constexpr int kChannels[] = {INT_MIN, 0, 1, 2, 3, 5, INT_MAX};
constexpr uint32_t kStringOptions[] = {0, 0x1, 0x4, 0x8, 0xd, 0xfffffff2u, 0xffffffffu};
constexpr int kPixels[] = {INT_MIN, 0, 4096, 76800, 2073600, INT_MAX};
// Guards against a list without terminator; far beyond the longest possible list.
constexpr size_t kMaxEntries = 4096;

// One parameter as stored: type 1 (four bytes) or type 3 (the characters).
struct Value {
  int type = 3;
  std::string bytes{kUnreadable};
  bool operator==(const Value &other) const {
    return type == other.type && bytes == other.bytes;
  }
};

Value int_value(long long number) {
  const auto word = static_cast<uint32_t>(static_cast<unsigned long long>(number));
  Value value;
  value.type = 1;
  value.bytes.assign(reinterpret_cast<const char *>(&word), sizeof word);
  return value;
}

Value field_value(std::string_view field) {
  if (field.empty()) return Value();
  if (field[0] == '<') {
    Value value;
    value.bytes.assign(field.substr(1));
    return value;
  }
  const std::string text(field);
  return int_value(std::strtoll(text.c_str(), nullptr, 10));
}

struct Records {
  bool no_cache = false;
  Value allowed;
  std::array<std::array<Value, 3>, kSources> sources;
  std::vector<std::string> names;
};

Records parse_records(std::string_view text) {
  Records records;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    if (line == "nocache") {
      records.no_cache = true;
    } else if (line.substr(0, 8) == "allowed=") {
      records.allowed = Value();
      records.allowed.bytes.assign(line.substr(8));
    } else if (line.substr(0, 8) == "allowed#") {
      records.allowed = int_value(std::strtoll(std::string(line.substr(8)).c_str(), nullptr, 10));
    } else if (line.substr(0, 5) == "name=") {
      if (records.names.size() < kMaxNames) records.names.emplace_back(line.substr(5));
    } else if (line.size() >= 8 && line.substr(0, 6) == "source" && line[6] >= '0' &&
               line[6] < '0' + kSources && line[7] == '=') {
      std::string_view fields = line.substr(8);
      for (Value &value : records.sources[line[6] - '0']) {
        const size_t comma = fields.find(',');
        value = field_value(fields.substr(0, comma));
        fields = comma == std::string_view::npos ? std::string_view() : fields.substr(comma + 1);
      }
    }
  }
  return records;
}

// What the store holds, so that only records that change are written again. Only this
// harness writes to the store.
std::vector<Value> g_written[kSources + 1];

void store_group(int index, const char *group, const char *const *names,
                 const std::vector<Value> &values) {
  if (g_written[index] == values) return;
  std::vector<std::string> buffers;
  std::vector<scache_param> params;
  buffers.reserve(values.size());
  params.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    buffers.push_back(values[i].bytes);
    // A string value goes in with its NUL; an integer as its four bytes.
    const size_t size = values[i].type == 1 ? 4 : buffers.back().size() + 1;
    params.push_back({names[i], size, &buffers.back()[0], values[i].type});
  }
  std::vector<scache_param *> list;
  for (scache_param &param : params) list.push_back(&param);
  list.push_back(nullptr);
  if (sc_set_group(group, list.data(), 2) < 0) {
    FUZZ_CHECK(sc_create_group(group, 100, 0) == 0);
    FUZZ_CHECK(sc_set_group(group, list.data(), 2) == static_cast<int>(values.size()));
  }
  g_written[index] = values;
}

void store_records(const Records &records) {
  if (records.no_cache) {
    setenv("STATUSCACHE_DIR", fuzzsupport::path("no-status-cache").c_str(), 1);
    return;
  }
  setenv("STATUSCACHE_DIR", fuzzsupport::path("statuscache").c_str(), 1);
  static const char *const kAllowedNames[] = {"RESOLUTIONSET"};
  store_group(kSources, kAllowedGroup, kAllowedNames, {records.allowed});
  static const char *const kSourceNames[] = {"ACTIVE_SET", "MAX_WIDTH", "MAX_HEIGHT"};
  for (int source = 0; source < kSources; ++source) {
    char group[res::kGroupNameSize];
    std::snprintf(group, sizeof group, "RESOLUTIONS_IS%d", source);
    const auto &values = records.sources[source];
    store_group(source, group, kSourceNames, {values.begin(), values.end()});
  }
}

void write_or_remove(const char *relative, const std::vector<std::string_view> &sections,
                     size_t index) {
  if (index < sections.size()) {
    fuzzsupport::write_file(relative, sections[index]);
  } else {
    fuzzsupport::remove_file(relative);
  }
}

bool same_entry(const resolution_entry &a, const resolution_entry &b) {
  return a.name == b.name && a.width == b.width && a.height == b.height && a.flags == b.flags &&
         a.hidden == b.hidden;
}

bool is_terminator(const resolution_entry &e) {
  return e.name == nullptr && e.width == 0 && e.height == 0 && e.flags == 0 && e.hidden == 0;
}

// Number of entries before the terminator.
size_t list_length(const resolution_entry *list) {
  FUZZ_CHECK(list != nullptr);
  size_t n = 0;
  while (list[n].name != nullptr) {
    FUZZ_CHECK(list[n].hidden == 0 || list[n].hidden == -1);
    FUZZ_CHECK(++n < kMaxEntries);
  }
  FUZZ_CHECK(is_terminator(list[n]));
  return n;
}

const resolution_entry *first_visible(const resolution_entry *list) {
  for (; list->name != nullptr; ++list)
    if (list->hidden == 0) return list;
  return nullptr;
}

bool names_equal(const char *a, const char *b) {
  return a != nullptr && b != nullptr && g_ascii_strcasecmp(a, b) == 0;
}

// The lookups by name on one channel; the name may be anything.
void look_up(int channel, const char *name, const resolution_entry *list, size_t length) {
  const resolution_entry found = check_resolution(name, 0, channel);
  FUZZ_CHECK(is_terminator(found) || names_equal(found.name, name));

  for (uint32_t flags : {0u, found.flags ^ 0x1u}) {
    const resolution_entry *entry = check_resolution_type_flags(name, flags, 0, channel);
    FUZZ_CHECK(entry != nullptr);
    if (name != nullptr) {
      // An entry of the channel's list, or that list's terminator.
      FUZZ_CHECK(entry >= list && entry <= list + length);
      FUZZ_CHECK(entry->name == nullptr || names_equal(entry->name, name));
      FUZZ_CHECK(flags == 0 || entry->name == nullptr || entry->flags == flags);
    }
  }
  FUZZ_CHECK(check_resolution_flags(name, found.flags, channel) ==
             check_resolution_type_flags(name, found.flags, 1, channel));

  const int available = libs_resolution_is_resolution_available(channel, name);
  const int all_codecs = libs_resolution_is_resolution_for_all_codecs(channel, name);
  FUZZ_CHECK(available == 0 || available == 1);
  FUZZ_CHECK(all_codecs == 0 || all_codecs == 1);
}

// What the queries of one input ask for besides the channel.
struct Asked {
  std::vector<const char *> names;      // resolution names from the input
  std::vector<const char *> set_names;  // the loaded set names and the input's names
  std::vector<int> sets;                // set numbers: the loaded ones and some outside
};

void query_channel(int channel, const Asked &asked) {
  const resolution_entry *list = get_resolution_list_all(channel);
  const size_t length = list_length(list);
  FUZZ_CHECK(get_resolution_list(channel) == list);
  const resolution_entry &first = list[0];
  const resolution_entry *visible = first_visible(list);

  uint32_t width = 1, height = 1;
  get_max_resolution(&width, &height, channel);
  FUZZ_CHECK(width == first.width && height == first.height);
  get_max_resolution_non_hidden(&width, &height, channel);
  FUZZ_CHECK(visible != nullptr ? width == visible->width && height == visible->height
                                : width == 0 && height == 0);
  FUZZ_CHECK(libs_resolution_max_resolution(0, channel) == first.name);
  FUZZ_CHECK(libs_resolution_max_resolution(1, channel) ==
             (visible != nullptr ? visible->name : nullptr));

  const resolution_entry minimum = get_minimum_resolution(channel);
  FUZZ_CHECK(same_entry(minimum, length > 0 ? list[length - 1] : list[0]));
  const resolution_entry minimum_visible = get_minimum_resolution_non_hidden(channel);
  FUZZ_CHECK(minimum_visible.hidden == 0 || same_entry(minimum_visible, first));

  const resolution_entry fallback = get_default_resolution(channel);
  FUZZ_CHECK(same_entry(fallback, first) || fallback.hidden == 0);
  const res::GChars default_name(libs_resolution_default_resolution_name(channel));
  FUZZ_CHECK(g_strcmp0(default_name.get(), fallback.name) == 0);
  get_default_aspect_ratio(channel);
  libs_resolution_get_aspect_ratio(channel);
  const resolution_entry widest = get_maximum_resolution_aspect(channel);
  const resolution_entry narrowest = get_minimum_resolution_aspect(channel);
  FUZZ_CHECK(length == 0 ? is_terminator(widest) && is_terminator(narrowest)
                         : widest.name != nullptr && narrowest.name != nullptr);

  std::string joined;
  for (size_t i = 0; i < length; ++i) {
    if (i > 0) joined += ',';
    joined += list[i].name;
  }
  for (uint32_t options : kStringOptions) {
    const res::CString text(get_resolutions_string(channel, options));
    FUZZ_CHECK(text != nullptr);
    FUZZ_CHECK(std::strlen(text.get()) <= joined.size());
    if ((options & 0xd) == 0) FUZZ_CHECK(joined == text.get());
  }

  for (int pixels : kPixels) {
    int w = -1, h = -1;
    FUZZ_CHECK(get_analytics_resolution_channel(&w, &h, pixels, channel) == 1);
    FUZZ_CHECK(w >= 0 && h >= 0);
  }

  for (int set : asked.sets) {
    list_length(get_resolution_list_r(set, channel));
    get_max_resolution_r(&width, &height, set, channel);
    get_max_resolution_non_hidden_r(&width, &height, set, channel);
    const int used = get_max_resolution_index(&width, &height, set, channel);
    FUZZ_CHECK(used == 0 || used == 1);
    const res::GChars configured(get_default_resolution_name_r(set, channel));
  }

  for (const char *name : asked.set_names) {
    const int used = get_max_resolution_name(&width, &height, name, channel);
    FUZZ_CHECK(used == 0 || used == 1);
  }

  look_up(channel, nullptr, list, length);
  for (const char *name : asked.names) look_up(channel, name, list, length);
  if (length > 0) {
    look_up(channel, list[0].name, list, length);
    look_up(channel, list[length - 1].name, list, length);
  }
}

void run_queries(const Records &records, const res::StateSummary &summary) {
  Asked asked;
  for (const std::string &name : records.names) asked.names.push_back(name.c_str());
  asked.set_names = asked.names;
  asked.set_names.push_back(nullptr);
  asked.sets = {INT_MIN, -1, 0, 10};
  for (int slot = 0; slot < res::kSetSlots; ++slot) {
    const res::SetSummary &set = summary.sets[slot];
    if (set.name) asked.set_names.push_back(set.name);
    if (set.name || set.capture_modes > 0) asked.sets.push_back(slot + 1);
  }

  FUZZ_CHECK(libs_resolution_is_initialized() == 1);
  const int indexing = libs_resolution_is_indexing_mode_resolution();
  FUZZ_CHECK(indexing == (summary.indexing_mode ? 1 : 0));
  libs_resolution_is_ready();
  for (int channel : kChannels) query_channel(channel, asked);

  int width = -1, height = -1;
  FUZZ_CHECK(get_analytics_resolution(&width, &height, 76800) == 1);
  const res::CString motion(resolution_motion_detection_resolution());
  FUZZ_CHECK(motion != nullptr);
  unsigned mw = 0, mh = 0;
  char rest = 0;
  FUZZ_CHECK(std::sscanf(motion.get(), "%ux%u%c", &mw, &mh, &rest) == 2);
  // A size halved into the small window, or else the last entry's own size.
  const resolution_entry *list = get_resolution_list_all(1);
  const size_t length = list_length(list);
  const resolution_entry &last = length > 0 ? list[length - 1] : list[0];
  FUZZ_CHECK((mw >= 45 && mw <= 100 && mh >= 45 && mh <= 100) ||
             (mw == last.width && mh == last.height));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::setup_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  std::vector<std::string_view> sections;
  for (size_t start = 0;;) {
    const size_t end = input.find(kSeparator, start);
    sections.push_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos || sections.size() == 4) break;
    start = end + kSeparator.size();
  }
  write_or_remove("usr/share/resolutions/resolution.conf", sections, 0);
  write_or_remove("etc/sysconfig/le-framework.conf", sections, 1);
  write_or_remove("usr/share/resolutions/maxresolution.conf", sections, 2);
  const Records records = parse_records(sections.size() > 3 ? sections[3] : std::string_view());
  store_records(records);

  const bool usable = res::load_without_exit();
  const res::StateSummary summary = res::inspect_state();
  FUZZ_CHECK(summary.initialized == usable);
  if (usable) {
    FUZZ_CHECK(summary.image_sources >= 1 && summary.fallback_sources == summary.image_sources);
    run_queries(records, summary);
  } else {
    // The queries that never initialize answer for a library that is not initialized.
    uint32_t width = 1, height = 1;
    FUZZ_CHECK(list_length(get_resolution_list_r(1, 1)) == 0);
    get_max_resolution_r(&width, &height, 1, 1);
    FUZZ_CHECK(width == 0 && height == 0);
    FUZZ_CHECK(libs_resolution_is_initialized() == 0);
  }
  libs_resolution_free();
  return 0;
}
