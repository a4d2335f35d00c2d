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

struct Invocation {
  bool json = false;
  std::string root;             // empty: the device's own files under /
  std::string command;          // the subcommand's name
  std::vector<char *> args;     // the subcommand's arguments, args[0] its name

  // Parses the subcommand's options (`entries`, ending with a zeroed entry) after adding the
  // global --root and --json, and returns the remaining positional arguments. `parameters`
  // and `summary` go into the subcommand's --help.
  std::vector<std::string> parse(const GOptionEntry *entries, const char *parameters,
                                 const char *summary, const char *description = nullptr);
  // Applies --root to the library; call before the first library call. A root whose paths
  // do not fit raises UsageError (ENAMETOOLONG), before anything is read.
  void apply_root() const;
};

// Numbers of the command line; each raises UsageError naming `what` when the text is not one.
int parse_int(const char *text, const std::string &what, const std::string &command);
// A hex ("0x1d") or decimal unsigned 32-bit value.
guint32 parse_u32(const char *text, const std::string &what, const std::string &command);
// "0,1,2": one integer per item.
std::vector<int> parse_int_list(const std::string &text, const std::string &what,
                                const std::string &command);
// "1920x1080,3840x2160": one size per item.
struct Size {
  guint32 width;
  guint32 height;
};
std::vector<Size> parse_size_list(const std::string &text, const std::string &what,
                                  const std::string &command);

}  // namespace ctl
