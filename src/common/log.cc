#include "common/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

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

void out_of_memory() {
  log(LOG_ERR, "memory allocation error");
  abort();
}

}  // namespace res
