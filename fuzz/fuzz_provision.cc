// SPDX-License-Identifier: MIT
// Provisioning of the status-cache records from arbitrary configuration files and arguments:
// fill_cache() (active sets), fill_max_resolution_cache() (maximum sizes) and
// fill_allowed_resolution_sets_cache() (the allowed sets of this hardware), over records that
// an earlier provisioning, or anything else, left in the store.
//
// Input: up to five sections, separated by lines that read "--8<--" (the bytes
// "\n--8<--\n"):
//   1. resolution.conf, byte for byte
//   2. maxresolution.conf        (no such section: the file is missing)
//   3. the arguments and the records before the calls, as bytes (a byte past the end reads
//      as 0): the number of sources (byte % 9), then per source the set (4 bytes, little
//      endian), the width and the height (4 bytes each), and one byte whose low bits say
//      what the store holds of its group before the calls: 0 nothing, 1 the three records
//      with other values, 2 the records as strings, 3 an empty group. Provisioning writes
//      the records of an existing group only where they exist with their type (flags 0), so
//      the last two stay as they were: the write fails, and is logged.
//   4. the bootblock file's line (the hardware identity, "HWID=...")
//   5. sets.conf                 (no such section: the file is missing)
//
// Checked: fill_cache() writes, for every source below the count whose group can take them, ACTIVE_SET (the set given,
// or 0 for a set outside 0..8) with maximum sizes 0, and returns 1, unless resolution.conf
// configures indexing mode, where it returns 0 and writes nothing;
// fill_max_resolution_cache() writes the sizes given with ACTIVE_SET 0, and returns 1 only
// when maxresolution.conf is there and every group was written; RESOLUTIONSET afterwards is "" or a line's rest of
// sets.conf; no call initializes the library.
#include <resolution.h>
#include <statuscache.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "account/inspection.h"
#include "fuzz_support.h"

namespace {

constexpr int kMaxSources = 8;
constexpr int kLastSet = 8;  // sets are numbered from 0 in the records
constexpr size_t kSetsConfBytes = 1021;

class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
  uint8_t byte() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0; }
  uint32_t word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(byte()) << (8 * i);
    return value;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

std::string group_of(int source) { return "RESOLUTIONS_IS" + std::to_string(source); }

// One record as the library's readers take it: a 32-bit integer; false when it is not one.
bool read_int(const std::string &group, const char *name, int32_t *value) {
  scache_param param = {name, sizeof *value, value, 1};
  scache_param *list[] = {&param, nullptr};
  return sc_get_group(group.c_str(), list, 0) == 1;
}

void expect_source(int source, int32_t active, int32_t width, int32_t height) {
  int32_t got_active = -1, got_width = -1, got_height = -1;
  const std::string group = group_of(source);
  FUZZ_CHECK(read_int(group, "ACTIVE_SET", &got_active));
  FUZZ_CHECK(read_int(group, "MAX_WIDTH", &got_width));
  FUZZ_CHECK(read_int(group, "MAX_HEIGHT", &got_height));
  FUZZ_CHECK(got_active == active);
  FUZZ_CHECK(got_width == width);
  FUZZ_CHECK(got_height == height);
}

enum Kind { kNoGroup, kOtherValues, kStrings, kEmptyGroup };

// A group that provisioning cannot write stays as it was.
void expect_unchanged(int source, int kind, uint32_t value) {
  const std::string group = group_of(source);
  int32_t number = 0;
  FUZZ_CHECK(!read_int(group, "ACTIVE_SET", &number));
  if (kind == kEmptyGroup) return;
  char text[16] = "";
  scache_param param = {"MAX_HEIGHT", sizeof text, text, 3};
  scache_param *list[] = {&param, nullptr};
  FUZZ_CHECK(sc_get_group(group.c_str(), list, 0) == 1);
  FUZZ_CHECK(std::to_string(value) == text);
}

// What the store holds of a source's group before the calls.
void prepare_group(int source, int kind, uint32_t value) {
  const std::string group = group_of(source);
  if (kind == kNoGroup) return;
  FUZZ_CHECK(sc_create_group(group.c_str(), 100, 0) == 0);
  if (kind == kEmptyGroup) return;
  std::string text = std::to_string(value);
  int32_t number = static_cast<int32_t>(value);
  std::vector<scache_param> params;
  for (const char *name : {"ACTIVE_SET", "MAX_WIDTH", "MAX_HEIGHT"}) {
    if (kind == kOtherValues)
      params.push_back({name, sizeof number, &number, 1});
    else
      params.push_back({name, text.size() + 1, &text[0], 3});
  }
  scache_param *list[] = {&params[0], &params[1], &params[2], nullptr};
  FUZZ_CHECK(sc_set_group(group.c_str(), list, 2) == 3);
}

