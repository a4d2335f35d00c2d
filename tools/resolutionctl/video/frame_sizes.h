// SPDX-License-Identifier: MIT
// The frame sizes that a V4L2 capture driver lists for a pixel format, and what they let a
// capture deliver. A driver lists either discrete sizes, one per index, or a single range at
// index 0: stepwise (every width min_width + k * step_width up to max_width, every height
// likewise, in any combination) or continuous (every size in the range, steps of 1).
//
// The rules are kept here, apart from the device and its ioctls, so that they can be tested
// on their own. A range whose minimum lies above its maximum delivers nothing; a stepwise
// range with a step of 0 delivers only its minimum on that side (a driver that lists such a
// range says nothing more). Arithmetic is done in 64 bits: sizes near 2^32 do not wrap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ctl {

enum class FrameSizeKind { kDiscrete, kStepwise, kContinuous };

struct FrameSize {
  uint32_t width = 0, height = 0;
  bool operator==(const FrameSize &o) const { return width == o.width && height == o.height; }
};

struct FrameSizeRange {
  FrameSizeKind kind = FrameSizeKind::kDiscrete;
  uint32_t min_width = 0, max_width = 0, step_width = 1;
  uint32_t min_height = 0, max_height = 0, step_height = 1;

  static FrameSizeRange discrete(uint32_t width, uint32_t height);
  static FrameSizeRange stepwise(FrameSize min, FrameSize max, FrameSize step);
  static FrameSizeRange continuous(FrameSize min, FrameSize max);
};

// Whether the range (or any of the ranges) delivers exactly width x height.
bool delivers(const FrameSizeRange &range, FrameSize size);
bool delivers(const std::vector<FrameSizeRange> &ranges, FrameSize size);

// Whether a is larger than b: by area, then by width.
bool larger_size(FrameSize a, FrameSize b);

// The largest size the ranges deliver (by area, then by width), if they deliver any.
std::optional<FrameSize> largest_size(const std::vector<FrameSizeRange> &ranges);

// The sizes nearest to one that is not delivered: `below` the largest delivered size that
// fits within it (width and height both at most its own; largest by area, then by width),
// `above` the smallest delivered size that holds it (both at least its own; smallest by
// area, then by width). Either is missing when no delivered size is of that kind.
struct NearestSizes {
  std::optional<FrameSize> below, above;
};
NearestSizes nearest_sizes(const std::vector<FrameSizeRange> &ranges, FrameSize size);

// "1920x1080"; a range as "16x16 to 4096x2160 in steps of 2x2" or "... in any size".
std::string frame_size_text(FrameSize size);
std::string range_text(const FrameSizeRange &range);

}  // namespace ctl
