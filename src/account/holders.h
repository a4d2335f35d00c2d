// SPDX-License-Identifier: MIT
// The core's RAII holders of GLib objects and its checked allocation, for the programs that
// link the internal archive and reach the core through this folder only (resolutionctl).
#pragma once

#include "common/alloc.h"
#include "common/glib_util.h"
