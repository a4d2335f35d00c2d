// SPDX-License-Identifier: MIT
// Linting le-framework.conf: [Imaging] NumberOfImageSources, which initialization reads in
// indexing mode and with multiple capture modes.
#include <string>

#include "check/check.h"
#include "check/text.h"
#include "account/core_view.h"
#include "account/load_account.h"

namespace ctl {

// Checks the configured number of image sources in stages, each returning early when the next has
// nothing to work on: the file has to load, then the number has to be read, and only then is it
// compared with the library's range and with the capture modes of the sets. The facts come from
// check_resolution_conf, which therefore has to run first.
void check_le_framework(Findings &findings, const ConfigFacts &facts) {
  const char *file = kLeFrameworkFile;
  // When the header was unreadable or neither mode is on, a missing file goes unreported.
  const bool needed = facts.readable && (facts.indexing || facts.multi_capture);
  const char *consequence = "the library counts one image source";
  LoadedKeyFile loaded;
  const LoadResult result = load_key_file(findings, core::config_paths().le_framework_conf, file,
                                          Severity::kWarning, consequence, &loaded);
  if (result == LoadResult::kMissing && needed)
    findings.add(file, 0, Severity::kWarning, "unreadable",
                 std::string("the file is missing: ") + consequence);
  if (result != LoadResult::kLoaded) return;
  // What loading reads of it, worded here with its lines.
  const res::LoadAccount load = res::image_sources_account();
  const int sources = load.configured_sources;
  if (!load.image_sources.read) {
    if (!g_key_file_has_group(loaded.key_file.get(), "Imaging"))
      findings.add(file, 0, Severity::kWarning, "missing-key",
                   std::string("the group [Imaging] is missing: ") + consequence);
    else
      report_unreadable_key(findings, loaded.lines, file, loaded.key_file.get(), "Imaging",
                            "NumberOfImageSources", "an integer", Severity::kWarning,
                            consequence);
    return;
  }
  // A counted number that differs from the configured one means the value was out of range, and
  // that finding rules out the next. The comparison with capture modes needs at least one set that
  // passed the counting rule, since capture_modes is 0 otherwise. With 2 capture modes, 3 sources
  // give "channel 3 gets" and 4 give "channel 3 and above get".
  if (load.counted_sources != sources)
    findings.add(file, loaded.lines.key("Imaging", "NumberOfImageSources"), Severity::kWarning,
                 "sources-range",
                 "NumberOfImageSources " + std::to_string(sources) + " is outside 1.." +
                     std::to_string(core::max_image_sources()) + ": " + consequence);
  else if (facts.multi_capture && !facts.indexing && facts.capture_modes > 0 &&
           sources > facts.capture_modes)
    findings.add(file, loaded.lines.key("Imaging", "NumberOfImageSources"), Severity::kWarning,
                 "sources-beyond-modes",
                 "NumberOfImageSources " + std::to_string(sources) + " is more than the " +
                     std::to_string(facts.capture_modes) + " capture modes of the sets: channel " +
                     std::to_string(facts.capture_modes + 1) +
                     (sources > facts.capture_modes + 1 ? " and above get" : " gets") +
                     " capture mode 0's list");
}

}  // namespace ctl
