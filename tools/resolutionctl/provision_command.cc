// `provision`: writes the status-cache records that the device's provisioning process writes
// before the other processes make their first query.
#include <resolution.h>
#include <statuscache.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "output.h"
#include "scache/records.h"

namespace ctl {
namespace {

constexpr const char kDescription[] =
    "Actions:\n"
    "  sets LIST     each image source's active set, LIST being 0-based set indexes per "
    "source\n"
    "                (\"0,1\": source 0 uses set 1, source 1 set 2); values outside 0..8 are\n"
    "                logged by the library and written as 0. In indexing mode nothing is\n"
    "                written: the tool says so and exits with 0 (use 'max' there).\n"
    "                Every written value is read back; one that does not read back is a\n"
    "                failure (the library itself reports success whenever it tried).\n"
    "  max SIZES     each image source's maximum size for indexing mode, e.g.\n"
    "                \"3840x2160,2592x1944\"; fails when a size is not a key of\n"
    "                maxresolution.conf (the groups are written all the same) or a write\n"
    "                failed.\n"
    "  allowed       the sets that sets.conf allows for this hardware identity\n"
    "                (BOOTBLOCK_FILE); an empty value allows all sets.\n"
    "\n"
    "Exit status: 0 when written (or nothing to write in indexing mode), 1 when the write "
    "failed,\n2 on wrong usage.";

int provision_sets(Invocation &inv, const std::string &list) {
  const std::vector<int> sets = parse_int_list(list, "set list", inv.command);
  inv.apply_root();
  const int result = libs_resolution_fill_cache(static_cast<int>(sets.size()), sets.data());

  // Read back what every source should hold now.
  std::vector<int> expected, stored;
  std::vector<bool> ok;
  bool all_ok = true;
  if (result == 1) {
    for (size_t i = 0; i < sets.size(); ++i) {
      const int want = sets[i] >= 0 && sets[i] <= 8 ? sets[i] : 0;
      int value = -1;
      const bool read = res::read_active_set_value(static_cast<int>(i), &value);
      expected.push_back(want);
      stored.push_back(value);
      ok.push_back(read && value == want);
      all_ok = all_ok && ok.back();
    }
  }

  if (inv.json) {
    JsonDocument doc;
    JsonBuilder *b = doc.builder();
    doc.member("action", "sets");
    doc.member("sources", static_cast<gint64>(sets.size()));
    doc.member("result", result);
    doc.member_bool("indexing_mode", result == 0);
    json_builder_set_member_name(b, "written");
    json_builder_begin_array(b);
    for (size_t i = 0; i < expected.size(); ++i) {
      json_builder_begin_object(b);
      doc.member("source", static_cast<gint64>(i));
      doc.member("active_set", expected[i]);
      doc.member_bool("verified", ok[i]);
      json_builder_end_object(b);
    }
    json_builder_end_array(b);
    doc.member_bool("ok", all_ok);
    doc.print();
  } else if (result == 0) {
    std::printf("nothing written: resolution.conf configures indexing mode "
                "(provision 'max' instead)\n");
  } else {
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::string requested =
          sets[i] == expected[i] ? "" : " (" + std::to_string(sets[i]) + " is outside 0..8)";
      if (ok[i])
        std::printf("source %zu: ACTIVE_SET %d (set %d)%s\n", i, expected[i], expected[i] + 1,
                    requested.c_str());
      else
        std::printf("source %zu: ACTIVE_SET %d was not written\n", i, expected[i]);
    }
    std::printf("%s\n", all_ok ? "written" : "failed: not every source was written");
  }
  return all_ok ? kExitOk : kExitFailure;
}

int provision_max(Invocation &inv, const std::string &list) {
  const std::vector<Size> sizes = parse_size_list(list, "size list", inv.command);
  std::vector<resolution_size> values;
  for (const Size &size : sizes) values.push_back({size.width, size.height});
  inv.apply_root();
  const int result =
      libs_resolution_fill_max_resolution_cache(static_cast<int>(values.size()), values.data());
  if (inv.json) {
    JsonDocument doc;
    doc.member("action", "max");
    doc.member("sources", static_cast<gint64>(values.size()));
    doc.member("result", result);
    doc.member_bool("ok", result == 1);
    doc.print();
  } else if (result == 1) {
    for (size_t i = 0; i < values.size(); ++i)
      std::printf("source %zu: maximum %ux%u\n", i, values[i].width, values[i].height);
    std::printf("written\n");
  } else {
    std::printf("failed: a size is missing in maxresolution.conf or a write failed "
                "(see the messages above)\n");
  }
  return result == 1 ? kExitOk : kExitFailure;
}

int provision_allowed(Invocation &inv) {
  inv.apply_root();
  libs_resolution_fill_allowed_resolution_sets_cache();
  char value[1024] = {};
  scache_param param = {"RESOLUTIONSET", sizeof value, value, 0};
  scache_param *params[] = {&param, nullptr};
  const bool written = sc_get_group(res::kAllowedSetsGroup, params, 0) == 1;
  if (inv.json) {
    JsonDocument doc;
    doc.member("action", "allowed");
    if (written)
      doc.member("allowed_sets", utf8_or_printable(value));
    else
      doc.member_null("allowed_sets");
    doc.member_bool("ok", written);
    doc.print();
  } else if (!written) {
    std::printf("failed: RESOLUTIONSET was not written (see the messages above)\n");
  } else if (value[0] == '\0') {
    std::printf("allowed sets: all (empty value)\n");
  } else {
    std::printf("allowed sets: %s\n", printable(value).c_str());
  }
  return written ? kExitOk : kExitFailure;
}

}  // namespace

int run_provision(Invocation &inv) {
  const std::vector<std::string> rest =
      inv.parse(nullptr, "{sets LIST | max SIZES | allowed}",
                "Writes the status-cache records of the provisioning process.", kDescription);
  if (rest.empty()) throw UsageError("provision needs an action: sets, max or allowed", inv.command);
  const std::string &action = rest[0];
  const size_t wanted = action == "allowed" ? 1 : 2;
  if (action != "sets" && action != "max" && action != "allowed")
    throw UsageError("unknown provision action '" + action + "'", inv.command);
  if (rest.size() < wanted)
    throw UsageError("provision " + action + " needs a list", inv.command);
  if (rest.size() > wanted)
    throw UsageError("unexpected argument '" + rest[wanted] + "'", inv.command);
  if (action == "sets") return provision_sets(inv, rest[1]);
  if (action == "max") return provision_max(inv, rest[1]);
  return provision_allowed(inv);
}

}  // namespace ctl
