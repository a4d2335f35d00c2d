// SPDX-License-Identifier: MIT
// `provision`: writes the status-cache records that the device's provisioning process writes
// before the other processes make their first query, and reports exactly what it wrote.
#include <resolution.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "answer.h"
#include "commands.h"
#include "account/holders.h"
#include "account/core_view.h"
#include "account/provision_account.h"
#include "declared.h"
#include "output.h"
#include "messages.h"
#include "query_options.h"
#include "served.h"
#include "text_util.h"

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
    "                More items than the configuration counts image sources are wrong\n"
    "                usage (nothing is written: no query reads a record beyond them, and\n"
    "                none can be removed). Every written value is read back; one that does not\n"
    "                read back is a failure, and so is a set that does not serve its\n"
    "                source because it does not exist, is not allowed or did not load\n"
    "                (named in a warning; the records are written all the same). Fewer\n"
    "                items than image sources are named in a warning.\n"
    "  max SIZES     each image source's maximum size for indexing mode, e.g.\n"
    "                \"3840x2160,2592x1944\"; fails when a size is not a key of\n"
    "                maxresolution.conf (the groups are written all the same) or a write\n"
    "                failed. In resolution-set mode it warns that it sets every written\n"
    "                ACTIVE_SET to 0 (set 1), and fails after writing.\n"
    "  allowed       the sets that sets.conf allows for this hardware identity\n"
    "                (HWID); an empty value allows all sets. Fails when the\n"
    "                identity or sets.conf cannot be read, or sets.conf does not exist\n"
    "                (all sets are then stored), or an item of the value stored names\n"
    "                no set (a carriage return of CR LF line ends, say).\n"
    "\n"
    "Blanks around the items of a list are allowed. A status cache folder that the write\n"
    "creates is named in a notice.\n"
    "\n"
    "Exit status: 0 when written as asked (or nothing to write in indexing mode), 1 when a\n"
    "write failed or what was written is not what the device uses, 2 on wrong usage.";

// Warnings go to stderr, apart from the result lines on stdout. With --json nothing is printed
// here, because add_warnings() carries the same texts in the document; a caller has to hand its
// list to both.
void print_warnings(const Invocation &inv, const std::vector<std::string> &warnings) {
  if (inv.json) return;
  for (const std::string &w : warnings) std::fprintf(stderr, "resolutionctl: warning: %s\n", w.c_str());
}

// The warnings of the JSON output; the text shows them on stderr as they arise.
Value warnings_value(const std::vector<std::string> &warnings) {
  std::vector<Value> items;
  for (const std::string &w : warnings) items.push_back(optional_text(true, w));
  return list_value(items);
}

// Provisioning creates a missing status cache folder with its parents: say so, since a
// mistyped STATUSCACHE_DIR then makes a store that no other process reads.
void notice_created_folder(const Invocation &inv, const CacheFolder &before) {
  if (!before.known || before.exists || !status_cache_folder().exists || inv.json) return;
  std::fprintf(stderr, "resolutionctl: notice: created the status cache folder %s%s\n",
               printable(before.path).c_str(),
               before.from_environment ? " (STATUSCACHE_DIR)" : "");
}

// "N sets given for M image sources: ..." when the counts differ, else "".
std::string count_warning(size_t given, int sources, const char *one, const char *many) {
  // The text after the colon depends on the direction of the difference. One set for two sources
  // gives "1 set given for 2 image sources: the other sources keep their records"; three sets for
  // two sources end in "the sources beyond are never queried".
  if (static_cast<int>(given) == sources) return "";
  // `sources` is signed, so a value of zero or less is shown as 0; casting a negative one to
  // size_t would print a huge count.
  return count_of(given, one, many) + " given for " +
         count_of(static_cast<size_t>(sources > 0 ? sources : 0), "image source",
                  "image sources") +
         (static_cast<int>(given) > sources ? ": the sources beyond are never queried"
                                            : ": the other sources keep their records");
}

// ---- sets

// The 0-based ACTIVE_SET value for one item of a set list: a set number 1..kSetSlots or a
// Name. A Name is looked up as the library looks it up, among the sets it read, then among
// the sets of resolution.conf that it did not read (not allowed on this hardware).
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
  const DeclaredSets sets = declared_sets();
  const int declared = sets.named(item);
  if (declared > 0) return declared - 1;
  throw Failure("set list: no set of resolution.conf is named " + shown(item) +
                sets.suggestion(item));
}

