// SPDX-License-Identifier: MIT
// Logging of the library: syslog through the calling process's connection.
#pragma once

#include <syslog.h>

namespace res {

// Receives each formatted message instead of syslog; used by tests and resolutionctl (internal
// archive only).
using LogSink = void (*)(int priority, const char *message);

// Logs printf-style (with glibc's %m); errno is preserved for %m.
void log(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Internal archive only. nullptr restores syslog. Not synchronized: set it before any thread
// uses the library.
void set_log_sink(LogSink sink);
// Internal archive only: the sink set, nullptr for syslog.
LogSink log_sink();

// Logs "memory allocation error" and aborts the process.
[[noreturn]] void out_of_memory();

}  // namespace res
