// SPDX-License-Identifier: MIT
// The frame-size rules of `check --video` (tools/resolutionctl/video/frame_sizes.h): what a
// discrete size, a stepwise range with its steps and a continuous range deliver, the nearest
// sizes to one they do not, and the largest they deliver.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "video/frame_sizes.h"

namespace ctl {
namespace {

const std::vector<FrameSizeRange> kWebcam = {
    FrameSizeRange::discrete(320, 180),   FrameSizeRange::discrete(640, 360),
    FrameSizeRange::discrete(640, 480),   FrameSizeRange::discrete(1280, 720),
    FrameSizeRange::discrete(1920, 1080), FrameSizeRange::discrete(3840, 2160)};
// 16x16 to 4096x2160, widths in steps of 8 and heights of 4 from the minimum.
const std::vector<FrameSizeRange> kStepwise = {
    FrameSizeRange::stepwise({16, 16}, {4096, 2160}, {8, 4})};
// A range whose steps do not reach its maximum: 100 + 64k up to 1000 (996 is the last).
const std::vector<FrameSizeRange> kOffGrid = {
    FrameSizeRange::stepwise({100, 100}, {1000, 1000}, {64, 64})};
const std::vector<FrameSizeRange> kContinuous = {
    FrameSizeRange::continuous({2, 2}, {1920, 1080})};
// What a driver may list that makes no sense: a step of 0, a minimum above the maximum.
const std::vector<FrameSizeRange> kZeroStep = {
    FrameSizeRange::stepwise({640, 480}, {1920, 1080}, {0, 0})};
const std::vector<FrameSizeRange> kInverted = {
    FrameSizeRange::stepwise({1920, 1080}, {640, 480}, {8, 8})};
// Near the top of the 32-bit range: nothing wraps.
const std::vector<FrameSizeRange> kHuge = {
    FrameSizeRange::stepwise({4294967000u, 4294967000u}, {4294967295u, 4294967295u}, {256, 256})};

struct Case {
  const char *name;
  const std::vector<FrameSizeRange> *ranges;
  FrameSize size;
  bool delivered;
  std::optional<FrameSize> below, above;  // only looked at when not delivered
};

std::string text(const std::optional<FrameSize> &s) {
  return s ? frame_size_text(*s) : std::string("none");
}

TEST(FrameSizes, DeliveredAndNearest) {
  const Case cases[] = {
      {"discrete, listed", &kWebcam, {1280, 720}, true, {}, {}},
      {"discrete, between two", &kWebcam, {2560, 1440}, false, FrameSize{1920, 1080},
       FrameSize{3840, 2160}},
      {"discrete, above all", &kWebcam, {4096, 2160}, false, FrameSize{3840, 2160}, {}},
      {"discrete, below all", &kWebcam, {160, 90}, false, {}, FrameSize{320, 180}},
      // 800x600 holds 640x480 and 640x360; the larger of the two is nearer.
      {"discrete, other aspect", &kWebcam, {800, 600}, false, FrameSize{640, 480},
       FrameSize{1280, 720}},
      {"discrete, one side only", &kWebcam, {1920, 720}, false, FrameSize{1280, 720},
       FrameSize{1920, 1080}},
      {"stepwise, on the steps", &kStepwise, {1920, 1080}, true, {}, {}},
      {"stepwise, minimum", &kStepwise, {16, 16}, true, {}, {}},
      {"stepwise, maximum", &kStepwise, {4096, 2160}, true, {}, {}},
      {"stepwise, width off the steps", &kStepwise, {1918, 1080}, false, FrameSize{1912, 1080},
       FrameSize{1920, 1080}},
      {"stepwise, height off the steps", &kStepwise, {1920, 1082}, false,
       FrameSize{1920, 1080}, FrameSize{1920, 1084}},
      {"stepwise, beyond the maximum", &kStepwise, {4104, 2160}, false, FrameSize{4096, 2160},
       {}},
      {"stepwise, below the minimum", &kStepwise, {8, 8}, false, {}, FrameSize{16, 16}},
      {"stepwise, maximum off the steps", &kOffGrid, {1000, 1000}, false, FrameSize{996, 996},
       {}},
      {"stepwise, last step", &kOffGrid, {996, 228}, true, {}, {}},
      {"continuous, any size inside", &kContinuous, {1001, 333}, true, {}, {}},
      {"continuous, minimum", &kContinuous, {2, 2}, true, {}, {}},
      {"continuous, too wide", &kContinuous, {2560, 1080}, false, FrameSize{1920, 1080}, {}},
      {"continuous, too small", &kContinuous, {1, 1}, false, {}, FrameSize{2, 2}},
      {"zero step, its minimum", &kZeroStep, {640, 480}, true, {}, {}},
      {"zero step, nothing else", &kZeroStep, {1920, 1080}, false, FrameSize{640, 480}, {}},
      {"inverted range, nothing", &kInverted, {1280, 720}, false, {}, {}},
      {"huge, on the steps", &kHuge, {4294967256u, 4294967000u}, true, {}, {}},
      {"huge, past the last step", &kHuge, {4294967295u, 4294967295u}, false,
       FrameSize{4294967256u, 4294967256u}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(delivers(*c.ranges, c.size), c.delivered);
    if (c.delivered) continue;
    const NearestSizes nearest = nearest_sizes(*c.ranges, c.size);
    EXPECT_EQ(text(nearest.below), text(c.below));
    EXPECT_EQ(text(nearest.above), text(c.above));
  }
}

TEST(FrameSizes, LargestDelivered) {
  const struct {
    const char *name;
    std::vector<FrameSizeRange> ranges;
    std::optional<FrameSize> largest;
  } cases[] = {
      {"discrete", kWebcam, FrameSize{3840, 2160}},
      // Listed in any order, and of equal area the wider one.
      {"discrete, unordered",
       {FrameSizeRange::discrete(1080, 1920), FrameSizeRange::discrete(1920, 1080),
        FrameSizeRange::discrete(640, 480)},
       FrameSize{1920, 1080}},
      {"stepwise", kStepwise, FrameSize{4096, 2160}},
      {"stepwise off the steps", kOffGrid, FrameSize{996, 996}},
      {"continuous", kContinuous, FrameSize{1920, 1080}},
      {"inverted", kInverted, std::nullopt},
      {"nothing listed", {}, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(largest_size(c.ranges)), text(c.largest));
  }
}

TEST(FrameSizes, RangesAsText) {
  EXPECT_EQ(range_text(kWebcam[3]), "1280x720");
  EXPECT_EQ(range_text(kStepwise[0]), "16x16 to 4096x2160 in steps of 8x4");
  EXPECT_EQ(range_text(kContinuous[0]), "2x2 to 1920x1080 in any size");
}

}  // namespace
}  // namespace ctl