// The position in the result is the image source number, so order and length must survive. Without
// --raw each value is within 0..8; with it, values such as 9 or -1 pass unchanged to the library,
// and read_back_sets() works out what they are stored as.
std::vector<int> requested_sets(const Invocation &inv, const std::string &list, bool raw) {
  if (raw) return parse_int_list(list, "set list", inv.command);
  std::vector<int> sets;
  for (const std::string &item : split_list(list)) sets.push_back(active_value(item, inv));
  return sets;
}

struct WrittenSource {
  int requested;  // as given
  int value;      // what the library wrote
  bool verified;  // written, and read back
};

// What provisioning says it wrote for each source, and what reading it back gave.
std::vector<WrittenSource> written_sources(const res::SourcesAccount &account) {
  std::vector<WrittenSource> written;
  for (size_t i = 0; i < account.sources.size(); ++i) {
    const res::SourceProvision &p = account.sources[i];
    int value = -1;
    const bool read = active_set_record(p.read_back, static_cast<int>(i), &value).read();
    written.push_back({p.asked, p.active_set, p.write.written && read && value == p.active_set});
  }
  return written;
}

// The line for one source. A failed write names the value that should have been stored; a good one
// also explains a replaced value, so a requested 9 ends in "ACTIVE_SET 0 (9 is outside 0..8)".
std::string written_line(size_t source, const WrittenSource &w) {
  if (!w.verified)
    return "source " + std::to_string(source) + ": ACTIVE_SET " + std::to_string(w.value) +
           " was not written";
  const std::string outside =
      w.requested == w.value ? "" : " (" + std::to_string(w.requested) + " is outside 0.." +
                                        std::to_string(core::kSetSlots - 1) + ")";
  // `value` is 0-based and set_label() takes the 1-based set number, hence the + 1.
  return "source " + std::to_string(source) + ": " + set_label(w.value + 1) + ", ACTIVE_SET " +
         std::to_string(w.value) + outside;
}

// Loads the configuration as a client process does, before anything is written: the image
// sources that it counts bound the list, and what serves each source after the write comes
// from this load (the write changes only ACTIVE_SET, which every query reads anew). False
// when no usable set loads: nothing is counted, and the records are written all the same.
bool load_before_writing() { return libs_resolution_is_initialized() != 0 || core::load(false); }

// A record beyond the image sources is never queried, and nothing removes it again.
void refuse_extra_items(const Invocation &inv, size_t given) {
  const int sources = core::image_sources();
  if (core::indexing_mode() || static_cast<int>(given) <= sources) return;
  throw UsageError("set list: " + count_of(given, "item", "items") + " for " +
                       count_of(static_cast<size_t>(sources), "image source", "image sources") +
                       " that the configuration counts: no query reads a record beyond them, "
                       "and none can be removed (nothing written)",
                   inv.command);
}

// What the sources are served now, as a client process sees it: a source whose written set
// falls back is not served what was asked (*served_as_asked false). When the configuration
// has no usable set, what was written is said first.
std::vector<std::string> served_warnings(const Invocation &inv, bool usable,
                                         const std::vector<WrittenSource> &written,
                                         std::vector<Served> *served, bool *served_as_asked) {
  LoadOptions options;
  options.note = "ACTIVE_SET written for " +
                 count_of(written.size(), "image source", "image sources") + ", but ";
  if (!usable) throw load_failure(inv, options);
  std::vector<std::string> warnings;
  const std::string count = count_warning(written.size(), core::image_sources(), "set", "sets");
  if (!count.empty()) warnings.push_back(count);
  for (size_t i = 0; i < written.size(); ++i) {
    served->push_back(serve_source(static_cast<int>(i)));
    const Served &s = served->back();
    if (!written[i].verified || !s.fallback) continue;
    *served_as_asked = false;
    warnings.push_back("source " + std::to_string(i) + ": " + s.reason +
                       "; its queries are served from " + s.set_label() + ", the fallback set");
  }
  return warnings;
}

