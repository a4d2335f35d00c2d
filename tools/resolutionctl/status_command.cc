// SPDX-License-Identifier: MIT
// `status`: what this process loaded from the configuration, the shared status-cache records
// that every process reads, and per image source which set (or in indexing mode which list)
// its queries are served from. Like `systemctl is-active`, the exit status says whether every
// source is served what it was provisioned with.
#include <resolution.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "answer.h"
#include "commands.h"
#include "account/core_view.h"
#include "messages.h"
#include "output.h"
#include "served.h"

namespace ctl {
namespace {

// A source record that the configuration no longer counts: provisioned for more image
// sources than le-framework.conf now gives.
struct StrayRecord {
  int source;
  bool active_read;
  // Meaningful only with active_read; stays 0 otherwise.
  int active_set;
};

// Gathered once before printing, so that the source lines, the hints and the exit status rest on
// the same reads of the status cache.
struct Status {
  bool initialized = false;
  bool indexing = false;
  std::vector<LoadedSetView> sets;
  AllowedRecord allowed;
  int source_count = 0;
  std::vector<Served> sources;
  std::vector<StrayRecord> strays;
  bool ready = false;
  CacheFolder cache;
  // Starts true and is only ever cleared: by a source that falls back or by a stray record.
  bool all_served = true;
};

// Provisioning writes the groups of sources 0 to n-1; records from n on that the
// configuration does not count are found up to the first source without one.
std::vector<StrayRecord> stray_records(int counted) {
  std::vector<StrayRecord> strays;
  for (int i = counted; i < core::max_image_sources() && source_record_exists(i); ++i) {
    StrayRecord stray{i, false, 0};
    stray.active_read = active_set_record(i, &stray.active_set).read();
    strays.push_back(stray);
  }
  return strays;
}

Status gather_status() {
  Status st;
  st.initialized = libs_resolution_is_initialized() != 0;
  st.indexing = core::indexing_mode();
  st.sets = core::sets();
  st.allowed = allowed_record();
  st.source_count = core::image_sources() > 0 ? core::image_sources() : 0;
  for (int i = 0; i < st.source_count; ++i) {
    st.sources.push_back(serve_source(i));
    if (st.sources.back().fallback) st.all_served = false;
  }
  // No query reads a record beyond the counted sources: a note, not a source served otherwise.
  st.strays = stray_records(st.source_count);
  st.ready = libs_resolution_is_ready() != 0;
  st.cache = status_cache_folder();
  return st;
}

// For source 2 with ACTIVE_SET 1 the text says that a record is stored but not counted, and that
// channel 3 reads the record of source 0. The channel is the source plus one, as in
// serve_source().
std::string stray_text(const StrayRecord &r) {
  std::string text = "source " + std::to_string(r.source) + ": a record is stored";
  if (r.active_read)
    text += " (ACTIVE_SET " + std::to_string(r.active_set) + ")";
  return text + ", but the configuration counts no such image source: channel " +
         std::to_string(r.source + 1) + " reads the record of source 0";
}

// Shows what is stored, so an unread maximum is "unset" here, while the reason names the 1920x1080
// used in its place.
std::string stored_maximum(const Served &s) {
  if (!s.list.maximum.read()) return "maximum unset";
  return "maximum " + std::to_string(s.list.maximum.width) + "x" +
         std::to_string(s.list.maximum.height);
}

std::string source_line(const Served &s) {
  std::string line = "source " + std::to_string(s.source) + ": ";
  if (s.indexing) {
    line += stored_maximum(s) + ", list " + printable(s.list.list_text);
    if (s.list.row_found) line += " (row " + s.list.key + " of maxresolution.conf)";
    if (s.fallback) line += ": " + s.reason;
    return line;
  }
  if (s.active_read)
    line += "ACTIVE_SET " + std::to_string(s.active_set) + " (set " +
            std::to_string(static_cast<unsigned>(s.active_set) + 1u) + "), ";
  else
    line += "ACTIVE_SET unset, ";
  line += "served " + s.set_label();
  if (s.fallback) line += " as fallback: " + s.reason;
  return line;
}

std::string cache_text(const CacheFolder &cache) {
  if (!cache.known) return "kept by the device's libstatuscache.so.1";
  std::string text = printable(cache.path);
  if (cache.empty_variable) text += " (STATUSCACHE_DIR is empty: the default)";
  if (!cache.problem.empty()) text += " (" + cache.problem + ")";
  return text;
}

Value sets_value(const std::vector<LoadedSetView> &sets) {
  std::vector<Value> items;
  for (const LoadedSetView &row : sets) {
    const bool loaded = row.capture_modes > 0;
    std::string line = std::to_string(row.number) + "  " +
                       (row.has_name ? shown(row.name) : "(no name)") + ": ";
    line += loaded ? "loaded, " + count_of(static_cast<size_t>(row.capture_modes),
                                           "capture mode", "capture modes")
                   : "not loaded";
    items.push_back(object_value(
        {{"number", integer_value(row.number)},
         {"name", optional_text(row.has_name, row.name)},
         {"loaded", bool_value(loaded)},
         {"capture_modes", loaded ? integer_value(row.capture_modes) : null_value("")}},
        {line}));
  }
  return list_value(items);
}

std::string allowed_text(const AllowedRecord &allowed) {
  if (!allowed.read() && allowed.filters())
    return printable(allowed.value) + " (" + allowed.error + ")";
  if (!allowed.read()) return "unset (" + allowed.error + "; every set is loaded)";
  if (allowed.value.empty()) return "all (empty value)";
  return printable(allowed.value);
}

// The allowed sets: the items, the value as stored and why it was not read; a line of text.
void add_allowed(Answer &answer, const AllowedRecord &allowed) {
  answer.json_only("allowed_sets", allowed.filters() ? number_list_value(allowed.value)
                                                     : null_value(""))
      .json_only("allowed_sets_value", optional_text(allowed.filters(), allowed.value))
      .json_only("allowed_sets_error", optional_text(!allowed.read(), allowed.error))
      .text_only("allowed sets", with_text(null_value(""), {allowed_text(allowed)}));
}

Value sources_value(const std::vector<Served> &sources) {
  std::vector<Value> items;
  for (const Served &s : sources) items.push_back(source_value(s, {source_line(s)}));
  return list_value(items);
}

Value strays_value(const std::vector<StrayRecord> &strays) {
  std::vector<Value> items;
  for (const StrayRecord &r : strays)
    items.push_back(object_value(
        {{"source", integer_value(r.source)},
         {"active_set_value", r.active_read ? integer_value(r.active_set) : null_value("")},
         {"reason", text_value(stray_text(r).c_str())}},
        {"  note: " + stray_text(r)}));
  return list_value(items);
}

Value cache_value(const CacheFolder &cache) {
  // No path with the device's own library, which keeps the status cache where it chooses.
  return object_value({{"path", optional_text(cache.known, cache.path)},
                       {"problem", optional_text(!cache.problem.empty(), cache.problem)}},
                      {cache_text(cache)});
}

void print_status(const Invocation &inv, const Status &st) {
  Answer answer;
  answer.label_width(15)
      .field("initialized", "initialized", bool_value(st.initialized))
      .field("mode", "mode", text_value(st.indexing ? "indexing" : "resolution sets"))
      .field("image_sources", "image sources", integer_value(st.source_count))
      .json_only("multi_capture_modes", bool_value(core::multi_capture_modes()))
      .field("capture_modes", "capture modes", integer_value(core::capture_mode_count()))
      .section("sets", "sets", sets_value(st.sets));
  add_allowed(answer, st.allowed);
  const std::vector<std::string> not_served = {
      "not served as provisioned: an image source falls back (see above)"};
  answer.section("sources", "image sources", sources_value(st.sources))
      .field("stray_sources", "", strays_value(st.strays))
      .field("status_cache", "status cache", cache_value(st.cache))
      .field("ready", "ready", bool_value(st.ready))
      .field("served_as_provisioned", "",
             with_text(bool_value(st.all_served),
                       st.all_served ? std::vector<std::string>{} : not_served))
      .print(inv);
}

// The commands that mend what falls back, each once.
void add_remedies(const Status &st) {
  for (const Served &s : st.sources)
    if (s.fallback) add_hint(remedy(s));
  if (!st.strays.empty()) {
    add_hint("the number of image sources comes from le-framework.conf "
             "(NumberOfImageSources); see 'resolutionctl check'");
    // Provisioning only writes groups, and the status cache has no call that removes one.
    add_hint("no command removes the records of image sources beyond the configured ones: "
             "they stay until the status cache is emptied (on the device at a restart, its "
             "folder being a tmpfs), and no query reads them");
  }
}

}  // namespace

int run_status(Invocation &inv) {
  const std::vector<std::string> rest = inv.parse(
      nullptr, "[OPTION…]",
      "Loads the configuration as a client process does and shows the loaded sets, the allowed "
      "sets\nand, per image source, its active set (in indexing mode its maximum size and the "
      "list it\nselects) and what its queries are served from.",
      "A configuration without a usable set makes the library end the process (exit status "
      "1) after\nits reasons are shown.\n"
      "\n"
      "Exit status: 0 when every image source is served what it was provisioned with; 3 when "
      "a source\nfalls back (not provisioned, a set that does not exist, is not allowed or "
      "did not load; in\nindexing mode a maximum size that is not provisioned or has no row "
      "in maxresolution.conf).\nRecords of image sources that the configuration does not "
      "count are named in a note: no query\nreads them.");
  if (!rest.empty()) throw unexpected_argument(rest[0], inv.command);
  inv.apply_root();
  initialize_library(inv);

  const Status st = gather_status();
  print_status(inv, st);
  add_remedies(st);
  return st.all_served ? kExitOk : kExitNotServed;
}

}  // namespace ctl
