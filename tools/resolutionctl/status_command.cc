// `status`: what this process loaded from the configuration, and the shared status-cache
// records that every process reads.
#include <resolution.h>
#include <statuscache.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "config/state.h"
#include "output.h"
#include "scache/records.h"

namespace ctl {
namespace {

// RESOLUTIONSET as stored; larger than the 25 characters initialization reads, so that a
// longer value is shown whole. False when the status cache has none.
bool read_allowed_value(std::string *value) {
  char buffer[1024] = {};
  scache_param param = {"RESOLUTIONSET", sizeof buffer, buffer, 0};
  scache_param *params[] = {&param, nullptr};
  if (sc_get_group(res::kAllowedSetsGroup, params, 0) != 1) return false;
  *value = buffer;
  return true;
}

struct SetRow {
  int number;
  const char *name;   // may be null
  int capture_modes;  // 0: not loaded
};

}  // namespace

int run_status(Invocation &inv) {
  const std::vector<std::string> rest = inv.parse(
      nullptr, "[OPTION…]",
      "Loads the configuration as a client process does and shows the loaded sets, the allowed "
      "sets\nand each image source's active set in the status cache.",
      "A configuration without a usable set makes the library end the process (exit status "
      "1) after\nits reasons are shown.");
  if (!rest.empty()) throw UsageError("unexpected argument '" + rest[0] + "'", inv.command);
  inv.apply_root();
  initialize_library(inv);

  const res::State &s = res::state();
  const bool initialized = libs_resolution_is_initialized() != 0;
  const bool indexing = libs_resolution_is_indexing_mode_resolution() != 0;
  std::vector<SetRow> sets;
  if (s.loaded) {
    for (int slot = 0; slot < res::kSetSlots; ++slot) {
      const res::SetSlot &set = s.loaded->slots[slot];
      if (!set.name && !set.lists) continue;
      sets.push_back({slot + 1, set.name.get(),
                      set.lists ? static_cast<int>(set.lists->modes.size()) : 0});
    }
  }
  std::string allowed;
  const bool have_allowed = read_allowed_value(&allowed);
  std::vector<int> active(static_cast<size_t>(s.num_sources > 0 ? s.num_sources : 0), 0);
  std::vector<bool> have_active(active.size(), false);
  for (size_t i = 0; i < active.size(); ++i)
    have_active[i] = res::read_active_set_value(static_cast<int>(i), &active[i]);
  const bool ready = libs_resolution_is_ready() != 0;

  if (inv.json) {
    JsonDocument doc;
    JsonBuilder *b = doc.builder();
    doc.member_bool("initialized", initialized);
    doc.member("mode", indexing ? "indexing" : "resolution sets");
    doc.member("image_sources", s.num_sources);
    doc.member_bool("multi_capture_modes", s.multi_capture_modes != 0);
    doc.member("capture_modes", s.capture_mode_count);
    json_builder_set_member_name(b, "sets");
    json_builder_begin_array(b);
    for (const SetRow &row : sets) {
      json_builder_begin_object(b);
      doc.member("number", row.number);
      doc.member("name", row.name ? utf8_or_printable(row.name).c_str() : nullptr);
      doc.member_bool("loaded", row.capture_modes > 0);
      if (row.capture_modes > 0)
        doc.member("capture_modes", row.capture_modes);
      else
        doc.member_null("capture_modes");
      json_builder_end_object(b);
    }
    json_builder_end_array(b);
    if (have_allowed)
      doc.member("allowed_sets", utf8_or_printable(allowed));
    else
      doc.member_null("allowed_sets");
    json_builder_set_member_name(b, "sources");
    json_builder_begin_array(b);
    for (size_t i = 0; i < active.size(); ++i) {
      json_builder_begin_object(b);
      doc.member("source", static_cast<gint64>(i));
      if (have_active[i])
        doc.member("active_set", active[i]);
      else
        doc.member_null("active_set");
      json_builder_end_object(b);
    }
    json_builder_end_array(b);
    doc.member_bool("ready", ready);
    doc.print();
    return kExitOk;
  }

  std::printf("initialized:    %s\n", initialized ? "yes" : "no");
  std::printf("mode:           %s\n", indexing ? "indexing" : "resolution sets");
  std::printf("image sources:  %d\n", s.num_sources);
  std::printf("capture modes:  %d\n", s.capture_mode_count);
  std::printf("sets:\n");
  for (const SetRow &row : sets) {
    const std::string name = row.name ? printable(row.name) : "(no name)";
    if (row.capture_modes > 0)
      std::printf("  %d  %s: loaded, %d capture mode%s\n", row.number, name.c_str(),
                  row.capture_modes, row.capture_modes == 1 ? "" : "s");
    else
      std::printf("  %d  %s: not loaded\n", row.number, name.c_str());
  }
  if (!have_allowed)
    std::printf("allowed sets:   unset\n");
  else if (allowed.empty())
    std::printf("allowed sets:   all (empty value)\n");
  else
    std::printf("allowed sets:   %s\n", printable(allowed).c_str());
  std::printf("active sets:\n");
  for (size_t i = 0; i < active.size(); ++i) {
    if (have_active[i])
      std::printf("  source %zu: %d (set %d)\n", i, active[i], active[i] + 1);
    else
      std::printf("  source %zu: unset\n", i);
  }
  std::printf("ready:          %s\n", ready ? "yes" : "no");
  return kExitOk;
}

}  // namespace ctl
