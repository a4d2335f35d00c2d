/*
 * Joins a list's entry names with commas on first request and caches one text per filter
 * combination. No lock is taken: threads may build the same text at once, a compare-and-exchange
 * keeps the first, and the others free their copy and return the kept one.
 */
#include "config/mode_list.h"

#include <cstring>
#include <new>

namespace res {
namespace {

constexpr size_t kStringBuffer = 8481;  // more than every catalogue name and alias joined

bool filtered_out(const resolution_entry &e, unsigned filters) {
  if ((filters & 1u) && e.hidden) return true;
  // Drops sizes not divisible by 16 both ways: 1920x1080 goes, since 1080 leaves 8.
  if ((filters & 2u) && ((e.width & 0xf) || (e.height & 0xf))) return true;
  if ((filters & 4u) && (e.width > kCodecSizeLimit || e.height > kCodecSizeLimit)) return true;
  return false;
}

char *join_names(const ModeList &list, unsigned filters) {
  CString buffer(static_cast<char *>(checked_alloc(kStringBuffer, true)));
  size_t length = 0;
  for (const resolution_entry *e = list.data(); e->name != nullptr; ++e) {
    if (filtered_out(*e, filters)) continue;
    size_t name_length = std::strlen(e->name);
    size_t separator = length > 0 ? 1 : 0;
    // Stops before a name that would not fit whole, so the text never ends mid-name.
    if (length + separator + name_length >= kStringBuffer) break;
    if (separator) buffer.get()[length++] = ',';
    std::memcpy(buffer.get() + length, e->name, name_length);
    length += name_length;
  }
  return checked_strndup(buffer.get(), length);
}

}  // namespace

JoinedNames::~JoinedNames() {
  for (auto &t : text) std::free(t.load(std::memory_order_relaxed));
}

LazyJoinedNames::~LazyJoinedNames() {
  JoinedNames *names = names_.load(std::memory_order_relaxed);
  if (names != nullptr) ObjectDeleter<JoinedNames>()(names);
}

JoinedNames &LazyJoinedNames::get() const {
  JoinedNames *names = names_.load(std::memory_order_acquire);
  if (names != nullptr) return *names;
  JoinedNames *made = new (checked_alloc(sizeof(JoinedNames))) JoinedNames();
  if (names_.compare_exchange_strong(names, made, std::memory_order_acq_rel,
                                     std::memory_order_acquire))
    return *made;
  ObjectDeleter<JoinedNames>()(made);  // another thread made them first
  // The failed exchange has loaded the winner's pointer into names.
  return *names;
}

const char *ModeList::joined_names(unsigned filters) const {
  // Only the low three bits choose the slot, so 9 shares the text of 1.
  std::atomic<char *> &slot = joined.get().text[filters & 7u];
  char *text = slot.load(std::memory_order_acquire);
  if (text != nullptr) return text;
  char *made = join_names(*this, filters & 7u);
  if (slot.compare_exchange_strong(text, made, std::memory_order_acq_rel)) return made;
  std::free(made);  // another thread made it first
  return text;
}

}  // namespace res
