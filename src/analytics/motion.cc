// SPDX-License-Identifier: MIT
// Motion-detection size: a very small size, 45 to 100 pixels in each dimension, reached by
// halving one of channel 1's resolutions that shares the default's aspect class.

#include <cstring>
#include <new>

#include "analytics/analytics.h"
#include "common/alloc.h"
#include "common/decimal.h"
#include "common/log.h"
#include "query/frame.h"
#include "query/queries.h"

namespace res {
namespace {

// Inclusive bounds of the size motion detection works on. Landscape sizes (wider than
// high) use the first window, portrait and square ones the second.
struct Window {
  int32_t min_width, max_width, min_height, max_height;
};
constexpr Window kLandscape = {60, 100, 45, 75};
constexpr Window kPortrait = {45, 75, 60, 100};

bool inside(const Window &win, int32_t w, int32_t h) {
  return w >= win.min_width && w <= win.max_width && h >= win.min_height && h <= win.max_height;
}

// Halves the entry's size until it lands in its window. False when it drops below the
// window's maxima in both dimensions without landing in it: further halving only shrinks it.
bool halve_into_window(const resolution_entry &e, int32_t *out_w, int32_t *out_h) {
  int32_t w = static_cast<int32_t>(e.width);
  int32_t h = static_cast<int32_t>(e.height);
  // The orientation is decided once, from the entry's own size.
  const Window &win = w > h ? kLandscape : kPortrait;
  for (;;) {
    if (inside(win, w, h)) {
      *out_w = w;
      *out_h = h;
      return true;
    }
    if (w <= win.max_width && h <= win.max_height) return false;
    w /= 2;
    h /= 2;
  }
}

// "%dx%d", newly allocated (release it with free()), written in place: two numbers of up
// to 11 characters, the 'x' and the NUL fit in 24 bytes, no more than the allocator's
// smallest block.
constexpr size_t kSizeText = 24;
char *format_size(int32_t w, int32_t h) {
  char *const text = static_cast<char *>(checked_alloc(kSizeText));
  write_size_text(text, w, h);
  return text;
}

// What this file attaches to a list that it was asked about: for each aspect class (by its
// bit), the text of the size that the class's entries give, made in one pass over the list
// on first use. A size in a window has at most three digits each way.
constexpr size_t kWindowText = 8;  // "100x100" and its NUL
static_assert(kLandscape.max_width <= 100 && kLandscape.max_height <= 100 &&
                  kPortrait.max_width <= 100 && kPortrait.max_height <= 100,
              "a window's size text fits kWindowText");
struct MotionSizes : ListAttachment {
  static const char kKind;
  char text[32][kWindowText] = {};  // by class bit; "": no entry of the class lands

  explicit MotionSizes(const ModeList &list) : ListAttachment{&release_sizes, &kKind} {
    // As motion_detection_of() searches for each class: from the end, the first entry of the
    // class that lands in its window. Landing depends on the entry alone, so one pass decides
    // every class at its first entry that lands.
    uint32_t decided = 0;
    for (size_t i = list.size(); i-- > 0;) {
      const resolution_entry &e = list.data()[i];
      const uint32_t open = e.flags & RES_ASPECT_MASK & ~decided;
      int32_t w = 0, h = 0;
      if (open == 0 || !halve_into_window(e, &w, &h)) continue;
      for (uint32_t bits = open; bits != 0; bits &= bits - 1)
        write_size_text(text[__builtin_ctz(bits)], w, h);
      decided |= open;
    }
  }
  static void release_sizes(ListAttachment *self) {
    ObjectDeleter<MotionSizes>()(static_cast<MotionSizes *>(self));
  }
};
const char MotionSizes::kKind = 'm';

// The sizes of a list that has none yet, attached by the first thread that asks; out of line,
// as only a list's first query makes them.
[[gnu::noinline]] const ListAttachment *attach_motion_sizes(const ModeList &list) {
  MotionSizes *made = new (checked_alloc(sizeof(MotionSizes))) MotionSizes(list);
  ListAttachment *attached = list.attachment.attach(made);
  if (attached != made) MotionSizes::release_sizes(made);  // another thread was first
  return attached;
}

const MotionSizes &motion_sizes_of(const ModeList &list) {
  const ListAttachment *attached = list.attachment.get(&MotionSizes::kKind);
  if (attached == nullptr) attached = attach_motion_sizes(list);
  return *static_cast<const MotionSizes *>(attached);
}

// The search itself, for a class that no entry of the list lands for, or for no single class:
// the size of the first entry of the class from the end that lands, else the last entry's
// size, logged. Out of line: the common answer needs none of its registers.
[[gnu::noinline]] char *searched_motion_size(const ModeList &mode_list, uint32_t aspect) {
  const resolution_entry *list = mode_list.data();
  const size_t count = mode_list.size();
  // For an empty list the terminator (0 x 0, flags 0) stands in as the last entry.
  const resolution_entry &last = count > 0 ? list[count - 1] : list[0];

  // From the end of the list (the smallest sizes) towards the head; hidden and alias entries
  // take part like visible ones.
  for (size_t i = count; i-- > 0;) {
    const resolution_entry &e = list[i];
    if ((e.flags & aspect) == 0) continue;
    int32_t w = 0, h = 0;
    if (halve_into_window(e, &w, &h)) return format_size(w, h);
  }

  const int32_t w = static_cast<int32_t>(last.width);
  const int32_t h = static_cast<int32_t>(last.height);
  log(LOG_NOTICE,
      "Unable to find correct motion detection resolution. Resolution returned: %dx%d\n", w, h);
  return format_size(w, h);
}

// motion_detection_of(), inlined into the exported query.
[[gnu::always_inline]] inline char *motion_size_of(const Selection &selection) {
  // The list and the default come from one selection, so from one read of ACTIVE_SET: a
  // second read could meet another set, and search one set's list for another set's aspect
  // class. The list is never null: a missing capture-mode list answers from capture mode 0.
  // Only the default's aspect class counts, not its other type bits.
  const uint32_t aspect = default_entry_of(selection).flags & RES_ASPECT_MASK;
  // A single class whose entries land: the text that the list's sizes keep for it.
  if (aspect != 0 && (aspect & (aspect - 1)) == 0) {
    const char *found = motion_sizes_of(*selection.list).text[__builtin_ctz(aspect)];
    if (found[0] != '\0') {
      char *const text = static_cast<char *>(checked_alloc(kSizeText));
      std::memcpy(text, found, kWindowText);
      return text;
    }
  }
  return searched_motion_size(*selection.list, aspect);
}

}  // namespace

char *motion_detection_resolution() {
  // Initializes on first use.
  return motion_size_of(select_channel_list(1));
}

char *motion_detection_of(const Selection &selection) { return motion_size_of(selection); }

}  // namespace res
