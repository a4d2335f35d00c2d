// SPDX-License-Identifier: MIT
#include "query/list_strings.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "catalogue/catalogue.h"
#include "common/alloc.h"
#include "query/queries.h"

namespace res {
namespace {

// The working buffer of a joined text. A list holds each catalogue row at most once, so no
// list's text is longer than every catalogue name and alias joined: the buffer never cuts one.
constexpr size_t kStringBuffer = 8481;
static_assert(kStringBuffer > static_cast<size_t>(kLongestJoinedNames),
              "the buffer holds the longest text a list can make, and its NUL");

// The cache holds one text per combination of the option bits, so the three bits (0x1, 0x4,
// 0x8) are packed into an index 0..7 here, and only here.
constexpr size_t kCombinations = 8;
constexpr size_t combination(uint32_t options) {
  return (options & kStringNoHidden) | ((options & (kStringNoUnaligned | kStringNoOversized)) >> 1);
}
static_assert(combination(kStringOptions) == kCombinations - 1, "every combination has a text");

// One combination's text and its length, in one allocation: the text and its NUL follow
// the record.
struct MadeText {
  size_t length;
  char *text() { return reinterpret_cast<char *>(this + 1); }
};

// What the resolution-string query attaches to a list: each combination's text, made on
// first use.
struct JoinedNames : ListAttachment {
  std::atomic<MadeText *> text[kCombinations] = {};

  static const char kKind;  // the attachments of this file
  JoinedNames() : ListAttachment{&release_joined_names, &kKind} {}
  ~JoinedNames() {
    for (auto &t : text) std::free(t.load(std::memory_order_relaxed));
  }
  static void release_joined_names(ListAttachment *self) {
    ObjectDeleter<JoinedNames>()(static_cast<JoinedNames *>(self));
  }
};

// Whether `options` leave the entry out of the text.
bool left_out(const resolution_entry &e, uint32_t options) {
  if ((options & kStringNoHidden) && e.hidden) return true;
  if ((options & kStringNoUnaligned) && ((e.width & 0xf) || (e.height & 0xf))) return true;
  if ((options & kStringNoOversized) && (e.width > kCodecSizeLimit || e.height > kCodecSizeLimit))
    return true;
  return false;
}

// The text and its length, newly allocated (release it with free()).
MadeText *join_names(const ModeList &list, uint32_t options) {
  CString buffer(static_cast<char *>(checked_alloc(kStringBuffer, true)));
  size_t length = 0;
  for (const resolution_entry *e = list.data(); e->name != nullptr; ++e) {
    if (left_out(*e, options)) continue;
    size_t name_length = std::strlen(e->name);
    size_t separator = length > 0 ? 1 : 0;
    if (length + separator + name_length >= kStringBuffer) break;
    if (separator) buffer.get()[length++] = ',';
    std::memcpy(buffer.get() + length, e->name, name_length);
    length += name_length;
  }
  MadeText *made = static_cast<MadeText *>(checked_alloc(sizeof(MadeText) + length + 1));
  made->length = length;
  std::memcpy(made->text(), buffer.get(), length);
  made->text()[length] = '\0';
  return made;
}

const char JoinedNames::kKind = 'j';

// The list's texts, attached by the first thread that asks.
JoinedNames &joined_names_of(const ModeList &list) {
  ListAttachment *attached = list.attachment.get(&JoinedNames::kKind);
  if (attached == nullptr) {
    JoinedNames *made = new (checked_alloc(sizeof(JoinedNames))) JoinedNames();
    attached = list.attachment.attach(made);
    if (attached != made) JoinedNames::release_joined_names(made);  // another thread was first
  }
  return *static_cast<JoinedNames *>(attached);
}

}  // namespace

JoinedText joined_text(const ModeList &list, uint32_t options) {
  options &= kStringOptions;
  std::atomic<MadeText *> &slot = joined_names_of(list).text[combination(options)];
  MadeText *text = slot.load(std::memory_order_acquire);
  if (text == nullptr) {
    MadeText *made = join_names(list, options);
    if (slot.compare_exchange_strong(text, made, std::memory_order_acq_rel)) text = made;
    else std::free(made);  // another thread made it first; `text` is its
  }
  return {text->text(), text->length};
}

const char *joined_names(const ModeList &list, uint32_t options) {
  return joined_text(list, options).text;
}

}  // namespace res
