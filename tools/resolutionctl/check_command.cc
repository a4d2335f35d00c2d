// SPDX-License-Identifier: MIT
// `check`: runs the linter over a configuration tree and prints its findings.
#include <cstdio>
#include <set>
#include <string>

#include "answer.h"
#include "check/check.h"
#include "check/findings_value.h"
#include "check/text.h"
#include "commands.h"
#include "account/core_view.h"
#include "output.h"
#include "video/video_check.h"
#include "video/video_cli.h"

namespace ctl {
namespace {

// The list builder logs only for sets the linter has already reported; its lines would
// repeat the findings.
void drop_library_log(int, const char *) {}

// The codes of --ignore (comma-separated, repeatable); an unknown one is wrong usage.
std::set<std::string> ignored_codes(gchar **texts, const std::string &command) {
  // Being a std::set, the result drops repeated codes and fixes the order in which the JSON output
  // lists them: "B,A" followed by a second option "A" gives A, B. When the option was not given,
  // texts is null and the set stays empty.
  std::set<std::string> ignored;
  for (gchar **text = texts; text && *text; ++text)
    for (const std::string &code : split_list(*text)) {
      // The first unknown code ends the command with a usage error before the linter has run, so a
      // mistyped code is never silently ignored.
      if (!is_finding_code(code))
        throw UsageError("--ignore: '" + code + "' is not a finding code", command);
      ignored.insert(code);
    }
  return ignored;
}

struct Lint {
  std::vector<Finding> findings;  // those kept, in file and line order
  std::vector<Omitted> omitted;   // those only counted
};

// Every file of the tree, in the order initialization reads them, then the capture devices
// against the sets as they load (every set allowed); findings of ignored codes left out.
Lint lint_tree(const std::set<std::string> &ignored, const VideoRequest &video,
               const std::string &command) {
  Findings findings, device_findings;
  const ConfigFacts facts = check_resolution_conf(findings);
  check_le_framework(findings, facts);
  check_maxresolution_conf(findings, facts);
  check_sets_conf(findings, facts);
  // Without a usable set there is nothing to hold a device against: the findings say why.
  if (!video.devices.empty() && core::load(true)) {
    check_sources(video, command);
    check_video(device_findings, video.devices, video.fourcc);
  }
  Lint lint;
  for (const Findings *part : {&findings, &device_findings}) {
    for (const Finding &f : part->sorted())
      if (!ignored.count(f.code)) lint.findings.push_back(f);
    for (const Omitted &o : part->omitted())
      if (!ignored.count(o.code)) lint.omitted.push_back(o);
  }
  return lint;
}

struct Counts {
  size_t errors = 0, warnings = 0, infos = 0;
  void add(Severity severity, size_t n) {
    (severity == Severity::kError ? errors : severity == Severity::kWarning ? warnings : infos) += n;
  }
};

Counts count(const Lint &lint) {
  Counts counts;
  for (const Finding &f : lint.findings) counts.add(f.severity, 1);
  for (const Omitted &o : lint.omitted) counts.add(o.severity, o.count);
  return counts;
}

// "2 errors, 1 warning", with ", 3 informational" when there are such; "no findings".
std::string summary_line(const Lint &lint, const Counts &counts) {
  if (lint.findings.empty()) return "no findings";
  std::string line = count_of(counts.errors, "error", "errors") + ", " +
                     count_of(counts.warnings, "warning", "warnings");
  if (counts.infos > 0) line += ", " + std::to_string(counts.infos) + " informational";
  return line;
}

// Text: the devices asked, each finding, each count of findings not kept, then the counts.
Answer findings_answer(const Invocation &inv, const Lint &lint,
                       const std::set<std::string> &ignored, const Counts &counts, bool strict,
                       const VideoRequest &video) {
  std::vector<Value> codes;
  for (const std::string &code : ignored) codes.push_back(text_value(code.c_str()));
  Answer answer;
  answer.json_only("root", text_value(inv.root.empty() ? "/" : utf8_or_printable(inv.root).c_str()))
      .json_only("errors", integer_value(static_cast<gint64>(counts.errors)))
      .json_only("warnings", integer_value(static_cast<gint64>(counts.warnings)))
      .json_only("infos", integer_value(static_cast<gint64>(counts.infos)))
      .json_only("strict", bool_value(strict))
      .json_only("ignored", list_value(codes))
      .field("devices", "", devices_value(video))
      .field("findings", "", findings_value(lint.findings))
      .field("omitted", "", omitted_value(lint.omitted))
      .text_only("", with_text(null_value(""), {summary_line(lint, counts)}));
  return answer;
}

}  // namespace

int run_check(Invocation &inv) {
  gboolean strict = FALSE, list_codes = FALSE;
  Strv ignore_texts;
  gchar **ignore_slot = nullptr;
  VideoOptions video_options;
  const GOptionEntry entries[] = {
      {"strict", 0, 0, G_OPTION_ARG_NONE, &strict, "Warnings fail the check too (for CI)",
       nullptr},
      {"ignore", 'i', 0, G_OPTION_ARG_STRING_ARRAY, &ignore_slot,
       "Leave out the findings of these codes (comma-separated; may be repeated)", "CODE,..."},
      {"list-codes", 0, 0, G_OPTION_ARG_NONE, &list_codes, "Print every finding code and exit",
       nullptr},
      video_options.video_entry(),
      video_options.pixel_format_entry(),
      {}};
  const std::vector<std::string> rest = inv.parse(
      entries, "[OPTION…]",
      "Checks the configuration tree under --root (default /) for what the library would "
      "silently ignore\nor reject: resolution.conf, le-framework.conf, maxresolution.conf "
      "and sets.conf.",
      "Each finding names the file (relative to the root), the line (0 when it cannot be "
      "located), its\nseverity and its kind. Errors are faults that make initialization "
      "fail or a set be rejected;\nwarnings are what the library ignores or works around.\n"
      "\n"
      "The check assumes that every set is allowed; the entries of sets.conf are checked "
      "against the sets\nof resolution.conf.\n"
      "\n"
      "--ignore CODE leaves out every finding of that code (the code is shown in brackets\n"
      "after each finding); an unknown code is wrong usage.\n"
      "\n"
      "--video SOURCE=DEVICE asks the V4L2 capture device that image source SOURCE uses for its\n"
      "frame sizes (read-only; nothing of it is changed): every entry of a set that serves that\n"
      "source and that the device delivers in no pixel format (or not in --pixel-format) is an\n"
      "error, with the device's nearest sizes.\n"
      "\n"
      "Exit status: 0 without errors (warnings allowed unless --strict), 1 with errors (or\n"
      "warnings with --strict), 2 on wrong usage, 4 when a device cannot be opened, is no\n"
      "capture device or answers with an error.");
  ignore_texts.reset(ignore_slot);
  if (!rest.empty()) throw unexpected_argument(rest[0], inv.command);
  if (list_codes) {
    for (const char *code : kFindingCodes) std::printf("%s\n", code);
    return kExitOk;
  }
  const std::set<std::string> ignored = ignored_codes(ignore_texts.get(), inv.command);
  inv.apply_root();
  const VideoRequest video = probe_devices(video_options, inv.command);
  core::set_log_sink(drop_library_log);

  const Lint lint = lint_tree(ignored, video, inv.command);
  const Counts counts = count(lint);
  findings_answer(inv, lint, ignored, counts, strict, video).print(inv);
  return counts.errors > 0 || (strict && counts.warnings > 0) ? kExitFailure : kExitOk;
}

}  // namespace ctl