// The sources written, each with what serves it once the configuration is loaded (null
// members before that).
Value written_value(const std::vector<WrittenSource> &written, const std::vector<Served> &served) {
  std::vector<Value> items;
  for (size_t i = 0; i < written.size(); ++i) {
    const bool known = i < served.size();
    items.push_back(object_value(
        {{"source", integer_value(static_cast<gint64>(i))},
         {"active_set_value", integer_value(written[i].value)},
         {"active_set", integer_value(written[i].value + 1)},
         {"verified", bool_value(written[i].verified)},
         {"served_set", known ? integer_value(served[i].set) : null_value("")},
         {"fallback", known ? bool_value(served[i].fallback) : null_value("")},
         {"served", known ? served_value(served[i]) : null_value("")}},
        {written_line(i, written[i])}));
  }
  return list_value(items);
}

int print_sets(const Invocation &inv, const std::vector<WrittenSource> &written,
               const std::vector<Served> &served, int result,
               const std::vector<std::string> &warnings, const std::string &outcome, bool ok) {
  Answer()
      .json_only("action", text_value("sets"))
      .json_only("sources", integer_value(static_cast<gint64>(written.size())))
      .json_only("result", integer_value(result))
      .json_only("indexing_mode", bool_value(result == 0))
      .json_only("written", written_value(written, served))
      .json_only("warnings", warnings_value(warnings))
      .json_only("ok", bool_value(ok))
      .text_only("", with_text(null_value(""), {outcome}))
      .print(inv);
  return ok ? kExitOk : kExitFailure;
}

int provision_sets(Invocation &inv, const std::string &list, bool raw) {
  inv.apply_root();
  const std::vector<int> sets = requested_sets(inv, list, raw);
  const bool usable = load_before_writing();
  if (usable) refuse_extra_items(inv, sets.size());
  const CacheFolder folder = status_cache_folder();
  const res::SourcesAccount account =
      res::provision_active_sets(static_cast<int>(sets.size()), sets.data());
  const int result = account.result;
  if (result == 0)
    return print_sets(inv, {}, {}, result, {}, "nothing written: resolution.conf configures "
                      "indexing mode (provision 'max' instead)", true);
  notice_created_folder(inv, folder);
  const std::vector<WrittenSource> written = written_sources(account);
  bool all_written = true;
  for (const WrittenSource &w : written) all_written = all_written && w.verified;
  if (!inv.json) {
    // What was written is said before the load that follows can end the run.
    Answer().field("written", "", written_value(written, {})).print(inv);
    std::fflush(stdout);
  }
  std::vector<Served> served;
  bool served_as_asked = true;
  const std::vector<std::string> warnings =
      served_warnings(inv, usable, written, &served, &served_as_asked);
  print_warnings(inv, warnings);
  const bool ok = all_written && served_as_asked;
  const std::string outcome =
      !all_written ? "failed: not every source was written"
      : ok         ? "written"
                   : "failed: written, but not every source is served the set written for it "
                     "(see the warnings)";
  return print_sets(inv, written, served, result, warnings, outcome, ok);
}

// ---- max

// The sizes that provisioning found no row of in maxresolution.conf.
std::vector<Size> sizes_without_row(const res::SourcesAccount &account) {
  std::vector<Size> missing;
  for (const res::SourceProvision &p : account.sources)
    if (!p.has_row) missing.push_back({p.width, p.height});
  return missing;
}

// Resolution-set mode reads ACTIVE_SET, which this action writes as 0: each source whose
// stored active set changes is named before it is written.
std::vector<std::string> set_mode_warnings(size_t sources) {
  std::vector<std::string> warnings;
  const DeclaredSets declared = declared_sets();
  if (!declared.readable || declared.indexing) return warnings;
  warnings.push_back("resolution.conf configures resolution-set mode, which reads the active "
                     "sets, not maximum sizes: every source written gets ACTIVE_SET 0 (set 1)");
  for (size_t i = 0; i < sources; ++i) {
    int value = 0;
    if (active_set_record(static_cast<int>(i), &value).read() && value != 0)
      warnings.push_back("source " + std::to_string(i) + ": ACTIVE_SET " + std::to_string(value) +
                         " (" + set_label(value + 1) + ") is replaced by 0 (" + set_label(1) +
                         ")");
  }
  return warnings;
}

// What `provision max` wrote and found, for its output.
struct MaxWritten {
  const std::vector<resolution_size> &values;
  int result;
  const char *file;
  const std::vector<Size> &missing;
  const std::vector<std::string> &warnings;
  bool ok;
};

