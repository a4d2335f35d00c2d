// `provision`: writes the status-cache records that the device's provisioning process writes
// before the other processes make their first query.
#include <bootblock.h>
#include <resolution.h>
#include <statuscache.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "common/glib_util.h"
#include "core_view.h"
#include "output.h"
#include "served.h"

namespace ctl {
namespace {

// The help text is constant, so it spells the set numbers out; this keeps it true.
static_assert(core::kSetSlots == 9, "kDescription names set numbers 1..9 and values 0..8");
constexpr const char kDescription[] =
    "Actions:\n"
    "  sets LIST     each image source's active set: LIST gives per source a set number 1..9\n"
    "                or a set Name (\"1,Panorama\": source 0 uses set 1, source 1 the set\n"
    "                named Panorama). With --raw the items are the 0-based ACTIVE_SET\n"
    "                values as stored (\"0,1\"); values outside 0..8 are logged by the\n"
    "                library and written as 0. In indexing mode nothing is written: the\n"
    "                tool says so and exits with 0 (use 'max' there).\n"
    "                Every written value is read back; one that does not read back is a\n"
    "                failure. Warnings name a count of items that differs from the image\n"
    "                sources and sets that do not exist, are not allowed or did not load.\n"
    "  max SIZES     each image source's maximum size for indexing mode, e.g.\n"
    "                \"3840x2160,2592x1944\"; fails when a size is not a key of\n"
    "                maxresolution.conf (the groups are written all the same) or a write\n"
    "                failed.\n"
    "  allowed       the sets that sets.conf allows for this hardware identity\n"
    "                (BOOTBLOCK_FILE); an empty value allows all sets.\n"
    "\n"
    "Blanks around the items of a list are allowed.\n"
    "\n"
    "Exit status: 0 when written (or nothing to write in indexing mode), 1 when the write "
    "failed,\n2 on wrong usage.";

void print_warnings(const Invocation &inv, const std::vector<std::string> &warnings) {
  if (inv.json) return;
  for (const std::string &w : warnings) std::fprintf(stderr, "resolutionctl: warning: %s\n", w.c_str());
}

void add_warnings(JsonDocument &doc, const std::vector<std::string> &warnings) {
  JsonBuilder *b = doc.builder();
  json_builder_set_member_name(b, "warnings");
  json_builder_begin_array(b);
  for (const std::string &w : warnings) json_builder_add_string_value(b, utf8_or_printable(w).c_str());
  json_builder_end_array(b);
}

// The 0-based ACTIVE_SET value for one item of a set list: a set number 1..kSetSlots or a
// Name.
int active_value(const std::string &item, const Invocation &inv) {
  const size_t digits = item.empty() || (item[0] != '-' && item[0] != '+') ? 0 : 1;
  if (item.size() > digits && item.find_first_not_of("0123456789", digits) == std::string::npos) {
    const int number = parse_int(item.c_str(), "set list", inv.command);
    if (number < 1 || number > core::kSetSlots)
      throw UsageError("set list: " + item + " is not a set number (1 to " +
                           std::to_string(core::kSetSlots) + "; --raw takes ACTIVE_SET values)",
                       inv.command);
    return number - 1;
  }
  if (item.empty()) throw UsageError("set list: an item is empty", inv.command);
  initialize_library(inv);
  for (const LoadedSetView &set : core::sets())
    if (set.has_name && set.name == item) return set.number - 1;
  throw Failure("set list: no set of resolution.conf is named " + printable(item));
}

int provision_sets(Invocation &inv, const std::string &list, bool raw) {
  inv.apply_root();
  std::vector<int> sets;
  if (raw)
    sets = parse_int_list(list, "set list", inv.command);
  else
    for (const std::string &item : split_list(list)) sets.push_back(active_value(item, inv));
  const int result = libs_resolution_fill_cache(static_cast<int>(sets.size()), sets.data());

  // Read back what every source should hold now.
  std::vector<int> expected;
  std::vector<bool> ok;
  bool all_ok = true;
  if (result == 1) {
    for (size_t i = 0; i < sets.size(); ++i) {
      const int want = sets[i] >= 0 && sets[i] <= 8 ? sets[i] : 0;
      int value = -1;
      std::string ignored;
      const bool read = read_active_set(static_cast<int>(i), &value, &ignored);
      expected.push_back(want);
      ok.push_back(read && value == want);
      all_ok = all_ok && ok.back();
    }
  }

  // What the sources are served now, as a client process sees it.
  std::vector<std::string> warnings;
  std::vector<Served> served;
  if (result == 1) {
    initialize_library(inv);
    const int sources = core::image_sources();
    if (static_cast<int>(sets.size()) != sources)
      warnings.push_back(count_of(sets.size(), "set", "sets") + " given for " +
                         count_of(static_cast<size_t>(sources > 0 ? sources : 0),
                                  "image source", "image sources") +
                         (static_cast<int>(sets.size()) > sources
                              ? ": the sources beyond are never queried"
                              : ": the other sources keep their ACTIVE_SET"));
    for (size_t i = 0; i < expected.size() && static_cast<int>(i) < sources; ++i) {
      served.push_back(serve_source(static_cast<int>(i)));
      const Served &s = served.back();
      if (ok[i] && s.fallback)
        warnings.push_back("source " + std::to_string(i) + ": " + s.reason +
                           "; its queries are served from " + s.set_label() +
                           ", the fallback set");
    }
  }

  print_warnings(inv, warnings);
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
      doc.member("active_set_value", expected[i]);
      doc.member("active_set", expected[i] + 1);
      doc.member_bool("verified", ok[i]);
      if (i < served.size()) {
        doc.member("served_set", served[i].set);
        doc.member_bool("fallback", served[i].fallback);
      } else {
        doc.member_null("served_set");
        doc.member_null("fallback");
      }
      json_builder_end_object(b);
    }
    json_builder_end_array(b);
    add_warnings(doc, warnings);
    doc.member_bool("ok", all_ok);
    doc.print();
  } else if (result == 0) {
    std::printf("nothing written: resolution.conf configures indexing mode "
                "(provision 'max' instead)\n");
  } else {
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::string requested =
          sets[i] == expected[i] ? "" : " (" + std::to_string(sets[i]) + " is outside 0.." +
                                          std::to_string(core::kSetSlots - 1) + ")";
      if (ok[i])
        std::printf("source %zu: %s, ACTIVE_SET %d%s\n", i, set_label(expected[i] + 1).c_str(),
                    expected[i], requested.c_str());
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

  // The sizes without a list, named with the file that was read (below --root).
  const char *file = core::config_paths().maxresolution_conf;
  res::KeyFile key_file = res::make_key_file();
  const bool loaded = g_key_file_load_from_file(key_file.get(), file, G_KEY_FILE_NONE, nullptr);
  std::vector<Size> missing;
  for (const Size &size : sizes) {
    const std::string key = std::to_string(size.width) + "x" + std::to_string(size.height);
    if (!loaded || !g_key_file_has_key(key_file.get(), "MaxResolution", key.c_str(), nullptr))
      missing.push_back(size);
  }

  if (inv.json) {
    JsonDocument doc;
    JsonBuilder *b = doc.builder();
    doc.member("action", "max");
    doc.member("sources", static_cast<gint64>(values.size()));
    doc.member("result", result);
    doc.member("file", utf8_or_printable(file));
    json_builder_set_member_name(b, "missing");
    json_builder_begin_array(b);
    for (const Size &size : missing) {
      json_builder_begin_object(b);
      doc.member("width", static_cast<gint64>(size.width));
      doc.member("height", static_cast<gint64>(size.height));
      json_builder_end_object(b);
    }
    json_builder_end_array(b);
    doc.member_bool("ok", result == 1);
    doc.print();
  } else if (result == 1) {
    for (size_t i = 0; i < values.size(); ++i)
      std::printf("source %zu: maximum %ux%u\n", i, values[i].width, values[i].height);
    std::printf("written\n");
  } else {
    for (const Size &size : missing)
      std::printf("%ux%u has no list in %s\n", size.width, size.height,
                  printable(file).c_str());
    std::printf("failed: %s\n", missing.empty() ? "a write failed (see the messages above)"
                                                : "every size needs a list");
  }
  return result == 1 ? kExitOk : kExitFailure;
}

int provision_allowed(Invocation &inv) {
  inv.apply_root();
  libs_resolution_fill_allowed_resolution_sets_cache();
  errno = 0;
  const char *raw_identity = bootblock_get("HWID");
  const int identity_errno = errno;
  std::string identity_error;
  if (!raw_identity) {
    // The values come from BOOTBLOCK_FILE (an empty value: the default file).
    const char *variable = g_getenv("BOOTBLOCK_FILE");
    const std::string file = variable && *variable ? variable : "/etc/bootblock.conf";
    if (!g_file_test(file.c_str(), G_FILE_TEST_EXISTS))
      identity_error = "the hardware identity cannot be read: " + printable(file) +
                       " does not exist";
    else if (identity_errno == ENOENT)
      identity_error = "the hardware identity cannot be read: " + printable(file) +
                       " has no HWID";
    else
      identity_error = "the hardware identity cannot be read from " + printable(file) + ": " +
                       std::strerror(identity_errno);
  }
  const std::string identity = raw_identity ? raw_identity : "";
  char value[1024] = {};
  scache_param param = {"RESOLUTIONSET", sizeof value, value, 0};
  scache_param *params[] = {&param, nullptr};
  const bool written = sc_get_group(core::allowed_sets_group(), params, 0) == 1;
  if (inv.json) {
    JsonDocument doc;
    doc.member("action", "allowed");
    if (raw_identity)
      doc.member("identity", utf8_or_printable(identity));
    else
      doc.member_null("identity");
    doc.member("identity_error", identity_error.empty() ? nullptr : identity_error.c_str());
    if (written) {
      doc.member_number_list("allowed_sets", value);
      doc.member("allowed_sets_value", utf8_or_printable(value));
    } else {
      doc.member_null("allowed_sets");
      doc.member_null("allowed_sets_value");
    }
    doc.member_bool("ok", written);
    doc.print();
    return written ? kExitOk : kExitFailure;
  }
  if (!identity_error.empty()) std::printf("%s\n", identity_error.c_str());
  if (!written)
    std::printf("failed: RESOLUTIONSET was not written (see the messages above)\n");
  else if (value[0] == '\0')
    std::printf("allowed sets: all (empty value%s)\n",
                raw_identity ? ": sets.conf has no entry for this identity" : "");
  else
    std::printf("allowed sets: %s\n", printable(value).c_str());
  return written ? kExitOk : kExitFailure;
}

}  // namespace

int run_provision(Invocation &inv) {
  gboolean raw = FALSE;
  const GOptionEntry entries[] = {
      {"raw", 0, 0, G_OPTION_ARG_NONE, &raw,
       "sets: the items are 0-based ACTIVE_SET values as stored", nullptr},
      {}};
  const std::vector<std::string> rest =
      inv.parse(entries, "{sets LIST | max SIZES | allowed}",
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
  if (raw && action != "sets") throw UsageError("--raw is for 'provision sets'", inv.command);
  if (action == "sets") return provision_sets(inv, rest[1], raw);
  if (action == "max") return provision_max(inv, rest[1]);
  return provision_allowed(inv);
}

}  // namespace ctl
