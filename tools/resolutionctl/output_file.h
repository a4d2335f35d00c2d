// SPDX-License-Identifier: MIT
// Files that resolutionctl writes (the report's page), put where a shell's '>' would put
// them.
#pragma once

#include <string>

namespace ctl {

// Writes bytes to `name` as `> name` in a shell would, except that a regular file is never
// left half written:
//  - "-" is stdout;
//  - a FIFO, a device or a terminal (also through a link: "/dev/stdout") is opened and
//    written into, as it is; a FIFO waits for its reader as the shell waits;
//  - a regular file, or a name that is not there yet, is replaced only once the bytes are
//    all written: through a temporary file in the same folder, renamed over it, with the
//    file's mode and, where this user may, its owner and group (a new file gets the mode
//    that the umask leaves of 0666). A name that is a link to a regular file replaces the
//    file it leads to, as '>' writes through the link. A failure (a full file system)
//    leaves the old file as it was and no temporary file behind;
//  - a folder is wrong usage.
// Throws UsageError for a folder, and Failure ("cannot write the page to NAME: ...") for
// anything else that fails; `what` names the option for the usage error ("--output").
void write_output(const std::string &bytes, const std::string &name, const std::string &what,
                  const std::string &command);

}  // namespace ctl
