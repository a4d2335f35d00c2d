/*
 * Turns a subcommand's arguments into option values and positional strings by way of
 * GOptionContext, and converts the text of numbers, lists and sizes. Invocation::parse() first
 * rewrites the arguments into a form GLib accepts, then lets GLib fill the options, passes the
 * global ones to take() and puts the hidden negative numbers back. take() only stores the root, so
 * apply_root() has an effect only after parse() or take() has run. Bad input ends in a UsageError
 * that carries the subcommand's name.
 */
#include "invocation.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core_view.h"
#include "messages.h"
#include "output.h"

namespace ctl {

// GLib writes through these addresses during the parse, so the object has to stay in place and
// alive until the values have been taken.
std::vector<GOptionEntry> GlobalOptions::entries() {
  return {
      {"root", 0, 0, G_OPTION_ARG_FILENAME, root.slot(),
       "Read the configuration files below DIR instead of /", "DIR"},
      {"json", 0, 0, G_OPTION_ARG_NONE, &json, "Machine-readable output (JSON)", nullptr},
      {"quiet", 'q', 0, G_OPTION_ARG_NONE, &quiet,
       "Show neither the library's messages nor hints", nullptr},
      {"log-level", 0, 0, G_OPTION_ARG_STRING, log_level.slot(), log_level_help(), "LEVEL"},
      {"no-header", 0, 0, G_OPTION_ARG_NONE, &no_header, "Print tables without heading lines",
       nullptr},
      {},
  };
}

// Settings are only switched on or replaced, never reset: a --json taken from one parse survives a
// later parse that lacks it, and a later --root replaces an earlier one.
void Invocation::take(const GlobalOptions &globals) {
  if (globals.root) {
    // An empty root would silently mean the device's own files.
    if (globals.root.get()[0] == '\0')
      throw UsageError("--root: an empty path names no tree (leave --root out for /)", command);
    root = globals.root.get();
  }
  if (globals.json) json = true;
  if (globals.no_header) no_header = true;
  if (globals.quiet) set_quiet(true);
  if (globals.log_level) {
    int level = 0;
    if (!parse_log_level(globals.log_level.get(), &level))
      throw UsageError(std::string("--log-level: '") + globals.log_level.get() +
                           "' is not one of " + log_level_names(),
                       command);
    set_log_level(level);
  }
}

namespace {

// "-1,0" is a list, not an option: GOptionContext would take it for the short option -1.
bool looks_negative(const char *arg) { return arg[0] == '-' && g_ascii_isdigit(arg[1]); }

// Whether `arg` is an option of `entries` that takes the next argument as its value
// ("--pixels -5"); "--pixels=-5" and flags take none.
bool takes_next_value(const char *arg, const std::vector<const GOptionEntry *> &entries) {
  // A lone "-" is an ordinary argument, not an option.
  if (arg[0] != '-' || arg[1] == '\0') return false;
  const bool long_form = arg[1] == '-';
  if (long_form && std::strchr(arg, '=') != nullptr) return false;
  if (!long_form && arg[2] != '\0') return false;  // "-c2"
  for (const GOptionEntry *e : entries) {
    const bool named = long_form ? e->long_name && std::strcmp(e->long_name, arg + 2) == 0
                                 : e->short_name == arg[1];
    // Whatever is not a plain flag counts as taking a value, so the argument after it is left for
    // GLib to judge.
    if (named) return e->arg != G_OPTION_ARG_NONE;
  }
  return false;
}

}  // namespace

// Works in three passes over the arguments: split "-c2", swap negative positionals for
// placeholders, parse. For `sets -1,0 --channel 2` GLib sees `sets`, a placeholder, `--channel`
// and `2`, and the result is the single string "-1,0".
std::vector<std::string> Invocation::parse(const GOptionEntry *entries, const char *parameters,
                                           const char *summary, const char *description) {
  GlobalOptions global_options;
  std::vector<GOptionEntry> globals = global_options.entries();

  const std::string usage = command + " " + parameters;
  OptionContext context(g_option_context_new(usage.c_str()));
  g_option_context_set_summary(context.get(), summary);
  if (description) g_option_context_set_description(context.get(), description);
  if (entries) g_option_context_add_main_entries(context.get(), entries, nullptr);
  GOptionGroup *global_group =
      g_option_group_new("global", "Global options:", "Show the global options", nullptr,
                         nullptr);
  g_option_group_add_entries(global_group, globals.data());
  g_option_context_add_group(context.get(), global_group);  // the context owns the group

  // A negative number that does not follow an option is a positional argument: it stands in
  // as a placeholder (which cannot start an option) until the options are parsed.
  std::vector<const GOptionEntry *> all_entries;
  // `entries` may be null for a subcommand without options of its own; the zeroed last entry ends
  // the loop otherwise.
  for (const GOptionEntry *e = entries; e && e->long_name; ++e) all_entries.push_back(e);
  for (const GOptionEntry &e : globals)
    if (e.long_name) all_entries.push_back(&e);
  // "-c2" is "-c 2", as getopt reads it; GOptionContext takes only the separate form.
  std::vector<char *> expanded;
  for (size_t i = 0; i < args.size(); ++i) {
    const char *arg = args[i];
    // Only a short option that takes a value is split: "-c2" is tested as "-c" and becomes "-c"
    // and "2". A group of flags stays whole for GLib, and args[0], the subcommand's name, is left
    // alone.
    const bool attached = i > 0 && arg[0] == '-' && g_ascii_isalpha(arg[1]) && arg[2] != '\0' &&
                          takes_next_value(std::string(arg, 2).c_str(), all_entries);
    if (!attached) {
      expanded.push_back(args[i]);
      continue;
    }
    // `args` keeps pointers into these strings after parse() returns. A deque does not move its
    // elements when it grows at the end; a vector would, and short strings would take their
    // characters with them.
    split_args.emplace_back(arg, 2);
    expanded.push_back(split_args.back().data());
    split_args.emplace_back(arg + 2);
    expanded.push_back(split_args.back().data());
  }
  args = expanded;
  std::vector<bool> positional_negative(args.size(), false);
  size_t negative_count = 0;
  // "-5" after "--pixels" is that option's value and stays; "-1,0" after the subcommand's name or
  // after a flag is marked as positional.
  for (size_t i = 1; i < args.size(); ++i)
    if (looks_negative(args[i]) && !takes_next_value(args[i - 1], all_entries)) {
      positional_negative[i] = true;
      ++negative_count;
    }
  std::vector<std::string> placeholders;
  std::vector<std::string> negatives;
  // The reserved count is exact, so no push_back reallocates and leaves `kept` with dangling
  // pointers.
  placeholders.reserve(negative_count);  // kept points into these strings
  std::vector<char *> kept = {args[0]};
  for (size_t i = 1; i < args.size(); ++i) {
    if (!positional_negative[i]) {
      kept.push_back(args[i]);
      continue;
    }
    negatives.emplace_back(args[i]);
    // The digits after the marker byte are the index into `negatives`: the first hidden number
    // gets 0, the second 1.
    placeholders.push_back("\x01" + std::to_string(negatives.size() - 1));
    kept.push_back(placeholders.back().data());
  }
  int argc = static_cast<int>(kept.size());
  // GLib removes the options it consumed from this array and lowers argc; `args` itself keeps
  // them.
  char **argv = kept.data();
  GError *raw_error = nullptr;
  if (!g_option_context_parse(context.get(), &argc, &argv, &raw_error)) {
    std::string message = raw_error->message;
    g_error_free(raw_error);
    throw UsageError(message, command);
  }
  // Reached only when the whole command line parsed, so a bad option leaves the quiet and log
  // level settings untouched.
  take(global_options);

  std::vector<std::string> positional;
  bool dashes_seen = false;
  for (int i = 1; i < argc; ++i) {
    // "--" ends the options ("provision sets -- -1,0"); GOptionContext may leave it in place.
    if (!dashes_seen && std::strcmp(argv[i], "--") == 0) {
      // Only the first "--" is dropped; a second one is a positional argument.
      dashes_seen = true;
      continue;
    }
    if (argv[i][0] == '\x01')
      positional.push_back(negatives[std::strtoul(argv[i] + 1, nullptr, 10)]);
    else
      positional.emplace_back(argv[i]);
  }
  return positional;
}

// A path that does not exist passes the folder test and is left to set_config_root(), whose errno
// supplies the message.
void Invocation::apply_root() const {
  // Nothing is read below a root whose paths do not fit: a shortened path is another file.
  if (!root.empty() && g_file_test(root.c_str(), G_FILE_TEST_EXISTS) &&
      !g_file_test(root.c_str(), G_FILE_TEST_IS_DIR))
    throw UsageError("--root: " + printable(root) + " is not a folder", command);
  if (!root.empty() && !core::set_config_root(root.c_str()))
    throw UsageError("--root: " + std::string(g_strerror(errno)), command);
}

int parse_int(const char *text, const std::string &what, const std::string &command) {
  errno = 0;
  char *end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  // strtoll skips leading blanks and reads an empty text as 0 with `end` at the terminator, so
  // both need their own test; "12x" is caught by `*end`.
  if (text[0] == '\0' || g_ascii_isspace(text[0]) || *end != '\0')
    throw UsageError(what + ": '" + text + "' is not an integer", command);
  // 3000000000 fits long long but not int: it is reported here instead of being cut by the cast.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
    throw UsageError(what + ": " + text + " is out of range (" + std::to_string(INT_MIN) +
                         " to " + std::to_string(INT_MAX) + ")",
                     command);
  return static_cast<int>(value);
}

int parse_number(const char *text, const std::string &what, const std::string &command) {
  const int value = parse_int(text, what, command);
  if (value < 1) throw UsageError(what + " takes a number of 1 or more", command);
  return value;
}

// The result has at least one item: "" gives one empty item and "1,,2" gives three, the middle one
// empty. Empty items are kept so that the number parsers reject them.
std::vector<std::string> split_list(const std::string &text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    const size_t first = item.find_first_not_of(" \t");
    const size_t last = item.find_last_not_of(" \t");
    items.push_back(first == std::string::npos ? "" : item.substr(first, last - first + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// "0x1d" gives 29. Without the prefix the base is fixed at 10, so "010" is ten, not octal, and
// "1d" fails because strtoull stops at the 'd'.
guint32 parse_u32(const char *text, const std::string &what, const std::string &command) {
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char *digits = hex ? text + 2 : text;
  errno = 0;
  char *end = nullptr;
  const unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
  // strtoull accepts a sign and leading blanks; a number here has neither.
  if (digits[0] == '\0' || !g_ascii_isxdigit(digits[0]) || *end != '\0' || errno != 0 ||
      value > G_MAXUINT32)
    throw UsageError(what + ": '" + text + "' is not a hex (0x...) or decimal number",
                     command);
  return static_cast<guint32>(value);
}

// One bad item rejects the whole list, and an empty text raises UsageError instead of giving an
// empty list.
std::vector<int> parse_int_list(const std::string &text, const std::string &what,
                                const std::string &command) {
  std::vector<int> values;
  for (const std::string &item : split_list(text)) values.push_back(parse_int(item.c_str(), what, command));
  return values;
}

std::vector<Size> parse_size_list(const std::string &text, const std::string &what,
                                  const std::string &command) {
  std::vector<Size> sizes;
  for (const std::string &item : split_list(text)) {
    // The split is at the first 'x': "1920x1080" gives "1920" and "1080", while "1x2x3" leaves
    // "2x3" as the height and fails the digit test. Blanks beside the 'x' fail too.
    const size_t x = item.find('x');
    const std::string width = item.substr(0, x);
    const std::string height = x == std::string::npos ? std::string() : item.substr(x + 1);
    // Sizes are plain decimal: "0x10x5" must not read as hex.
    if (x == std::string::npos || width.empty() || height.empty() ||
        width.find_first_not_of("0123456789") != std::string::npos ||
        height.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError(what + ": '" + item + "' is not a size WIDTHxHEIGHT", command);
    // parse_u32 still rejects a side above 32 bits; zero is accepted here.
    sizes.push_back({parse_u32(width.c_str(), what, command),
                     parse_u32(height.c_str(), what, command)});
  }
  return sizes;
}

}  // namespace ctl