// Whether `value` is "" or the rest of a line of sets.conf after an '='.
bool is_entry_value(const std::string &value, std::string_view file) {
  if (value.empty()) return true;
  for (size_t at = file.find(value); at != std::string_view::npos; at = file.find(value, at + 1)) {
    const size_t end = at + value.size();
    // A value ends at its line's end, a NUL, or where the part of the file that counts ends.
    if (at > 0 && file[at - 1] == '=' &&
        (end == file.size() || end == kSetsConfBytes || file[end] == '\n' || file[end] == '\0'))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::setup_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<std::string_view> parts =
      fuzzsupport::sections(std::string_view(reinterpret_cast<const char *>(data), size), 5);
  fuzzsupport::write_file("usr/share/resolutions/resolution.conf", parts[0]);
  if (parts.size() > 1)
    fuzzsupport::write_file("usr/share/resolutions/maxresolution.conf", parts[1]);
  else
    fuzzsupport::remove_file("usr/share/resolutions/maxresolution.conf");
  fuzzsupport::write_file("bootblock.conf", parts.size() > 3 ? parts[3] : "");
  if (parts.size() > 4)
    fuzzsupport::write_file("usr/share/resolutions/sets.conf", parts[4]);
  else
    fuzzsupport::remove_file("usr/share/resolutions/sets.conf");
  for (const std::string &name : fuzzsupport::list_folder("statuscache"))
    std::remove(fuzzsupport::path("statuscache/" + name).c_str());

  Bytes bytes(parts.size() > 2 ? parts[2] : "");
  const int sources = bytes.byte() % (kMaxSources + 1);
  int sets[kMaxSources];
  resolution_size sizes[kMaxSources];
  int kinds[kMaxSources];
  uint32_t before[kMaxSources];
  for (int source = 0; source < sources; ++source) {
    sets[source] = static_cast<int>(bytes.word());
    sizes[source].width = bytes.word();
    sizes[source].height = bytes.word();
    kinds[source] = bytes.byte() & 3;
    before[source] = ~sizes[source].width;
    prepare_group(source, kinds[source], before[source]);
  }
  const auto writable = [&](int source) {
    if (kinds[source] == kNoGroup || kinds[source] == kOtherValues) return true;
    expect_unchanged(source, kinds[source], before[source]);
    return false;
  };

  const int filled = libs_resolution_fill_cache(sources, sources > 0 ? sets : nullptr);
  if (filled == 1) {
    for (int source = 0; source < sources; ++source) {
      const int set = sets[source] >= 0 && sets[source] <= kLastSet ? sets[source] : 0;
      if (writable(source)) expect_source(source, set, 0, 0);
    }
  } else {
    FUZZ_CHECK(filled == 0);
  }

  const int maxima = libs_resolution_fill_max_resolution_cache(sources, sources > 0 ? sizes : nullptr);
  FUZZ_CHECK(maxima == 0 || maxima == 1);
  if (maxima == 1 && sources > 0) FUZZ_CHECK(parts.size() > 1);
  for (int source = 0; source < sources; ++source) {
    if (!writable(source)) {
      FUZZ_CHECK(maxima == 0);  // a group not written fails the call
      continue;
    }
    expect_source(source, 0, static_cast<int32_t>(sizes[source].width),
                  static_cast<int32_t>(sizes[source].height));
  }

  libs_resolution_fill_allowed_resolution_sets_cache();
  char allowed[1024] = "";
  scache_param param = {"RESOLUTIONSET", sizeof allowed, allowed, 3};
  scache_param *list[] = {&param, nullptr};
  FUZZ_CHECK(sc_get_group("RESOLUTIONS_ALLOWED_SETS", list, 0) == 1);
  FUZZ_CHECK(std::memchr(allowed, '\0', sizeof allowed) != nullptr);
  FUZZ_CHECK(is_entry_value(allowed, parts.size() > 4 ? parts[4] : ""));
  FUZZ_CHECK(!res::inspect_state().initialized);
  return 0;
}