std::vector<std::string> max_lines(const MaxWritten &w) {
  std::vector<std::string> lines;
  if (w.ok) {
    for (size_t i = 0; i < w.values.size(); ++i)
      lines.push_back("source " + std::to_string(i) + ": maximum " +
                      size_text(w.values[i].width, w.values[i].height));
    lines.emplace_back("written");
    return lines;
  }
  for (const Size &size : w.missing)
    lines.push_back(size_text(size.width, size.height) + " has no list in " + printable(w.file));
  if (w.result != 1)
    lines.push_back(std::string("failed: ") + (w.missing.empty()
                                                   ? "a write failed (see the messages above)"
                                                   : "every size needs a list"));
  else
    lines.emplace_back("failed: written, but resolution.conf configures resolution-set mode, "
                       "which does not use maximum sizes");
  return lines;
}

void print_max(const Invocation &inv, const MaxWritten &w) {
  std::vector<Value> missing;
  for (const Size &size : w.missing) missing.push_back(size_value(size.width, size.height));
  Answer()
      .json_only("action", text_value("max"))
      .json_only("sources", integer_value(static_cast<gint64>(w.values.size())))
      .json_only("result", integer_value(w.result))
      .json_only("file", optional_text(true, w.file))
      .json_only("missing", list_value(missing))
      .json_only("warnings", warnings_value(w.warnings))
      .json_only("ok", bool_value(w.ok))
      .text_only("", with_text(null_value(""), max_lines(w)))
      .print(inv);
}

int provision_max(Invocation &inv, const std::string &list) {
  const std::vector<Size> sizes = parse_size_list(list, "size list", inv.command);
  std::vector<resolution_size> values;
  for (const Size &size : sizes) values.push_back({size.width, size.height});
  inv.apply_root();
  std::vector<std::string> warnings = set_mode_warnings(values.size());
  const bool set_mode = !warnings.empty();
  print_warnings(inv, warnings);
  const CacheFolder folder = status_cache_folder();
  const res::SourcesAccount account =
      res::provision_max_sizes(static_cast<int>(values.size()), values.data());
  const int result = account.result;
  notice_created_folder(inv, folder);
  const char *file = core::config_paths().maxresolution_conf;
  const std::vector<Size> missing = sizes_without_row(account);
  if (!set_mode) {
    LoadOptions options;
    options.note = "the maximum sizes were written, but ";
    initialize_library(inv, options);
    const std::string count =
        count_warning(values.size(), core::image_sources(), "size", "sizes");
    if (!count.empty()) {
      warnings.push_back(count);
      print_warnings(inv, {count});
    }
  }
  const bool ok = result == 1 && !set_mode;

  print_max(inv, MaxWritten{values, result, file, missing, warnings, ok});
  return ok ? kExitOk : kExitFailure;
}

// ---- allowed

// Why the hardware identity cannot be read; "" when it can.
std::string identity_problem(const char *identity, int identity_errno) {
  if (identity) return "";
  const std::string file = identity_file();
  if (file.empty())
    return std::string("the hardware identity cannot be read: libbootblock.so.2 has no HWID (") +
           std::strerror(identity_errno) + ")";
  if (!g_file_test(file.c_str(), G_FILE_TEST_EXISTS))
    return "the hardware identity cannot be read: " + printable(file) + " does not exist";
  if (identity_errno == ENOENT)
    return "the hardware identity cannot be read: " + printable(file) + " has no HWID";
  return "the hardware identity cannot be read from " + printable(file) + ": " +
         std::strerror(identity_errno);
}

// Why the library could not look the identity up in sets.conf, which it then takes for a
// missing file; "" when it read the file.
std::string sets_conf_problem(const res::SetsConfAccount &sets_conf) {
  const char *path = core::config_paths().sets_conf;
  std::string error;
  int code = 0;
  if (sets_conf_was_read(sets_conf, &code, &error)) return "";
  if (code == ENOENT) return "sets.conf does not exist (" + printable(path) + ")";
  if (code == kNotRegular)
    return "sets.conf is " + error + ", not a regular file, and is not read (" +
           printable(path) + ")";
  return "sets.conf cannot be read (" + printable(path) + ": " + error + ")";
}

// Why the stored value is empty (every set allowed) when sets.conf and the identity could be
// read, as provisioning's own lookup found the identity's entry.
std::string empty_value_reason(const res::SetsConfEntry &entry) {
  if (entry.lookup == res::EntryLookup::kIdentityTooLong)
    return "the identity is longer than " + std::to_string(core::max_identity()) +
           " characters, which sets.conf cannot name";
  if (entry.lookup == res::EntryLookup::kFound)
    return "sets.conf's entry for this identity is empty";
  return "sets.conf has no entry for this identity";
}

