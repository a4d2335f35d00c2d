// SPDX-License-Identifier: MIT
#include "report_model.h"

#include <glib.h>
#include <resolution.h>

#include <unordered_map>
#include <memory>

#include "account/holders.h"
#include "account/core_view.h"
#include "declared.h"
#include "messages.h"
#include "video/video_check.h"

namespace ctl {
namespace {

void drop_library_log(int, const char *) {}

std::vector<ReportEntry> entries_of(const resolution_entry *list) {
  std::vector<ReportEntry> entries;
  for (const resolution_entry *e = list; e->name; ++e) {
    ReportEntry r;
    r.name = e->name;
    r.width = e->width;
    r.height = e->height;
    r.flags = e->flags;
    r.hidden = e->hidden != 0;
    const char *aspect = get_aspect_name(e->flags);
    r.aspect = aspect ? aspect : "";
    r.aspect_prio = get_aspect_prio(e->flags);
    entries.push_back(std::move(r));
  }
  return entries;
}

// The maxima that the library answers for the set and channel, on the first entries of
// their size (the visible maximum on a visible one).
void mark_maxima(ReportMode &mode, int set, int channel) {
  guint32 width = 0, height = 0;
  get_max_resolution_r(&width, &height, set, channel);
  for (ReportEntry &e : mode.entries)
    if (e.width == width && e.height == height) {
      e.is_max = true;
      break;
    }
  get_max_resolution_non_hidden_r(&width, &height, set, channel);
  for (ReportEntry &e : mode.entries)
    if (!e.hidden && e.width == width && e.height == height) {
      e.is_visible_max = true;
      break;
    }
}

// Marks the entry that the default query answers with in capture mode m of a loaded set: the
// library's own choice, as loading made it.
void mark_default(ReportMode &mode, int number, int m) {
  const int index = core::default_entry_index(number, m);
  if (index < 0 || static_cast<size_t>(index) >= mode.entries.size()) return;
  mode.entries[static_cast<size_t>(index)].is_default = mode.default_valid = true;
}

// A channel that set `number` maps to capture mode m.
int channel_for(int m, int number, int capture_modes) {
  if (core::channel_capture_mode(m + 1, number) == m) return m + 1;
  for (int c = 1; c <= capture_modes + 1; ++c)
    if (core::channel_capture_mode(c, number) == m) return c;
  return 1;
}

ReportMode gather_mode(int number, int m, int capture_modes) {
  ReportMode mode;
  mode.capture_mode = m;
  mode.channel = channel_for(m, number, capture_modes);
  mode.entries = entries_of(get_resolution_list_r(number, mode.channel));
  const res::GChars name(get_default_resolution_name_r(number, mode.channel));
  mode.has_default_name = name != nullptr;
  if (name) mode.default_name = name.get();
  mark_maxima(mode, number, mode.channel);
  return mode;
}

// Each capture mode whose list and marks repeat an earlier one's is drawn once: it is marked
// as a repeat, and unless the entries are to be kept (for marks still to come) its entries,
// those of the capture mode it repeats, are dropped. A set of many capture modes that repeat
// a few costs the few.
class Repeats {
 public:
  explicit Repeats(bool keep_entries) : keep_entries_(keep_entries) {}
  void mark(ReportMode &mode, int index) {
    std::string key = mode.default_name + '\n';
    for (const ReportEntry &e : mode.entries)
      key += e.name + (e.hidden ? "h" : "v") + (e.is_default ? "d" : "") +
             (e.is_max ? "m" : "") + (e.is_visible_max ? "x" : "") +
             (e.undeliverable ? "u" : "") + '\n';
    const auto found = seen_.emplace(std::move(key), index);
    mode.same_as = found.second ? -1 : found.first->second;
    if (mode.same_as >= 0 && !keep_entries_) std::vector<ReportEntry>().swap(mode.entries);
  }

