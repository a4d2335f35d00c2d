// SPDX-License-Identifier: MIT
// What `report` shows, gathered from the library and the tool's own accounts of it: every
// set's lists per capture mode as the library hands them out (with the entry that the default
// query answers with and the maxima), why a set is not served, the linter's findings, the
// channel mapping, in indexing mode each source's maximum and list row, and what serves each
// image source now. The page (report_html.h) only draws this.
#pragma once

#include <string>
#include <vector>

#include "check/check.h"
#include "served.h"
#include "video/video_cli.h"

namespace ctl {

struct ReportEntry {
  std::string name;
  unsigned width = 0, height = 0;
  unsigned flags = 0;
  bool hidden = false;
  std::string aspect;  // the aspect class's name, "" without one
  int aspect_prio = -1;
  bool is_default = false;      // the default query answers with it
  bool is_max = false;          // the maximum
  bool is_visible_max = false;  // the visible maximum
  bool undeliverable = false;   // a capture device of its source does not deliver its size
};

struct ReportMode {
  int capture_mode = 0;
  int channel = 1;      // a channel that the set maps to this capture mode
  int same_as = -1;     // index of an earlier capture mode of the set with the same list
  std::vector<ReportEntry> entries;
  bool has_default_name = false;
  std::string default_name;  // as configured
  bool default_valid = false;
  bool indexing = false;
  SourceList list;  // indexing mode: the source's maximum and the row it selects
};

struct ReportSet {
  int number = 0;
  std::string name;     // "" without one
  bool loaded = false;
  Reason why;           // why it does not answer queries (kNone when it does)
  std::vector<ReportMode> modes;
  std::vector<Finding> findings;  // the linter's findings about this set
};

struct ChannelRow {
  int channel = 1;
  int source = 0;
  std::vector<int> capture_modes;  // per loaded set, in ReportModel::sets order (-1: none)
};

struct ReportModel {
  std::string root;  // "/" for the device's own files
  bool indexing = false;
  int image_sources = 0;
  int capture_modes = 0;
  bool multi_capture_modes = false;
  AllowedRecord allowed;
  std::vector<ReportSet> sets;
  std::vector<ChannelRow> channels;
  std::vector<Served> sources;    // what serves each image source now
  std::vector<Finding> findings;  // the findings about no set in particular
  int errors = 0, warnings = 0;
};

// Needs the library initialized; runs the linter over the same tree, and holds the sets
// against the capture devices of `video` (check --video).
ReportModel gather_report(const std::string &root, const VideoRequest &video = {});

}  // namespace ctl
