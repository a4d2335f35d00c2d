// SPDX-License-Identifier: MIT
#include "invocation.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <getopt.h>

#include "account/holders.h"
#include "account/core_view.h"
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

// "-1,0" is a list, not an option: getopt would read it as the short options 1, "," and 0.
bool looks_negative(const char *arg) { return arg[0] == '-' && g_ascii_isdigit(arg[1]); }

// The help options that GOptionContext describes, answered from its own help text.
enum HelpOption { kHelp = 0x10000, kHelpAll, kHelpGlobal };

// What getopt_long needs to read the entries of one subcommand and the global options:
// the short-option string and the long options, each long option's value pointing back to
// its entry.
class OptionTable {
 public:
  explicit OptionTable(std::vector<const GOptionEntry *> entries) : entries_(std::move(entries)) {
    // '-': arguments that are no option come back in order (code 1), so that options may
    // follow them; ':': a missing value is told apart from an unknown option.
    shorts_ = "-:h?";
    for (size_t i = 0; i < entries_.size(); ++i) {
      const GOptionEntry *e = entries_[i];
      const int has_arg = e->arg == G_OPTION_ARG_NONE ? no_argument : required_argument;
      longs_.push_back({e->long_name, has_arg, nullptr, static_cast<int>(kFirstEntry + i)});
      if (e->short_name) {
        shorts_ += e->short_name;
        if (has_arg == required_argument) shorts_ += ':';
      }
    }
    longs_.push_back({"help", no_argument, nullptr, kHelp});
    longs_.push_back({"help-all", no_argument, nullptr, kHelpAll});
    longs_.push_back({"help-global", no_argument, nullptr, kHelpGlobal});
    longs_.push_back({nullptr, 0, nullptr, 0});
  }
  const char *shorts() const { return shorts_.c_str(); }
  const option *longs() const { return longs_.data(); }
  // The entry that getopt_long's code (a short name or a long option's value) stands for.
  const GOptionEntry *entry(int code) const {
    if (code >= kFirstEntry && code < kFirstEntry + static_cast<int>(entries_.size()))
      return entries_[static_cast<size_t>(code - kFirstEntry)];
    for (const GOptionEntry *e : entries_)
      if (e->short_name && e->short_name == code) return e;
    return nullptr;
  }
  // The name of the option as given: "--set" for "--set=3", "-s" for "-s3" (whose code is
  // 's').
  static std::string given_name(const char *element, int code) {
    if (std::strncmp(element, "--", 2) == 0)
      return std::string(element, std::strcspn(element, "="));
    return std::string("-") + static_cast<char>(code);
  }

 private:
  static constexpr int kFirstEntry = 0x20000;
  std::vector<const GOptionEntry *> entries_;
  std::string shorts_;
  std::vector<option> longs_;
};

// Stores an option's value where its entry points, as GOptionContext would.
void store(const GOptionEntry &e, const char *value) {
  switch (e.arg) {
    case G_OPTION_ARG_NONE:
      *static_cast<gboolean *>(e.arg_data) = TRUE;
      break;
    case G_OPTION_ARG_STRING_ARRAY: {
      gchar ***slot = static_cast<gchar ***>(e.arg_data);
      const guint count = *slot ? g_strv_length(*slot) : 0;
      *slot = g_renew(gchar *, *slot, count + 2);
      (*slot)[count] = g_strdup(value);
      (*slot)[count + 1] = nullptr;
      break;
    }
    default: {  // a string or a file name: the last one given counts
      gchar **slot = static_cast<gchar **>(e.arg_data);
      g_free(*slot);
      *slot = g_strdup(value);
    }
  }
}

