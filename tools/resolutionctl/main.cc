// SPDX-License-Identifier: MIT
// resolutionctl [--root DIR] [--json] SUBCOMMAND [options]
//
// The library answers through its C interface exactly as it does in a client process; the
// tool only redirects the library's log lines from syslog to stderr, and with --root its
// configuration files into another tree.
#include <glib.h>
#include <resolution.h>

#include <syslog.h>
#include <unistd.h>

#include <clocale>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "text_util.h"
#include "cache_folder.h"
#include "commands.h"
#include "account/holders.h"
#include "account/core_view.h"
#include "invocation.h"
#include "messages.h"
#include "output.h"
#include "served.h"

namespace ctl {
namespace {

// Whether errors are to be a JSON object on stdout: --json anywhere before "--".
bool g_json_errors = false;

// {"error": message, "exit_status": N, "messages": [{"priority", "text"}...]}
void print_json_error(const std::string &message, int status) {
  // The document and `b` write to the same builder, so the member() calls inside the loop land in
  // the message object that is open at that moment.
  JsonDocument doc;
  JsonBuilder *b = doc.builder();
  // JSON strings must be UTF-8, while a message may quote raw bytes from an argument or a file;
  // such text is escaped first.
  doc.member("error", utf8_or_printable(message));
  doc.member("exit_status", status);
  json_builder_set_member_name(b, "messages");
  json_builder_begin_array(b);
  for (const LibraryMessage &m : library_messages()) {
    json_builder_begin_object(b);
    doc.member("priority", priority_name(m.priority));
    doc.member("text", utf8_or_printable(m.text));
    json_builder_end_object(b);
  }
  json_builder_end_array(b);
  doc.print();
}

// Whether the library logged why it failed: a failed initialization closes with one message
// of its own, so a warning or worse before that last message is a reason.
bool library_gave_reasons() {
  const std::vector<LibraryMessage> &messages = library_messages();
  for (size_t i = 0; i + 1 < messages.size(); ++i)
    if (messages[i].priority <= LOG_WARNING) return true;
  return false;
}

constexpr const char kDescriptionTail[] =
    "Run 'resolutionctl SUBCOMMAND --help' for the options of one subcommand.\n"
    "\n"
    "Queries follow the active set of the channel's image source, read from the status "
    "cache,\nas every client process does; --set and --set-name name a set instead where "
    "the library\noffers that.\n"
    "\n";
// After the environment's paragraph, which only a build with the stand-ins has.
constexpr const char kExitStatusHelp[] =
    "Exit status: 0 success; 1 failure (provisioning failed or wrote what the device does\n"
    "not use, 'check' found errors, a set named by --set or --set-name does not exist, a\n"
    "write error, or the configuration has no usable set, where the library would end a\n"
    "client process); 2 wrong usage ('diff': trouble); 3 'status': an image source is not served what\n"
    "it was provisioned with; 'has': the resolution is not available.\n"
    "With --json, an error is a JSON object on stdout: {\"error\", \"exit_status\", "
    "\"messages\"}.\n"
    "\n"
    "Library messages appear on stderr, prefixed with their priority (err:, warning:, ...).";

// The subcommand of that name; wrong usage, with the closest name, for any other.
const Command *find_command(const char *name) {
  // An exact match returns at once. Until then the nearest name so far is remembered, and on equal
  // distance the earlier table entry is kept.
  const Command *closest = nullptr;
  size_t best = 0;
  for (int i = 0; i < kCommandCount; ++i) {
    if (std::strcmp(kCommands[i].name, name) == 0) return &kCommands[i];
    const size_t distance = edit_distance(kCommands[i].name, name);
    if (!closest || distance < best) {
      closest = &kCommands[i];
      best = distance;
    }
  }
  std::string message = std::string("unknown subcommand '") + name + "'";
  // Only a near miss earns a suggestion: "lst" is one edit away from "list" and gets one, while a
  // name three or more edits from every command gets none.
  if (closest && best <= 2) message += std::string(" (did you mean '") + closest->name + "'?)";
  throw UsageError(message);
}

// The tool's own options, and the help that lists the subcommands.
OptionContext main_context(std::vector<GOptionEntry> &entries) {
  OptionContext context(g_option_context_new("SUBCOMMAND [OPTION…]"));
  g_option_context_set_summary(context.get(),
                               "Shows what the resolution library answers on this device, "
                               "provisions its status-cache records\nand checks configuration "
                               "trees.");
  std::string description = "Subcommands:\n";
  for (int i = 0; i < kCommandCount; ++i) {
    char line[128];
    g_snprintf(line, sizeof line, "  %-10s %s\n", kCommands[i].name, kCommands[i].summary);
    description += line;
  }
  description += "  help       this help, or with a subcommand's name its help\n";
  description += kDescriptionTail;
  description += environment_help();
  description += kExitStatusHelp;
  g_option_context_set_description(context.get(), description.c_str());
  g_option_context_add_main_entries(context.get(), entries.data(), nullptr);
  g_option_context_set_strict_posix(context.get(), TRUE);
  return context;
}

int print_version(const Invocation &inv) {
  if (inv.json) {
    JsonDocument doc;
    doc.member("tool", RESOLUTIONCTL_VERSION);
    doc.member("library", RESOLUTION_VERSION_STRING);
    doc.print();
  } else {
    std::printf("resolutionctl %s\nlibresolution %s (interface %d)\n", RESOLUTIONCTL_VERSION,
                RESOLUTION_VERSION_STRING, RESOLUTION_VERSION_MAJOR);
  }
  return kExitOk;
}

int run(int argc, char **argv) {
  // Options before the subcommand are the tool's own; strict POSIX parsing stops at the
  // subcommand and leaves the rest to it.
  GlobalOptions globals;
  gboolean version = FALSE;
  std::vector<GOptionEntry> entries = globals.entries();
  entries.insert(entries.begin(), {"version", 0, 0, G_OPTION_ARG_NONE, &version,
                                   "Show the tool's and the library's version", nullptr});
  OptionContext context = main_context(entries);
  GError *raw_error = nullptr;
  if (!g_option_context_parse(context.get(), &argc, &argv, &raw_error)) {
    std::string message = raw_error->message;
    g_error_free(raw_error);
    throw UsageError(message);
  }
  Invocation inv;
  inv.take(globals);
  if (version && argc > 1)
    throw UsageError(std::string("--version takes no subcommand or argument ('") + argv[1] + "')");
  if (version) return print_version(inv);
  if (argc < 2) throw UsageError("no subcommand given");

  // "help [SUBCOMMAND]", as git and systemctl offer it.
  std::vector<char *> help_args;
  if (std::strcmp(argv[1], "help") == 0) {
    if (argc > 3) throw unexpected_argument(argv[3], "");
    // "help --help" is the help itself, as in git.
    if (argc == 2 || std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0) {
      const res::GChars help(g_option_context_get_help(context.get(), TRUE, nullptr));
      print_help_text(help.get());
      return kExitOk;
    }
    static char help_option[] = "--help";
    help_args = {argv[0], argv[2], help_option, nullptr};
    argv = help_args.data();
    argc = 3;
  }
  const Command *command = find_command(argv[1]);

  inv.command = command->name;
  inv.args.assign(argv + 1, argv + argc);
  const int status = command->run(inv);
  print_hints();
  return status;
}

}  // namespace

const Command kCommands[] = {
    {"list", "the channel's resolution list", run_list},
    {"max", "the channel's maximum resolution", run_max},
    {"min", "the channel's minimum resolution", run_min},
    {"default", "the channel's default resolution", run_default},
    {"aspect", "the default's aspect class and the widest and narrowest entry of it",
     run_aspect},
    {"string", "the channel's resolution names joined with ','", run_string},
    {"analytics", "the analytics image size for a pixel budget", run_analytics},
    {"motion", "the motion-detection size of channel 1", run_motion},
    {"has", "whether the channel offers a resolution (by the exit status)", run_has},
    {"status", "loaded sets, allowed sets and the set that serves each image source",
     run_status},
    {"monitor", "print each image source's active-set changes as they happen", run_monitor},
    {"provision", "write the status-cache records (sets, max, allowed)", run_provision},
    {"check", "lint a configuration tree", run_check},
    {"diff", "what changes between two configuration trees", run_diff},
    {"report", "the configuration as an HTML page, drawn to scale", run_report},
    {"catalogue", "the built-in resolution catalogue", run_catalogue},
    {"exec", "run a program with a tree's configuration on the fixed paths", run_exec},
};
// Computed from the array, so a new command needs only its table row.
const int kCommandCount = sizeof kCommands / sizeof kCommands[0];

Failure load_failure(const Invocation &inv, const LoadOptions &options) {
  const std::string failed = options.note +
                             "the library found no usable resolution set in the configuration "
                             "under " + (inv.root.empty() ? std::string("/") : inv.root);
  // A record of another type than the library reads is no fault of the configuration.
  const AllowedRecord allowed = options.without_records ? AllowedRecord{} : allowed_record();
  if (allowed.state == RecordState::kOtherType)
    return Failure(failed + ": " + allowed.error +
                       " (provisioning writes a record only as the type it has, and nothing "
                       "removes one: it stays until the status cache is emptied)",
                   options.failure_status);
  return Failure(failed + " (" +
                     (library_gave_reasons() && !quiet() ? "reasons above"
                                                         : "'resolutionctl check' names the reasons") +
                     ")",
                 options.failure_status);
}

void initialize_library(const Invocation &inv, const LoadOptions &options) {
  if (!core::load(options.without_records)) throw load_failure(inv, options);
}

}  // namespace ctl

