// SPDX-License-Identifier: MIT
// Motion-detection size: a very small size, 45 to 100 pixels in each dimension, reached by
// halving one of channel 1's resolutions that shares the default's aspect class.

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
char *format_size(int32_t w, int32_t h) {
  char *const text = static_cast<char *>(checked_alloc(24));
  write_size_text(text, w, h);
  return text;
}

}  // namespace

char *motion_detection_resolution() {
  // Initializes on first use.
  return motion_detection_of(select_channel_list(1));
}

char *motion_detection_of(const Selection &selection) {
  // The list and the default come from one selection, so from one read of ACTIVE_SET: a
  // second read could meet another set, and search one set's list for another set's aspect
  // class. The list is never null: a missing capture-mode list answers from capture mode 0.
  const resolution_entry *list = selection.list->data();
  // Only the default's aspect class counts, not its other type bits.
  const uint32_t aspect = default_of(selection).flags & RES_ASPECT_MASK;

  const size_t count = selection.list->size();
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

}  // namespace res
