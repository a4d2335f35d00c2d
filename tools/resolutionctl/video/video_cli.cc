// SPDX-License-Identifier: MIT
#include "video/video_cli.h"

#include <cstdio>
#include <set>

#include "account/core_view.h"
#include "invocation.h"

namespace ctl {

// Turns the --video and --pixel-format strings into probed devices, checks their source numbers
// against the loaded configuration, and renders the devices and the findings about them as JSON
// and text. GOptionContext writes through the member addresses held in the two entries, so the
// VideoOptions object must stay where it is while options are parsed; its destructor then releases
// what GLib allocated. probe_devices() runs first and needs no configuration; check_sources()
// takes its result once the library is loaded. The same VideoRequest feeds devices_value(), whose
// JSON and text lines are built separately.
VideoOptions::~VideoOptions() {
  g_strfreev(video);
  g_free(pixel_format);
}

GOptionEntry VideoOptions::video_entry() {
  // GLib gathers the occurrences into one newly allocated, NULL-terminated array. That is why
  // probe_devices() walks it up to the null pointer and the destructor frees it with g_strfreev().
  return {"video", 0, 0, G_OPTION_ARG_STRING_ARRAY, &video,
          "Check against the capture device that image source SOURCE (0-based) uses "
          "(repeatable)",
          "SOURCE=DEVICE"};
}

GOptionEntry VideoOptions::pixel_format_entry() {
  // A plain string argument: when the option is repeated, the last value stands.
  return {"pixel-format", 0, 0, G_OPTION_ARG_STRING, &pixel_format,
          "With --video: the sizes of this pixel format only (e.g. YUYV)", "FOURCC"};
}

namespace {

struct SourceDevice {
  int source;
  std::string path;
};

SourceDevice parse_source_device(const std::string &text, const std::string &command) {
  // The split is at the first '=', so a device path may hold more of them: "0=/dev/a=b" gives
  // source 0 and path "/dev/a=b". An empty path ("0=") is refused here, while an empty source
  // leaves an empty text to parse_int().
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals + 1 == text.size())
    throw UsageError("--video: '" + printable(text) + "' is not SOURCE=DEVICE", command);
  const int source = parse_int(text.substr(0, equals).c_str(), "--video SOURCE", command);
  // Only the lower bound can be tested at this point; the upper one depends on the configuration
  // and is left to check_sources().
  if (source < 0) throw UsageError("--video: the image source is 0 or more", command);
  return {source, text.substr(equals + 1)};
}

std::vector<std::string> sizes_texts(const std::vector<FrameSizeRange> &sizes) {
  std::vector<std::string> texts;
  // Several pixel formats often list the same size. The set drops repeats by their text while the
  // vector keeps the order of first appearance: 640x480, 1280x720 followed by 1280x720, 640x480
  // gives two texts, not four.
  std::set<std::string> seen;
  for (const FrameSizeRange &r : sizes)
    if (seen.insert(range_text(r)).second) texts.push_back(range_text(r));
  return texts;
}

void add_range_json(JsonDocument &doc, const FrameSizeRange &r) {
  JsonBuilder *b = doc.builder();
  json_builder_begin_object(b);
  // The kind is written next to min, max and step, and all four members are present for every
  // kind, so a reader of the JSON finds the same keys in a discrete size as in a range.
  const char *kind = r.kind == FrameSizeKind::kDiscrete   ? "discrete"
                     : r.kind == FrameSizeKind::kStepwise ? "stepwise"
                                                          : "continuous";
  doc.member("type", kind);
  doc.member_size("min", r.min_width, r.min_height);
  doc.member_size("max", r.max_width, r.max_height);
  doc.member_size("step", r.step_width, r.step_height);
  json_builder_end_object(b);
}

void add_format_json(JsonDocument &doc, const PixelFormat &f) {
  JsonBuilder *b = doc.builder();
  json_builder_begin_object(b);
  doc.member("fourcc", fourcc_text(f.fourcc));
  doc.member("description", utf8_or_printable(f.description));
  // JSON-GLib gives the pending member name to the next value begun, so this call has to come
  // directly before the array it names.
  json_builder_set_member_name(b, "sizes");
  json_builder_begin_array(b);
  for (const FrameSizeRange &r : f.sizes) add_range_json(doc, r);
  json_builder_end_array(b);
  json_builder_end_object(b);
}

}  // namespace

