// SPDX-License-Identifier: MIT
// Indexing mode: one composed set whose capture modes are the image sources, each source's
// list chosen by its maximum sensor size from maxresolution.conf (group "MaxResolution",
// keys "<width>x<height>", values: comma-separated names, the first being the default).
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>

#include "common/config_file.h"
#include "config/state.h"

namespace res {

// The maximum size that indexing mode uses for an image source whose record does not read,
// and the list of a size that maxresolution.conf has no row for and no catalogue size fits.
constexpr int kUnreadMaximumWidth = 1920, kUnreadMaximumHeight = 1080;

// The key of maxresolution.conf's row for a maximum size: "%dx%d" of the width and height as
// the status-cache records hold them (int).
constexpr size_t kMaxKeySize = 32;
void format_max_key(char (&key)[kMaxKeySize], int width, int height);

// Whether maxresolution.conf, loaded into key_file, has a row for the maximum size (the
// lookup that provisioning the size makes); key receives the row's key.
bool has_max_row(ConfigFile &key_file, uint32_t width, uint32_t height, char (&key)[kMaxKeySize]);

// Loads maxresolution.conf into key_file; logs a failure and leaves key_file empty (false).
bool load_maxresolution_conf(ConfigFile &key_file);

// The group of maxresolution.conf's rows.
constexpr const char *kMaxGroup = "MaxResolution";

// The list text of a maximum size that maxresolution.conf does not name: the first catalogue
// size that fits, else kUnreadMaximumWidth x kUnreadMaximumHeight.
void fallback_list_text(uint32_t width, uint32_t height, char (&text)[kMaxKeySize]);

// The composition of the set itself: compose_indexing_set() of config/loading.h.

}  // namespace res
