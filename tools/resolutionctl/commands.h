// SPDX-License-Identifier: MIT
// The subcommands of resolutionctl. Each parses its own options from the invocation, prints
// its answer (text, or JSON with --json) and returns the exit status.
#pragma once

#include "invocation.h"

namespace ctl {

using CommandFunction = int (*)(Invocation &);

struct Command {
  const char *name;
  const char *summary;  // one line for the tool's --help
  CommandFunction run;
};

// Every subcommand, in the order of the tool's --help.
extern const Command kCommands[];
extern const int kCommandCount;

int run_list(Invocation &inv);
int run_max(Invocation &inv);
int run_min(Invocation &inv);
int run_default(Invocation &inv);
int run_aspect(Invocation &inv);
int run_string(Invocation &inv);
int run_analytics(Invocation &inv);
int run_motion(Invocation &inv);
int run_status(Invocation &inv);
int run_provision(Invocation &inv);
int run_check(Invocation &inv);
int run_catalogue(Invocation &inv);
int run_has(Invocation &inv);
int run_monitor(Invocation &inv);
int run_diff(Invocation &inv);
int run_exec(Invocation &inv);
int run_report(Invocation &inv);

// How initialize_library() loads, and what it says when no usable set loads.
struct LoadOptions {
  // Words the message of a failed initialization begins with ("" for none): what the run did
  // before it, such as the records it wrote.
  std::string note;
  int failure_status = kExitFailure;
  bool without_records = false;  // read no status-cache record: every set allowed
};

// Loads the configuration as every client process does on its first query, without ending
// the process. When no usable set loads, the reasons are on stderr already (through the log
// sink, with the library's "init failed!") and a Failure says that initialization failed.
void initialize_library(const Invocation &inv, const LoadOptions &options = {});
// The Failure that initialize_library() throws when no usable set loads.
Failure load_failure(const Invocation &inv, const LoadOptions &options);

}  // namespace ctl