namespace ctl {
namespace {

// Everything on stdout must have reached it: a full disk or a closed pipe is a failure of
// the run, as in coreutils and git, not a truncated answer with exit status 0.
int checked_stdout(int status) {
  // Cleared so that an error left from earlier work is not named as the cause when only the
  // stream's error flag reports the failure.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int code = errno;
  // The flush can succeed although an earlier write failed, so the stream's error flag is checked
  // too. A write error replaces whatever status the command gave, even another failure.
  if (flushed && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "resolutionctl: write error%s%s\n", code ? ": " : "",
               code ? std::strerror(code) : "");
  return kExitFailure;
}

int guarded_main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const Finished &finished) {
    return finished.status();
  } catch (const UsageError &error) {
    std::fprintf(stderr, "resolutionctl: %s\n", without_controls(error.what()).c_str());
    if (g_json_errors) print_json_error(error.what(), kExitUsage);
    if (error.command().empty())
      std::fprintf(stderr, "Try 'resolutionctl --help'.\n");
    else
      std::fprintf(stderr, "Try 'resolutionctl %s --help'.\n", error.command().c_str());
    return kExitUsage;
  } catch (const Failure &failure) {
    std::fprintf(stderr, "resolutionctl: %s\n", without_controls(failure.what()).c_str());
    if (g_json_errors) print_json_error(failure.what(), failure.status());
    return failure.status();
  } catch (const std::exception &error) {
    std::fprintf(stderr, "resolutionctl: %s\n", without_controls(error.what()).c_str());
    if (g_json_errors) print_json_error(error.what(), kExitFailure);
    return kExitFailure;
  }
}

}  // namespace
}  // namespace ctl

// GOption prints the tool's own --help with g_print, which would turn "…" into "?" in the
// POSIX locale.
static void print_with_handler(const gchar *text) { ctl::print_help_text(text); }

int main(int argc, char **argv) {
  std::setlocale(LC_ALL, "");
  g_set_prgname("resolutionctl");
  g_set_print_handler(print_with_handler);
  ctl::core::set_log_sink(ctl::print_library_log);
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (std::strcmp(argv[i], "--json") == 0) {
      ctl::g_json_errors = true;
      ctl::write_utf8_document();
    }
  return ctl::checked_stdout(ctl::guarded_main(argc, argv));
}
