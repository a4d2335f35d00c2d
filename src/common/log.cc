// SPDX-License-Identifier: MIT
// The shared library's logging: syslog only. Programs that link the internal archive get
// account/log_sink.cc instead, which can send the messages elsewhere.
#include <cstdarg>

#include "common/log.h"

namespace res {

void log(int priority, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsyslog(priority, format, args);
  va_end(args);
}

}  // namespace res
