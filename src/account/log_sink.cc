// SPDX-License-Identifier: MIT
// Logging with a sink, for the programs that link the internal archive: tests capture the
// library's messages, resolutionctl prints them. The shared library has common/log.cc instead.
#include <cstdarg>
#include <cstdio>

#include "common/log.h"

namespace res {
namespace {
LogSink g_sink = nullptr;
}

void log(int priority, const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (g_sink == nullptr) {
    vsyslog(priority, format, args);
  } else {
    char message[1024];
    vsnprintf(message, sizeof message, format, args);
    g_sink(priority, message);
  }
  va_end(args);
}

void set_log_sink(LogSink sink) { g_sink = sink; }
LogSink log_sink() { return g_sink; }

}  // namespace res