// Why items of the stored value allow no set, as initialization compares them; "" when each
// that is not empty names a set number. A carriage return of CR LF line ends stays part of the value and spoils
// its last item.
std::string unusable_items(const std::string &value, bool carriage_return) {
  if (value.empty()) return "";
  std::string unusable;
  for (const std::string &item : core::split(value.c_str(), ',')) {
    bool names_set = item.empty();  // a doubled or trailing ',' takes nothing away
    for (int n = 1; n <= core::kSetSlots && !names_set; ++n) names_set = core::item_names_set(item, n);
    if (!names_set) unusable += (unusable.empty() ? "'" : ", '") + printable(item) + "'";
  }
  if (unusable.empty()) return "";
  const std::string named = "the stored value's item " + unusable + " names no set";
  if (carriage_return)
    return named + ": sets.conf has CR LF line ends, and the carriage return stays part of "
                   "the entry's value";
  return named + " (items are set numbers 1 to " + std::to_string(core::kSetSlots) +
         ", compared as text: no blanks)";
}

int provision_allowed(Invocation &inv) {
  inv.apply_root();
  const CacheFolder folder = status_cache_folder();
  const res::AllowedSetsAccount account = res::provision_allowed_sets();
  notice_created_folder(inv, folder);
  const std::string sets_conf_error = sets_conf_problem(account.sets_conf);
  const char *raw_identity = account.identity_read ? account.identity.c_str() : nullptr;
  const std::string identity_error = identity_problem(raw_identity, account.identity_error);
  const std::string &identity = account.identity;
  const AllowedRecord stored = allowed_record(account.read_back, account.read_back_value);
  const bool written = account.write.written && stored.read();
  const std::string items_error =
      written ? unusable_items(stored.value, account.entry.carriage_return) : "";
  // All sets stored because the hardware's entry could not be looked up is not what the
  // device asked for: neither for an unknown identity nor for a sets.conf that is not read;
  // nor is a value whose items the device does not recognise.
  const bool ok = written && identity_error.empty() && sets_conf_error.empty() &&
                  items_error.empty();
  // The line of sets.conf that the value comes from.
  const bool found = account.entry.lookup == res::EntryLookup::kFound;
  std::vector<std::string> lines;
  for (const std::string *problem : {&sets_conf_error, &identity_error})
    if (!problem->empty()) lines.push_back(*problem);
  if (!written)
    lines.emplace_back("failed: RESOLUTIONSET was not written (see the messages above)");
  else if (stored.value.empty() && raw_identity && sets_conf_error.empty())
    lines.push_back("allowed sets: all (empty value: " + empty_value_reason(account.entry) +
                    ")");
  else if (stored.value.empty())
    lines.emplace_back("allowed sets: all (empty value)");
  else
    lines.push_back("allowed sets: " + printable(stored.value));
  if (written && !sets_conf_error.empty())
    lines.emplace_back("failed: all sets were stored because sets.conf was not read");
  else if (written && !identity_error.empty())
    lines.emplace_back("failed: all sets were stored because the identity is unknown");
  else if (!items_error.empty())
    lines.push_back("failed: " + items_error);
  Answer()
      .json_only("action", text_value("allowed"))
      .json_only("identity", optional_text(raw_identity != nullptr, identity))
      .json_only("identity_error", optional_text(!identity_error.empty(), identity_error))
      .json_only("sets_conf_error", optional_text(!sets_conf_error.empty(), sets_conf_error))
      .json_only("value_error", optional_text(!items_error.empty(), items_error))
      .json_only("sets_conf_line", found ? integer_value(account.entry.line) : null_value(""))
      .json_only("allowed_sets", written ? number_list_value(stored.value) : null_value(""))
      .json_only("allowed_sets_value", optional_text(written, stored.value))
      .json_only("ok", bool_value(ok))
      .text_only("", with_text(null_value(""), lines))
      .print(inv);
  return ok ? kExitOk : kExitFailure;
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
    throw unexpected_argument(rest[wanted], inv.command);
  if (raw && action != "sets") throw UsageError("--raw is for 'provision sets'", inv.command);
  if (action == "sets") return provision_sets(inv, rest[1], raw);
  if (action == "max") return provision_max(inv, rest[1]);
  return provision_allowed(inv);
}

}  // namespace ctl