 private:
  bool keep_entries_;
  std::unordered_map<std::string, int> seen_;
};

ReportSet gather_set(int number, const DeclaredSets &declared, bool keep_entries) {
  ReportSet set;
  set.number = number;
  set.name = core::set_name(number);
  if (set.name.empty() && declared.has_name[number]) set.name = declared.names[number];
  set.loaded = core::set_loaded(number);
  set.why = why_not_served(number);
  int capture_modes = 0;
  for (const LoadedSetView &view : core::sets())
    if (view.number == number) capture_modes = view.capture_modes;
  if (!set.loaded) return set;
  set.modes.reserve(static_cast<size_t>(capture_modes));
  Repeats repeats(keep_entries);
  for (int m = 0; m < capture_modes; ++m) {
    set.modes.push_back(gather_mode(number, m, capture_modes));
    mark_default(set.modes.back(), number, m);
    repeats.mark(set.modes.back(), m);
  }
  return set;
}

// Indexing mode: the one composed set, a capture mode per image source with its list.
ReportSet gather_indexing_set() {
  ReportSet set;
  set.number = 1;
  set.loaded = true;
  for (int source = 0; source < core::image_sources(); ++source) {
    ReportMode mode = gather_mode(1, source, core::image_sources());
    mode.indexing = true;
    mode.list = serve(source + 1, 0).list;
    mark_default(mode, 1, source);
    set.modes.push_back(std::move(mode));
  }
  return set;
}

// The linter over the tree, as `check` runs it, then the capture devices; the list builder's
// log lines would repeat its findings. The findings only counted go to *omitted.
std::vector<Finding> lint(const VideoRequest &video, std::vector<Omitted> *omitted) {
  core::set_log_sink(drop_library_log);
  Findings findings, device_findings;
  const ConfigFacts facts = check_resolution_conf(findings);
  check_le_framework(findings, facts);
  check_maxresolution_conf(findings, facts);
  check_sets_conf(findings, facts);
  check_video(device_findings, video.devices, video.fourcc);
  core::set_log_sink(print_library_log);
  std::vector<Finding> all = findings.sorted();
  for (const Finding &f : device_findings.sorted()) all.push_back(f);
  for (const Findings *part : {&findings, &device_findings})
    for (const Omitted &o : part->omitted()) omitted->push_back(o);
  return all;
}

// Marks the entry that a finding about a capture device names.
void mark_undeliverable(ReportSet &set, const VideoFacts &v) {
  for (ReportMode &mode : set.modes)
    if (mode.capture_mode == v.capture_mode && v.entry_index >= 0 &&
        static_cast<size_t>(v.entry_index) < mode.entries.size())
      mode.entries[static_cast<size_t>(v.entry_index)].undeliverable = true;
}

void place_findings(ReportModel &model, const VideoRequest &video) {
  std::vector<Omitted> omitted;
  const std::vector<Finding> found = lint(video, &omitted);
  // The findings beyond the first of their code count, though the page cannot show them.
  for (const Omitted &o : omitted) {
    if (o.severity == Severity::kError) model.errors += static_cast<int>(o.count);
    if (o.severity == Severity::kWarning) model.warnings += static_cast<int>(o.count);
  }
  for (const Finding &f : found) {
    if (f.severity == Severity::kError) model.errors++;
    if (f.severity == Severity::kWarning) model.warnings++;
    ReportSet *owner = nullptr;
    const int number = f.video ? f.video->set : model.indexing ? 0 : f.set;
    for (ReportSet &set : model.sets)
      if (set.number == number) owner = &set;
    if (owner && f.video) mark_undeliverable(*owner, *f.video);
    // In indexing mode the findings of the composed set are the device's own.
    if (model.indexing && !f.video) owner = nullptr;
    (owner ? owner->findings : model.findings).push_back(f);
  }
  if (!model.indexing && !video.devices.empty())
    for (ReportSet &set : model.sets) {
      // The marks of the capture devices make repeats anew.
      Repeats repeats(true);
      for (size_t m = 0; m < set.modes.size(); ++m) repeats.mark(set.modes[m], static_cast<int>(m));
    }
}

}  // namespace

ReportModel gather_report(const std::string &root, const VideoRequest &video) {
  ReportModel model;
  model.root = root.empty() ? "/" : root;
  model.indexing = core::indexing_mode();
  model.image_sources = core::image_sources() > 0 ? core::image_sources() : 0;
  model.capture_modes = core::capture_mode_count();
  model.multi_capture_modes = core::multi_capture_modes();
  model.allowed = allowed_record();
  if (model.indexing) {
    model.sets.push_back(gather_indexing_set());
  } else {
    const DeclaredSets declared = declared_sets();
    for (int n = 1; n <= core::kSetSlots; ++n)
      if (declared.exists(n) || core::set_loaded(n)) model.sets.push_back(gather_set(n, declared, !video.devices.empty()));
  }
  for (int channel = 1; channel <= model.capture_modes; ++channel) {
    ChannelRow row{channel, core::channel_source(channel), {}};
    for (const ReportSet &set : model.sets)
      row.capture_modes.push_back(set.loaded ? core::channel_capture_mode(channel, set.number)
                                             : -1);
    model.channels.push_back(std::move(row));
  }
  for (int source = 0; source < model.image_sources; ++source)
    model.sources.push_back(serve_source(source));
  place_findings(model, video);
  return model;
}

}  // namespace ctl
