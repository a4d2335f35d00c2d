// SPDX-License-Identifier: MIT
#include "video/frame_sizes.h"

namespace ctl {
namespace {

// One side of a range: the values first + k * step up to last.
struct Axis {
  // A step may be 0, so each function that divides by it tests for that first.
  uint64_t first, last, step;
};

Axis width_axis(const FrameSizeRange &r) { return {r.min_width, r.max_width, r.step_width}; }
Axis height_axis(const FrameSizeRange &r) {
  return {r.min_height, r.max_height, r.step_height};
}

// With first 16, last 100 and step 32, 80 is contained (64 % 32 is 0) but the bound 100 is not (84
// % 32 is 20).
bool contains(const Axis &a, uint64_t v) {
  if (v < a.first || v > a.last) return false;
  return a.step == 0 ? v == a.first : (v - a.first) % a.step == 0;
}

// The largest value of the axis that is at most v.
std::optional<uint64_t> floor_of(const Axis &a, uint64_t v) {
  if (a.first > a.last || v < a.first) return std::nullopt;
  if (a.step == 0) return a.first;
  const uint64_t top = v < a.last ? v : a.last;
  // Capping at last comes before rounding down. With first 16, last 100, step 32 and v 200, top is
  // 100, 84 / 32 is 2 and the result is 80.
  return a.first + (top - a.first) / a.step * a.step;
}

// The smallest value of the axis that is at least v.
std::optional<uint64_t> ceiling_of(const Axis &a, uint64_t v) {
  if (a.first > a.last) return std::nullopt;
  if (v <= a.first) return a.first;
  if (a.step == 0) return std::nullopt;
  // Rounds up to the next step, which may pass last. With first 16, last 100 and step 32, v 50
  // gives 80, but v 90 gives 112 and so no value.
  const uint64_t up = a.first + (v - a.first + a.step - 1) / a.step * a.step;
  if (up > a.last) return std::nullopt;
  return up;
}

// Widened before multiplying: 65536x65536 would wrap to 0 in 32 bits.
uint64_t area(FrameSize s) { return static_cast<uint64_t>(s.width) * s.height; }

// A size needs a value on both sides. Narrowing loses nothing, since each value lies within bounds
// that came from 32-bit fields.
std::optional<FrameSize> pair(std::optional<uint64_t> w, std::optional<uint64_t> h) {
  if (!w || !h) return std::nullopt;
  return FrameSize{static_cast<uint32_t>(*w), static_cast<uint32_t>(*h)};
}

// Keeps the candidate when it is larger (want_larger) or not larger than the best so far.
void keep(std::optional<FrameSize> &best, std::optional<FrameSize> candidate, bool want_larger) {
  if (!candidate) return;
  if (!best || larger_size(*candidate, *best) == want_larger) best = candidate;
}

}  // namespace

FrameSizeRange FrameSizeRange::discrete(uint32_t width, uint32_t height) {
  // Equal bounds with step 1 leave one value per side, so the axis functions need no case for
  // discrete sizes.
  return {FrameSizeKind::kDiscrete, width, width, 1, height, height, 1};
}

FrameSizeRange FrameSizeRange::stepwise(FrameSize min, FrameSize max, FrameSize step) {
  return {FrameSizeKind::kStepwise, min.width, max.width, step.width,
          min.height, max.height, step.height};
}

FrameSizeRange FrameSizeRange::continuous(FrameSize min, FrameSize max) {
  return {FrameSizeKind::kContinuous, min.width, max.width, 1, min.height, max.height, 1};
}

bool larger_size(FrameSize a, FrameSize b) {
  // 1920x1080 and 1080x1920 have the same area, so the width makes the first one larger.
  return area(a) != area(b) ? area(a) > area(b) : a.width > b.width;
}

bool delivers(const FrameSizeRange &range, FrameSize size) {
  return contains(width_axis(range), size.width) && contains(height_axis(range), size.height);
}

bool delivers(const std::vector<FrameSizeRange> &ranges, FrameSize size) {
  for (const FrameSizeRange &r : ranges)
    if (delivers(r, size)) return true;
  return false;
}

std::optional<FrameSize> largest_size(const std::vector<FrameSizeRange> &ranges) {
  std::optional<FrameSize> best;
  // The maximum itself may lie off the step grid, so it is rounded down to a size that is
  // delivered. Width and height combine freely, so the largest of each gives the largest area of
  // the range.
  for (const FrameSizeRange &r : ranges)
    keep(best, pair(floor_of(width_axis(r), r.max_width), floor_of(height_axis(r), r.max_height)),
         true);
  return best;
}

NearestSizes nearest_sizes(const std::vector<FrameSizeRange> &ranges, FrameSize size) {
  NearestSizes nearest;
  // Each range offers at most one candidate each way. For discrete 640x480 and 1920x1080, the size
  // 800x300 has nothing below, as 480 exceeds 300, and 1920x1080 above.
  for (const FrameSizeRange &r : ranges) {
    keep(nearest.below,
         pair(floor_of(width_axis(r), size.width), floor_of(height_axis(r), size.height)), true);
    keep(nearest.above,
         pair(ceiling_of(width_axis(r), size.width), ceiling_of(height_axis(r), size.height)),
         false);
  }
  return nearest;
}

std::string frame_size_text(FrameSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string range_text(const FrameSizeRange &r) {
  const std::string from = frame_size_text({r.min_width, r.min_height});
  const std::string to = frame_size_text({r.max_width, r.max_height});
  switch (r.kind) {
    case FrameSizeKind::kDiscrete:
      return from;
    case FrameSizeKind::kStepwise:
      return from + " to " + to + " in steps of " +
             frame_size_text({r.step_width, r.step_height});
    case FrameSizeKind::kContinuous:
      break;
  }
  return from + " to " + to + " in any size";
}

}  // namespace ctl
