#include <cstring>

#include "common/fold_hash.h"
#include "config/state.h"

namespace res {
namespace {

constexpr uint32_t kWidthLimit = 8192;
constexpr size_t kStringBuffer = 8481;  // more than every catalogue name and alias joined

bool filtered_out(const resolution_entry &e, unsigned filters) {
  if ((filters & 1u) && e.hidden) return true;
  if ((filters & 2u) && ((e.width & 0xf) || (e.height & 0xf))) return true;
  if ((filters & 4u) && (e.width > kWidthLimit || e.height > kWidthLimit)) return true;
  return false;
}

char *join_names(const ModeList &list, unsigned filters) {
  CString buffer(static_cast<char *>(checked_alloc(kStringBuffer, true)));
  size_t length = 0;
  for (const resolution_entry *e = list.data(); e->name != nullptr; ++e) {
    if (filtered_out(*e, filters)) continue;
    size_t name_length = std::strlen(e->name);
    size_t separator = length > 0 ? 1 : 0;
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

int ModeList::find_ignoring_case(const char *name) const {
  if (buckets.empty()) return -1;
  size_t length = 0;
  const uint32_t h = fold_hash(name, &length);
  const size_t mask = buckets.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const int index = buckets[i] - 1;
    if (index < 0) return -1;
    if (name_hashes[index] == h && equal_folded(entries[index].name, name, length)) return index;
  }
}

const char *ModeList::joined_names(unsigned filters) const {
  std::atomic<char *> &slot = joined->text[filters & 7u];
  char *text = slot.load(std::memory_order_acquire);
  if (text != nullptr) return text;
  char *made = join_names(*this, filters & 7u);
  if (slot.compare_exchange_strong(text, made, std::memory_order_acq_rel)) return made;
  std::free(made);  // another thread made it first
  return text;
}

void index_mode_list(ModeList &list) {
  const size_t n = list.size();
  size_t capacity = 16;
  while (capacity < 2 * n) capacity *= 2;
  const bool hashed = list.name_hashes.size() == n;
  if (!hashed) list.name_hashes.resize(n);
  list.next_same.assign(n, 0);
  list.buckets.assign(capacity, 0);
  const size_t mask = capacity - 1;
  // From the last entry to the first, each entry becomes the head of its name's chain, so
  // that every chain ends up in list order with the first entry of the name at its head.
  for (size_t index = n; index-- > 0;) {
    const char *name = list.entries[index].name;
    size_t length = 0;
    const uint32_t h =
        hashed ? list.name_hashes[index] : (list.name_hashes[index] = fold_hash(name, &length));
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const int head = list.buckets[i] - 1;
      if (head < 0) {
        list.buckets[i] = static_cast<uint16_t>(index + 1);
        break;
      }
      if (list.name_hashes[head] == h && equal_folded(list.entries[head].name, name)) {
        list.next_same[index] = static_cast<uint16_t>(head + 1);
        list.buckets[i] = static_cast<uint16_t>(index + 1);
        break;
      }
    }
  }
  list.joined = make_owned<JoinedNames>();
}

}  // namespace res
