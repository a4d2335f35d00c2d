// `status`: what this process loaded from the configuration, the shared status-cache records
// that every process reads, and per image source which set its queries are served from.
// Like `systemctl is-active`, the exit status says whether every source is served the set it
// was provisioned with.
#include <resolution.h>
#include <statuscache.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "core_view.h"
#include "output.h"
#include "served.h"

namespace ctl {
namespace {

// RESOLUTIONSET as stored; larger than the 25 characters initialization reads, so that a
// longer value is shown whole.
struct AllowedRecord {
  bool read = false;
  std::string value;
  std::string error;  // why it was not read
};

AllowedRecord read_allowed_record() {
  AllowedRecord record;
  char buffer[1024] = {};
  scache_param param = {"RESOLUTIONSET", sizeof buffer, buffer, 0};
  scache_param *params[] = {&param, nullptr};
  errno = 0;
  const int count = sc_get_group(core::allowed_sets_group(), params, 0);
  const int code = errno;
  if (count == 1) {
    record.read = true;
    record.value = buffer;
  } else if (count >= 0 || code == ENOENT) {
    record.error = "not provisioned";
  } else {
    record.error = std::string("the status cache cannot be read: ") + std::strerror(code);
  }
  return record;
}

// The status cache's folder (STATUSCACHE_DIR, an empty value meaning the default) and what
// makes it unusable for the provisioning process; reading alone cannot tell a folder that
// refuses writes.
struct CacheFolder {
  std::string path;
  std::string problem;  // "" when usable, or missing (the first write creates it)
};

CacheFolder status_cache_folder() {
  CacheFolder folder;
  const char *variable = g_getenv("STATUSCACHE_DIR");
  folder.path = variable && *variable ? variable : "/run/statuscache";
  struct stat info;
  if (stat(folder.path.c_str(), &info) != 0) {
    if (errno != ENOENT) folder.problem = std::strerror(errno);
  } else if (!S_ISDIR(info.st_mode)) {
    folder.problem = "not a folder";
  } else if (access(folder.path.c_str(), W_OK) != 0) {
    folder.problem = std::string("not writable: ") + std::strerror(errno);
  }
  return folder;
}

std::string source_line(const Served &s) {
  std::string line = "  source " + std::to_string(s.source) + ": ";
  if (s.active_read)
    line += "ACTIVE_SET " + std::to_string(s.active_set) + " (set " +
            std::to_string(static_cast<unsigned>(s.active_set) + 1u) + "), ";
  else
    line += "ACTIVE_SET unset, ";
  line += "served " + s.set_label();
  if (s.fallback) line += " as fallback: " + s.reason;
  return line;
}

}  // namespace

int run_status(Invocation &inv) {
  const std::vector<std::string> rest = inv.parse(
      nullptr, "[OPTION…]",
      "Loads the configuration as a client process does and shows the loaded sets, the allowed "
      "sets\nand, per image source, its active set and the set its queries are served from.",
      "A configuration without a usable set makes the library end the process (exit status "
      "1) after\nits reasons are shown.\n"
      "\n"
      "Exit status: 0 when every image source is served the set its ACTIVE_SET names; 3 when "
      "a source\nfalls back (not provisioned, a set that does not exist, is not allowed or "
      "did not load).");
  if (!rest.empty()) throw UsageError("unexpected argument '" + rest[0] + "'", inv.command);
  inv.apply_root();
  initialize_library(inv);

  const bool initialized = libs_resolution_is_initialized() != 0;
  const bool indexing = core::indexing_mode();
  const std::vector<LoadedSetView> sets = core::sets();
  const AllowedRecord allowed = read_allowed_record();
  const int source_count = core::image_sources() > 0 ? core::image_sources() : 0;
  std::vector<Served> sources;
  bool all_served = true;
  for (int i = 0; i < source_count; ++i) {
    sources.push_back(serve_source(i));
    // In indexing mode the sources' maximum sizes choose, not ACTIVE_SET.
    if (!indexing && (sources.back().fallback || !sources.back().active_read)) all_served = false;
  }
  const bool ready = libs_resolution_is_ready() != 0;
  const CacheFolder cache = status_cache_folder();
  const int status = all_served ? kExitOk : kExitNotServed;

  if (inv.json) {
    JsonDocument doc;
    JsonBuilder *b = doc.builder();
    doc.member_bool("initialized", initialized);
    doc.member("mode", indexing ? "indexing" : "resolution sets");
    doc.member("image_sources", source_count);
    doc.member_bool("multi_capture_modes", core::multi_capture_modes());
    doc.member("capture_modes", core::capture_mode_count());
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
    if (allowed.read) {
      doc.member_number_list("allowed_sets", allowed.value);
      doc.member("allowed_sets_value", utf8_or_printable(allowed.value));
      doc.member_null("allowed_sets_error");
    } else {
      doc.member_null("allowed_sets");
      doc.member_null("allowed_sets_value");
      doc.member("allowed_sets_error", allowed.error);
    }
    json_builder_set_member_name(b, "sources");
    json_builder_begin_array(b);
    for (const Served &s : sources) {
      json_builder_begin_object(b);
      doc.member("source", s.source);
      if (s.active_read) {
        doc.member("active_set_value", s.active_set);
        doc.member("active_set", static_cast<gint64>(static_cast<unsigned>(s.active_set) + 1u));
        doc.member_null("active_set_error");
      } else {
        doc.member_null("active_set_value");
        doc.member_null("active_set");
        doc.member("active_set_error", s.active_error);
      }
      doc.member("served_set", s.set);
      doc.member_bool("fallback", s.fallback);
      doc.member("reason", s.reason.empty() ? nullptr : s.reason.c_str());
      json_builder_end_object(b);
    }
    json_builder_end_array(b);
    json_builder_set_member_name(b, "status_cache");
    json_builder_begin_object(b);
    doc.member("path", utf8_or_printable(cache.path));
    doc.member("problem", cache.problem.empty() ? nullptr : cache.problem.c_str());
    json_builder_end_object(b);
    doc.member_bool("ready", ready);
    doc.member_bool("served_as_provisioned", all_served);
    doc.print();
    return status;
  }

  std::printf("initialized:    %s\n", initialized ? "yes" : "no");
  std::printf("mode:           %s\n", indexing ? "indexing" : "resolution sets");
  std::printf("image sources:  %d\n", source_count);
  std::printf("capture modes:  %d\n", core::capture_mode_count());
  std::printf("sets:\n");
  for (const LoadedSetView &row : sets) {
    const std::string name = row.has_name ? printable(row.name) : "(no name)";
    if (row.capture_modes > 0)
      std::printf("  %d  %s: loaded, %d capture mode%s\n", row.number, name.c_str(),
                  row.capture_modes, row.capture_modes == 1 ? "" : "s");
    else
      std::printf("  %d  %s: not loaded\n", row.number, name.c_str());
  }
  if (!allowed.read)
    std::printf("allowed sets:   unset (%s; every set is loaded)\n", allowed.error.c_str());
  else if (allowed.value.empty())
    std::printf("allowed sets:   all (empty value)\n");
  else
    std::printf("allowed sets:   %s\n", printable(allowed.value).c_str());
  std::printf("image sources:\n");
  for (const Served &s : sources) std::printf("%s\n", source_line(s).c_str());
  std::printf("status cache:   %s%s\n", printable(cache.path).c_str(),
              cache.problem.empty() ? "" : (" (" + cache.problem + ")").c_str());
  std::printf("ready:          %s\n", ready ? "yes" : "no");
  if (!all_served)
    std::printf("not served as provisioned: an image source falls back (see above)\n");
  return status;
}

}  // namespace ctl
