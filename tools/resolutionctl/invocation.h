// SPDX-License-Identifier: MIT
// What every subcommand of resolutionctl receives: the global options, its own arguments,
// and the helpers that parse them. Wrong usage raises UsageError, which main() turns into a
// message on stderr and exit status 2.
#pragma once

#include <glib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ctl {

// Exit statuses of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// `status`: a source is not served its active set; `has`: the resolution is not available.
constexpr int kExitNotServed = 3;
// `check --video`, `report --video`: a capture device cannot be opened, is none, or answers
// an ioctl with an error.
constexpr int kExitDevice = 4;

// A failure that ends the subcommand with a message and an exit status (1 unless given).
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string &message, int status = kExitFailure)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The subcommand has done all it was asked ("--help"): the tool ends with that status.
class Finished {
 public:
  explicit Finished(int status) : status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

class UsageError : public std::runtime_error {
 public:
  UsageError(const std::string &message, std::string command = "")
      : std::runtime_error(message), command_(std::move(command)) {}
  // The subcommand whose --help to point at; empty for the tool's own.
  const std::string &command() const { return command_; }

 private:
  std::string command_;
};

// A string that GOptionContext filled in (g_strdup'ed); released with g_free.
class OptionString {
 public:
  OptionString() = default;
  OptionString(const OptionString &) = delete;
  OptionString &operator=(const OptionString &) = delete;
  ~OptionString() { g_free(value_); }
  gchar **slot() { return &value_; }
  const char *get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  gchar *value_ = nullptr;
};

struct OptionContextDeleter {
  void operator()(GOptionContext *c) const noexcept { g_option_context_free(c); }
};
using OptionContext = std::unique_ptr<GOptionContext, OptionContextDeleter>;

// The options that every subcommand accepts before or after its name. Each parse fills a
// fresh set: GOptionContext does not free a value that an earlier parse left in a slot.
struct GlobalOptions {
  OptionString root;
  gboolean json = FALSE;
  gboolean quiet = FALSE;
  gboolean no_header = FALSE;
  OptionString log_level;
  // The entries, ending with a zeroed one; they point into this object.
  std::vector<GOptionEntry> entries();
};

struct Invocation {
  bool json = false;
  bool no_header = false;         // tables without their heading lines
  std::string root;             // empty: the device's own files under /
  std::string command;          // the subcommand's name
  std::vector<char *> args;     // the subcommand's arguments, args[0] its name

  // Parses the subcommand's options (`entries`, ending with a zeroed entry) after adding the
  // global --root and --json, and returns the remaining positional arguments. `parameters`
  // and `summary` go into the subcommand's --help.
  std::vector<std::string> parse(const GOptionEntry *entries, const char *parameters,
                                 const char *summary, const char *description = nullptr);
  // Wrong usage (UsageError) for a --root that does not exist or is not a folder.
  void check_root() const;
  // Applies --root to the library (after check_root()); call before the first library call. A root whose paths
  // do not fit raises UsageError (ENAMETOOLONG), before anything is read.
  void apply_root() const;
  // Takes what the global options of one parse say; UsageError for a bad --log-level.
  void take(const GlobalOptions &globals);
};

// Help text (UTF-8) on stdout as the locale's character set shows it: in the POSIX locale
// GOption's "[OPTION…]" reads "[OPTION...]", and a character the set lacks reads "?".
void print_help_text(const char *text);

// The wrong usage of an argument the subcommand takes none of (shown as the terminal can
// show it: an argument may hold any byte).
UsageError unexpected_argument(const std::string &argument, const std::string &command);

// Numbers of the command line; each raises UsageError naming `what` when the text is not an
// integer, or when it is one outside the int range ("out of range").
int parse_int(const char *text, const std::string &what, const std::string &command);
// A 1-based number (--channel, --set) of `what`: an integer of 1 or more.
int parse_number(const char *text, const std::string &what, const std::string &command);
// A hex ("0x1d") or decimal unsigned 32-bit value.
guint32 parse_u32(const char *text, const std::string &what, const std::string &command);
// "0,1,2": one integer per item; blanks around an item are allowed.
std::vector<int> parse_int_list(const std::string &text, const std::string &what,
                                const std::string &command);
// "1920x1080, 3840x2160": one size per item; blanks around an item are allowed.
struct Size {
  guint32 width;
  guint32 height;
};
// "a, b": the items with blanks around each removed.
std::vector<std::string> split_list(const std::string &text);
std::vector<Size> parse_size_list(const std::string &text, const std::string &what,
                                  const std::string &command);

}  // namespace ctl