// The command line is read here rather than by g_option_context_parse(), which describes the
// options for --help only. GOption would take "--json=yes" for --json without a word, refuse
// the negative lists that the manual gives ("provision sets --raw -1,9") unless "--" comes
// first, word its errors in glib's own translated messages that name neither the subcommand
// nor its --help, and end the process itself for --help (before the tool sees a write error
// on stdout).
//
// The arguments that are no option, in order; the options' values go where their entries
// point. Negative numbers are arguments ("provision sets -1,0"), except as an option's
// value ("--pixels -5"); everything after "--" is an argument.
std::vector<std::string> read_options(std::vector<char *> args, const OptionTable &table,
                                      const std::string &command,
                                      const std::function<void(int)> &show_help) {
  args.push_back(nullptr);
  const int argc = static_cast<int>(args.size()) - 1;
  char **argv = args.data();
  std::vector<std::string> positional;
  opterr = 0;   // the messages below name the subcommand's --help
  optind = 0;   // a fresh scan
  int element = -1;  // the argument getopt_long is inside of ("-vq" takes two calls)
  for (;;) {
    const int next = optind == 0 ? 1 : optind;
    if (next >= argc) break;
    if (next != element && looks_negative(argv[next])) {
      positional.emplace_back(argv[next]);
      optind = next + 1;
      continue;
    }
    element = next;
    int index = -1;
    optopt = 0;
    const int code = getopt_long(argc, argv, table.shorts(), table.longs(), &index);
    if (code == -1) break;  // "--": the rest are arguments
    const char *given = argv[element];
    const bool long_form = std::strncmp(given, "--", 2) == 0;
    const std::string name = OptionTable::given_name(given, optopt ? optopt : code);
    // getopt_long takes "--chan" for "--channel"; only the whole name is an option.
    if (index >= 0 && long_form && name != std::string("--") + table.longs()[index].name)
      throw UsageError("unknown option '" + name + "'", command);
    if (code == 1) {
      positional.emplace_back(optarg);
    } else if (code == ':') {
      throw UsageError(name + " needs a value", command);
    } else if (code == '?' && long_form && optopt != 0) {
      throw UsageError(name + " takes no value", command);
    } else if (code == '?' && (long_form || optopt != 0)) {
      throw UsageError("unknown option '" + name + "'", command);
    } else if (code == '?' || code == 'h' || (code >= kHelp && code <= kHelpGlobal)) {
      show_help(code == kHelpAll || code == kHelpGlobal ? code : kHelp);
      throw Finished(kExitOk);
    } else {
      store(*table.entry(code), optarg);
    }
  }
  for (int i = optind == 0 ? 1 : optind; i < argc; ++i) positional.emplace_back(argv[i]);
  return positional;
}

}  // namespace

std::vector<std::string> Invocation::parse(const GOptionEntry *entries, const char *parameters,
                                           const char *summary, const char *description) {
  GlobalOptions global_options;
  std::vector<GOptionEntry> globals = global_options.entries();
  // The context describes the options for --help; getopt_long reads the command line.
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

  std::vector<const GOptionEntry *> all_entries;
  for (const GOptionEntry *e = entries; e && e->long_name; ++e) all_entries.push_back(e);
  for (const GOptionEntry &e : globals)
    if (e.long_name) all_entries.push_back(&e);
  const OptionTable table(all_entries);
  const std::vector<std::string> positional = read_options(args, table, command, [&](int help) {
    const res::GChars text(g_option_context_get_help(
        context.get(), help == kHelp, help == kHelpGlobal ? global_group : nullptr));
    print_help_text(text.get());
  });
  take(global_options);
  return positional;
}

void Invocation::check_root() const {
  // A mistyped root would read as a device without any configuration.
  if (!root.empty() && !g_file_test(root.c_str(), G_FILE_TEST_EXISTS))
    throw UsageError("--root: " + printable(root) + " does not exist", command);
  if (!root.empty() && !g_file_test(root.c_str(), G_FILE_TEST_IS_DIR))
    throw UsageError("--root: " + printable(root) + " is not a folder", command);
}

void Invocation::apply_root() const {
  check_root();
  // Nothing is read below a root whose paths do not fit: a shortened path is another file.
  if (!root.empty() && !core::set_config_root(root.c_str()))
    throw UsageError("--root: " + std::string(g_strerror(errno)), command);
}

void print_help_text(const char *text) {
  const char *charset = nullptr;
  if (g_get_charset(&charset)) {
    std::fputs(text, stdout);
    return;
  }
  std::string plain;
  static constexpr char kEllipsis[] = "\u2026";
  for (const char *p = text; *p;) {
    if (std::strncmp(p, kEllipsis, sizeof kEllipsis - 1) == 0) {
      plain += "...";
      p += sizeof kEllipsis - 1;
    } else {
      plain += *p++;
    }
  }
  const res::GChars shown(g_convert_with_fallback(plain.c_str(), -1, charset, "UTF-8", "?",
                                                  nullptr, nullptr, nullptr));
  std::fputs(shown ? shown.get() : plain.c_str(), stdout);
}

UsageError unexpected_argument(const std::string &argument, const std::string &command) {
  return UsageError("unexpected argument '" + shown(argument) + "'", command);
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
