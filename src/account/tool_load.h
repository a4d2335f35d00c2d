// SPDX-License-Identifier: MIT
// Loading without ending the process, for the programs that show or check a configuration
// instead of serving queries (resolutionctl, tests, fuzz targets). Internal archive only: a
// device process loads through init().
#pragma once

#include "account/load_account.h"
#include "config/init.h"

namespace res {

// Loads the configuration as the first query of a process does (set_config_root() says where
// the files are), for programs that show or check a configuration instead of serving
// queries: resolutionctl, fuzz targets. It starts from the state of a process that never
// initialized, so whatever an earlier load left goes first. The load's account stays with
// last_load_account(). True when a usable set loaded: the library is then initialized and
// queries answer from it. False where init() would end the process: the reasons are logged as
// init() logs them, but not "init failed!", and the library stays not initialized. Takes no
// lock: no other thread may be inside the library.
bool load_without_exit(RecordSource records = RecordSource::kStatusCache);

}  // namespace res
