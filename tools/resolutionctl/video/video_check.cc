// SPDX-License-Identifier: MIT
#include "video/video_check.h"

#include <glib.h>
#include <resolution.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "check/text.h"
#include "account/core_view.h"
#include "output.h"

namespace ctl {
namespace {

using SizeKey = std::pair<unsigned, unsigned>;

// What serves a device's image source: one channel per capture mode of a loaded set.
struct ServedMode {
  int set;
  int capture_mode;
  // The first channel found to reach this capture mode; it stands for the mode in library calls
  // that take a channel.
  int channel;
};

// The channels that a query may name: one per capture mode and per image source.
int channel_count() {
  // Covers the larger of the two counts: 2 capture modes and 4 image sources give channels 1 to 4.
  // At least one channel is tried even when both counts are 0.
  return std::max({core::capture_mode_count(), core::image_sources(), 1});
}

// Finds the modes by asking the core view about each channel in turn, keeping those that read this
// source. The result is empty when no loaded set has such a channel.
std::vector<ServedMode> modes_serving(int source) {
  std::vector<ServedMode> modes;
  for (const LoadedSetView &set : core::sets()) {
    if (!core::set_loaded(set.number)) continue;
    std::set<int> seen;
    for (int channel = 1; channel <= channel_count(); ++channel) {
      if (core::channel_source(channel) != source) continue;
      const int mode = core::channel_capture_mode(channel, set.number);
      // Several channels can lead to the same capture mode, and its list should be checked once.
      // The seen modes start afresh for each set, so the same mode number in two sets gives two
      // entries.
      if (seen.insert(mode).second) modes.push_back({set.number, mode, channel});
    }
  }
  return modes;
}

std::string set_text(int number) {
  // The set number is left out of the text in indexing mode.
  if (core::indexing_mode()) return "the composed set";
  const std::string name = core::set_name(number);
  return bracket("ResolutionSet" + std::to_string(number)) +
         (name.empty() ? "" : " (" + quoted(name) + ")");
}

std::string joined(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &w : words) text += (text.empty() ? "" : ", ") + w;
  return text;
}

std::string format_text(uint32_t fourcc) {
  return fourcc ? "in pixel format " + fourcc_text(fourcc) : "in any pixel format";
}

// The roles of entry i of a list: visible or hidden, the default, the maxima.
std::vector<std::string> roles_of(const resolution_entry *list, int i, int default_index,
                                  const ServedMode &m) {
  // Every entry gets one of these two words first, so the joined roles in a message are never
  // empty.
  std::vector<std::string> roles{list[i].hidden ? "hidden" : "visible"};
  if (i == default_index) roles.emplace_back("default");
  // The maxima that the library answers, on the first entries of their size (the visible
  // maximum on a visible one).
  guint32 width = 0, height = 0;
  get_max_resolution_r(&width, &height, m.set, m.channel);
  // An index of -1 means that no entry has the size; it matches no i, so the role is then given to
  // none. If entries 0 and 3 both have the maximum size, only entry 0 is named the maximum.
  int first = -1, first_visible = -1;
  for (int k = 0; list[k].name && first < 0; ++k)
    if (list[k].width == width && list[k].height == height) first = k;
  get_max_resolution_non_hidden_r(&width, &height, m.set, m.channel);
  for (int k = 0; list[k].name && first_visible < 0; ++k)
    if (!list[k].hidden && list[k].width == width && list[k].height == height) first_visible = k;
  if (i == first) roles.emplace_back("maximum");
  if (i == first_visible) roles.emplace_back("visible maximum");
  return roles;
}

// Builds the message and the structured facts from the same values, so the roles and nearest sizes
// in the text match those in the data.
Finding undeliverable(const VideoDevice &device, const ServedMode &m, const resolution_entry *list,
                      int i, const std::vector<FrameSizeRange> &sizes, uint32_t fourcc) {
  const resolution_entry &e = list[i];
  VideoFacts facts{device.source, device.path, m.set, m.capture_mode, i, e.name, e.width,
                   e.height, roles_of(list, i, core::default_entry_index(m.set, m.capture_mode), m),
                   {}};
  const NearestSizes nearest = nearest_sizes(sizes, {e.width, e.height});
  std::vector<std::string> near;
  // The order is fixed, the smaller size first; a missing side is skipped, so a single size in the
  // facts may be of either kind.
  for (const std::optional<FrameSize> &n : {nearest.below, nearest.above})
    if (n) {
      facts.nearest.emplace_back(n->width, n->height);
      near.push_back(frame_size_text(*n));
    }
  const std::string size = frame_size_text({e.width, e.height});
  // An entry named after its size is shown once, as "1920x1080"; a different name is followed by
  // the size in brackets.
  const std::string entry = size == e.name ? size : std::string(e.name) + " (" + size + ")";
  std::string message = set_text(m.set) + " capture mode " + std::to_string(m.capture_mode) +
                        ": " + entry + " (" + joined(facts.roles) + ") is not delivered by " +
                        printable(device.path) + " (source " + std::to_string(device.source) +
                        ") " + format_text(fourcc) + "; its nearest sizes: " +
                        (near.empty() ? "none" : joined(near));
  // The facts are moved only here, after the message has read their roles.
  return {kResolutionConfFile, 0, Severity::kError, "undeliverable-size", std::move(message),
          std::move(facts)};
}

// The largest size of the device that no set offers for its source.
void check_unoffered(Findings &findings, const VideoDevice &device,
                     const std::vector<FrameSizeRange> &sizes, const std::set<SizeKey> &offered,
                     uint32_t fourcc) {
  std::optional<FrameSize> best;
  for (const FrameSizeRange &range : sizes) {
    // Ranges are taken one at a time, so an offered top size does not hide a smaller one: with
    // 3840x2160 offered and 1920x1080 not, the latter is reported. Of a stepwise or continuous
    // range only the top size is considered, and nothing is said about the sizes below it.
    const std::optional<FrameSize> top = largest_size({range});
    if (!top || offered.count({top->width, top->height})) continue;
    if (!best || larger_size(*top, *best)) best = top;
  }
  if (!best) return;
  VideoFacts facts;
  facts.source = device.source;
  facts.device = device.path;
  facts.width = best->width;
  facts.height = best->height;
  findings.add(Finding{kResolutionConfFile, 0, Severity::kInfo, "unoffered-device-size",
                       printable(device.path) + " (source " + std::to_string(device.source) +
                           ") delivers " + frame_size_text(*best) + " " + format_text(fourcc) +
                           ", which no set offers for that source",
                       std::move(facts)});
}

}  // namespace

// For each device, compares both ways: the entries of the lists serving its source against the
// sizes it delivers, then its largest sizes against those entries. A device that lists no sizes
// has every entry reported, with no nearest size.
void check_video(Findings &findings, const std::vector<VideoDevice> &devices, uint32_t fourcc) {
  for (const VideoDevice &device : devices) {
    const std::vector<FrameSizeRange> sizes = sizes_of(device, fourcc);
    std::set<SizeKey> offered;
    for (const ServedMode &m : modes_serving(device.source)) {
      const resolution_entry *list = get_resolution_list_r(m.set, m.channel);
      // The list ends at the entry without a name. Hidden entries are checked too, and count as
      // offered.
      for (int i = 0; list[i].name; ++i) {
        offered.emplace(list[i].width, list[i].height);
        if (!delivers(sizes, {list[i].width, list[i].height}))
          findings.add(undeliverable(device, m, list, i, sizes, fourcc));
      }
    }
    // Has to follow the loop over all modes, since a size offered by any set for this source must
    // not be reported.
    check_unoffered(findings, device, sizes, offered, fourcc);
  }
}

}  // namespace ctl
