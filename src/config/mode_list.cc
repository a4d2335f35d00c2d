#include <cstring>

#include "catalogue/entry_names.h"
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
  const int number = entry_name_number(name);
  return number >= 0 ? first_of_name[number] - 1 : -1;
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

void index_mode_list(ModeList &list, const int16_t *name_numbers) {
  const size_t n = list.size();
  list.first_of_name.assign(entry_name_count(), 0);
  list.next_same.assign(n, 0);
  // From the last entry to the first, each entry becomes the head of its name's chain, so
  // that every chain ends up in list order with the first entry of the name at its head.
  for (size_t index = n; index-- > 0;) {
    uint16_t &head = list.first_of_name[name_numbers[index]];
    list.next_same[index] = head;
    head = static_cast<uint16_t>(index + 1);
  }
  list.joined = make_owned<JoinedNames>();
}

}  // namespace res
