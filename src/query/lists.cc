// Lists and lookups of a channel.
#include <cstring>

#include "common/alloc.h"
#include "common/log.h"
#include "query/frame.h"
#include "query/queries.h"
#include "scache/records.h"

namespace res {
namespace {

constexpr uint32_t kCodecLimit = 8192;
// More than every catalogue name and alias joined with commas.
constexpr size_t kStringBuffer = 8481;

constexpr uint32_t kOmitHidden = 0x1;
constexpr uint32_t kOmitNotMultipleOf16 = 0x4;
constexpr uint32_t kOmitAboveCodecLimit = 0x8;

// First entry named exactly `name` (letter case counts), or null.
const resolution_entry *find_exact(const resolution_entry *list, const char *name) {
  for (; list->name != nullptr; ++list)
    if (std::strcmp(list->name, name) == 0) return list;
  return nullptr;
}

bool omitted(const resolution_entry &e, uint32_t options) {
  if ((options & kOmitHidden) && e.hidden) return true;
  if ((options & kOmitNotMultipleOf16) && ((e.width & 0xf) || (e.height & 0xf))) return true;
  if ((options & kOmitAboveCodecLimit) && (e.width > kCodecLimit || e.height > kCodecLimit))
    return true;
  return false;
}

}  // namespace

const resolution_entry *resolution_list(int channel) {
  return select_channel_list(channel).list->data();
}

const resolution_entry *resolution_list_r(int set_number, int channel) {
  // Before initialization there are no lists: answer with an empty one.
  if (!initialized()) return empty_list();
  const int capture_mode = channel_to_capture_mode(channel);
  const int set_index = resolve_set(set_number, channel_to_source(channel));
  return set_mode_list(set_index, capture_mode).data();
}

const resolution_entry *find_entry(int channel, const char *name, uint32_t flags) {
  // A NULL name matches nothing.
  if (name == nullptr) return empty_list();
  const resolution_entry *e = resolution_list(channel);
  for (; e->name != nullptr; ++e)
    if (g_ascii_strcasecmp(e->name, name) == 0 && (flags == 0 || e->flags == flags)) break;
  return e;
}

int is_resolution_available(int channel, const char *name) {
  if (name == nullptr) return 0;
  const resolution_entry *e = find_exact(resolution_list(channel), name);
  return e != nullptr && e->hidden == 0 ? 1 : 0;
}

int is_resolution_for_all_codecs(int channel, const char *name) {
  if (name == nullptr) return 0;
  const resolution_entry *e = find_exact(resolution_list(channel), name);
  return e != nullptr && e->width <= kCodecLimit && e->height <= kCodecLimit ? 1 : 0;
}

char *resolutions_string(int channel, uint32_t options) {
  const resolution_entry *e = resolution_list(channel);
  CString buffer(static_cast<char *>(checked_alloc(kStringBuffer, true)));
  size_t length = 0;
  for (; e->name != nullptr; ++e) {
    if (omitted(*e, options)) continue;
    size_t name_length = std::strlen(e->name);
    size_t needed = name_length + (length > 0 ? 1 : 0);
    if (length + needed >= kStringBuffer) break;
    if (length > 0) buffer.get()[length++] = ',';
    std::memcpy(buffer.get() + length, e->name, name_length);
    length += name_length;
  }
  return checked_strndup(buffer.get(), length);
}

int is_ready() {
  int active = 0;
  return read_active_set_value(0, &active) ? 1 : 0;
}

}  // namespace res
