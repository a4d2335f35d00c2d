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

#include "commands.h"
#include "core_view.h"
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
  int active_set;
};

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

std::string stray_text(const StrayRecord &r) {
  std::string text = "source " + std::to_string(r.source) + ": a record is stored";
  if (r.active_read)
    text += " (ACTIVE_SET " + std::to_string(r.active_set) + ")";
  return text + ", but the configuration counts no such image source: channel " +
         std::to_string(r.source + 1) + " reads the record of source 0";
}

std::string stored_maximum(const Served &s) {
  if (!s.list.maximum.read()) return "maximum unset";
  return "maximum " + std::to_string(s.list.maximum.width) + "x" +
         std::to_string(s.list.maximum.height);
}

std::string source_line(const Served &s) {
  std::string line = "  source " + std::to_string(s.source) + ": ";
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

void add_sets_json(JsonDocument &doc, const std::vector<LoadedSetView> &sets) {
  JsonBuilder *b = doc.builder();
  json_builder_set_member_name(b, "sets");
  json_builder_begin_array(b);
  for (const LoadedSetView &row : sets) {
    json_builder_begin_object(b);
    doc.member("number", row.number);
    doc.member("name", row.has_name ? utf8_or_printable(row.name).c_str() : nullptr);
    doc.member_bool("loaded", row.capture_modes > 0);
    if (row.capture_modes > 0)
      doc.member("capture_modes", row.capture_modes);
    else
      doc.member_null("capture_modes");
    json_builder_end_object(b);
  }
  json_builder_end_array(b);
}

void add_allowed_json(JsonDocument &doc, const AllowedRecord &allowed) {
  if (allowed.filters()) {
    doc.member_number_list("allowed_sets", allowed.value);
    doc.member("allowed_sets_value", utf8_or_printable(allowed.value));
    if (allowed.read())
      doc.member_null("allowed_sets_error");
    else
      doc.member("allowed_sets_error", allowed.error);
  } else {
    doc.member_null("allowed_sets");
    doc.member_null("allowed_sets_value");
    doc.member("allowed_sets_error", allowed.error);
  }
}

void add_source_json(JsonDocument &doc, const Served &s) {
  doc.member("source", s.source);
  if (s.active_read) {
    doc.member("active_set_value", s.active_set);
    doc.member("active_set", static_cast<gint64>(static_cast<unsigned>(s.active_set) + 1u));
    doc.member_null("active_set_error");
  } else {
    doc.member_null("active_set_value");
    doc.member_null("active_set");
    doc.member("active_set_error", s.active.error);
  }
  if (s.indexing && s.list.maximum.read())
    doc.member_size("max_size", s.list.maximum.width, s.list.maximum.height);
  else
    doc.member_null("max_size");
  if (s.indexing) {
    doc.member("max_row", s.list.row_found ? s.list.key.c_str() : nullptr);
    doc.member("list", utf8_or_printable(s.list.list_text));
  } else {
    doc.member_null("max_row");
    doc.member_null("list");
  }
  doc.member("served_set", s.set);
  doc.member_bool("fallback", s.fallback);
  doc.member("reason", s.reason.empty() ? nullptr : s.reason.c_str());
  add_served(doc, s);  // the shape of every answer's "served"
}

void print_status_json(const Status &st) {
  JsonDocument doc;
  JsonBuilder *b = doc.builder();
  doc.member_bool("initialized", st.initialized);
  doc.member("mode", st.indexing ? "indexing" : "resolution sets");
  doc.member("image_sources", st.source_count);
  doc.member_bool("multi_capture_modes", core::multi_capture_modes());
  doc.member("capture_modes", core::capture_mode_count());
  add_sets_json(doc, st.sets);
  add_allowed_json(doc, st.allowed);
  json_builder_set_member_name(b, "sources");
  json_builder_begin_array(b);
  for (const Served &s : st.sources) {
    json_builder_begin_object(b);
    add_source_json(doc, s);
    json_builder_end_object(b);
  }
  json_builder_end_array(b);
  json_builder_set_member_name(b, "stray_sources");
  json_builder_begin_array(b);
  for (const StrayRecord &r : st.strays) {
    json_builder_begin_object(b);
    doc.member("source", r.source);
    if (r.active_read)
      doc.member("active_set_value", r.active_set);
    else
      doc.member_null("active_set_value");
    doc.member("reason", stray_text(r));
    json_builder_end_object(b);
  }
  json_builder_end_array(b);
  json_builder_set_member_name(b, "status_cache");
  json_builder_begin_object(b);
  // No path with the device's own library, which keeps the status cache where it chooses.
  doc.member("path", st.cache.known ? utf8_or_printable(st.cache.path).c_str() : nullptr);
  doc.member("problem", st.cache.problem.empty() ? nullptr : st.cache.problem.c_str());
  json_builder_end_object(b);
  doc.member_bool("ready", st.ready);
  doc.member_bool("served_as_provisioned", st.all_served);
  doc.print();
}

void print_status_text(const Status &st) {
  std::printf("initialized:    %s\n", st.initialized ? "yes" : "no");
  std::printf("mode:           %s\n", st.indexing ? "indexing" : "resolution sets");
  std::printf("image sources:  %d\n", st.source_count);
  std::printf("capture modes:  %d\n", core::capture_mode_count());
  std::printf("sets:\n");
  for (const LoadedSetView &row : st.sets) {
    const std::string name = row.has_name ? shown(row.name) : "(no name)";
    if (row.capture_modes > 0)
      std::printf("  %d  %s: loaded, %d capture mode%s\n", row.number, name.c_str(),
                  row.capture_modes, row.capture_modes == 1 ? "" : "s");
    else
      std::printf("  %d  %s: not loaded\n", row.number, name.c_str());
  }
  if (!st.allowed.read() && st.allowed.filters())
    std::printf("allowed sets:   %s (%s)\n", printable(st.allowed.value).c_str(),
                st.allowed.error.c_str());
  else if (!st.allowed.read())
    std::printf("allowed sets:   unset (%s; every set is loaded)\n", st.allowed.error.c_str());
  else if (st.allowed.value.empty())
    std::printf("allowed sets:   all (empty value)\n");
  else
    std::printf("allowed sets:   %s\n", printable(st.allowed.value).c_str());
  std::printf("image sources:\n");
  for (const Served &s : st.sources) std::printf("%s\n", source_line(s).c_str());
  for (const StrayRecord &r : st.strays) std::printf("  note: %s\n", stray_text(r).c_str());
  std::printf("status cache:   %s\n", cache_text(st.cache).c_str());
  std::printf("ready:          %s\n", st.ready ? "yes" : "no");
  if (!st.all_served)
    std::printf("not served as provisioned: an image source falls back (see above)\n");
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
  if (inv.json)
    print_status_json(st);
  else
    print_status_text(st);
  add_remedies(st);
  return st.all_served ? kExitOk : kExitNotServed;
}

}  // namespace ctl