VideoRequest probe_devices(const VideoOptions &options, const std::string &command) {
  VideoRequest request;
  // Without --video the request stays empty and the loops over its devices do nothing. A lone
  // --pixel-format is refused, since it would have no device to apply to.
  if (!options.given()) {
    if (options.pixel_format) throw UsageError("--pixel-format needs --video", command);
    return request;
  }
  // request.fourcc keeps its 0, meaning any format, when the option is absent.
  if (options.pixel_format && !parse_fourcc(options.pixel_format, &request.fourcc))
    throw UsageError("--pixel-format: '" + printable(options.pixel_format) +
                         "' is not a FOURCC (one to four characters)",
                     command);
  // All assignments are parsed before the first device is opened, so a mistake in the last one is
  // reported as wrong usage without any device having been asked.
  std::vector<SourceDevice> assigned;
  std::set<int> sources;
  for (gchar **text = options.video; *text; ++text) {
    assigned.push_back(parse_source_device(*text, command));
    // Only the source has to be unique. One device may serve two sources, as in 0=/dev/video0 and
    // 1=/dev/video0, and is then probed once for each.
    if (!sources.insert(assigned.back().source).second)
      throw UsageError("--video: image source " + std::to_string(assigned.back().source) +
                           " is given twice",
                       command);
  }
  for (const SourceDevice &assignment : assigned) {
    request.devices.push_back(probe_video_device(assignment.source, assignment.path));
    // The reference holds only until the next push_back(), which may move the elements; it is not
    // used beyond this iteration.
    const VideoDevice &device = request.devices.back();
    // Tested before the sizes, because sizes_of() is empty both for a format the device lacks and
    // for one without sizes, and the two get different messages.
    if (request.fourcc && !has_format(device, request.fourcc))
      throw Failure(printable(assignment.path) + ": offers no pixel format " +
                        fourcc_text(request.fourcc),
                    kExitDevice);
    // Probing guarantees a size for at least one format of the device, which need not be the one
    // asked for.
    if (request.fourcc && sizes_of(device, request.fourcc).empty())
      throw Failure(printable(assignment.path) + ": lists no frame size for pixel format " +
                        fourcc_text(request.fourcc) + " (VIDIOC_ENUM_FRAMESIZES)",
                    kExitDevice);
  }
  return request;
}

void check_sources(const VideoRequest &request, const std::string &command) {
  // Sources count from 0, so with two image sources 0 and 1 pass and 2 is refused.
  for (const VideoDevice &device : request.devices)
    if (device.source >= core::image_sources())
      throw UsageError("--video: image source " + std::to_string(device.source) +
                           " is not one of the configuration's " +
                           count_of(static_cast<size_t>(core::image_sources()), "image source",
                                    "image sources") +
                           " (0-based)",
                       command);
}

namespace {

std::vector<std::string> device_lines(const VideoRequest &request) {
  std::vector<std::string> lines;
  for (const VideoDevice &d : request.devices) {
    const std::string format =
        request.fourcc ? "pixel format " + fourcc_text(request.fourcc) : "any pixel format";
    std::string sizes;
    // With fourcc 0 the sizes of all formats are run together here, and the text does not say
    // which format delivers which size; the JSON keeps them apart.
    for (const std::string &s : sizes_texts(sizes_of(d, request.fourcc)))
      sizes += (sizes.empty() ? "" : ", ") + s;
    // The driver's and card's names are read as printable() writes them, as the JSON has
    // them: shown() would write each backslash of theirs twice.
    lines.push_back("source " + std::to_string(d.source) + ": " + shown(d.path) + " (" +
                    d.driver + ", " + d.card + "; " +
                    (d.multi_planar ? "multi-planar" : "single-planar") + ", " +
                    count_of(d.formats.size(), "pixel format", "pixel formats") + "): " +
                    format + " delivers " + sizes);
  }
  return lines;
}

}  // namespace

Value devices_value(const VideoRequest &request) {
  // The lambda captures its own copy of the devices, so it does not depend on how long the request
  // lives.
  const std::vector<VideoDevice> devices = request.devices;
  return json_value(
      [devices](JsonDocument &doc) {
        JsonBuilder *b = doc.builder();
        json_builder_begin_array(b);
        for (const VideoDevice &d : devices) {
          json_builder_begin_object(b);
          doc.member("source", d.source);
          doc.member("device", utf8_or_printable(d.path));
          doc.member("driver", utf8_or_printable(d.driver));
          doc.member("card", utf8_or_printable(d.card));
          doc.member_bool("multi_planar", d.multi_planar);
          json_builder_set_member_name(b, "formats");
          json_builder_begin_array(b);
          // Every format is written, even when --pixel-format names one; only the text lines are
          // narrowed to it.
          for (const PixelFormat &f : d.formats) add_format_json(doc, f);
          json_builder_end_array(b);
          json_builder_end_object(b);
        }
        json_builder_end_array(b);
      },
      device_lines(request));
}

Value video_value(const VideoFacts &v) {
  return json_value(
      [v](JsonDocument &doc) {
        JsonBuilder *b = doc.builder();
        json_builder_begin_object(b);
        doc.member("source", v.source);
        doc.member("device", utf8_or_printable(v.device));
        doc.member_size("size", v.width, v.height);
        // A set above 0 marks a finding about an entry of a set. Otherwise the members below are
        // left out altogether rather than written empty, and the object ends after "size".
        if (v.set > 0) {
          doc.member("set", v.set);
          doc.member("capture_mode", v.capture_mode);
          doc.member("entry", v.entry);
          json_builder_set_member_name(b, "roles");
          json_builder_begin_array(b);
          for (const std::string &role : v.roles) json_builder_add_string_value(b, role.c_str());
          json_builder_end_array(b);
          json_builder_set_member_name(b, "nearest");
          json_builder_begin_array(b);
          for (const auto &size : v.nearest) {
            json_builder_begin_object(b);
            doc.member("width", static_cast<gint64>(size.first));
            doc.member("height", static_cast<gint64>(size.second));
            json_builder_end_object(b);
          }
          json_builder_end_array(b);
        }
        json_builder_end_object(b);
      },
      {});
}

}  // namespace ctl
