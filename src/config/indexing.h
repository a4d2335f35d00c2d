// Indexing mode: one composed set whose capture modes are the image sources, each source's
// list chosen by its maximum sensor size from maxresolution.conf (group "MaxResolution",
// keys "<width>x<height>", values: comma-separated names, the first being the default).
#pragma once

#include <glib.h>

#include "config/state.h"

namespace res {

// The maximum size that indexing mode uses for an image source whose record does not read,
// and the list of a size that maxresolution.conf has no row for and no catalogue size fits.
constexpr int kUnreadMaximumWidth = 1920, kUnreadMaximumHeight = 1080;

// Loads maxresolution.conf into key_file; logs a failure and leaves key_file empty (false).
bool load_maxresolution_conf(GKeyFile *key_file);

// Composes the indexing-mode set into slot 0 and makes it every source's fallback set.
void compose_indexing_set(LoadedSets &loaded);

}  // namespace res
