// SPDX-License-Identifier: MIT
// `report`: the configuration as one HTML page that a browser opens from a file on any
// machine: every set's capture modes drawn to scale, why a set is excluded or was rejected,
// the linter's findings beside what they are about, and what serves each image source now.
#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "output.h"
#include "output_file.h"
#include "report_html.h"
#include "report_model.h"
#include "video/video_cli.h"

namespace ctl {
namespace {

// Runs after the page has gone to its file, so stdout carries this JSON alone.
void print_json(const std::string &output, size_t bytes, const LeftOut &left_out) {
  JsonDocument doc;
  // A file name may hold bytes that are not UTF-8, which JSON text cannot carry.
  doc.member("output", utf8_or_printable(output));
  doc.member("bytes", static_cast<gint64>(bytes));
  JsonBuilder *b = doc.builder();
  // The nested object is opened on the builder itself; the members added through `doc` land inside
  // it until json_builder_end_object().
  json_builder_set_member_name(b, "left_out");
  json_builder_begin_object(b);
  doc.member("capture_modes", left_out.capture_modes);
  doc.member("findings", left_out.findings);
  doc.member("channels", left_out.channels);
  doc.member("names", left_out.names);
  json_builder_end_object(b);
  doc.print();
}

}  // namespace

int run_report(Invocation &inv) {
  OptionString output_slot;
  VideoOptions video_options;
  // The entries hold pointers into output_slot and video_options, so both must outlive the
  // parsing.
  const GOptionEntry entries[] = {
      {"output", 'o', 0, G_OPTION_ARG_FILENAME, output_slot.slot(),
       "Write the page to FILE ('-', the default: stdout), as a shell's '>' would", "FILE"},
      video_options.video_entry(),
      video_options.pixel_format_entry(),
      {}};
  const std::vector<std::string> rest = inv.parse(
      entries, "[OPTION…]",
      "Writes the configuration as one self-contained HTML page: every resolution set and "
      "capture mode\ndrawn to scale, the sets that are excluded or were rejected and why, the "
      "check's findings\nbeside what they are about, and what serves each image source now.",
      "The page needs no script and fetches nothing. It stays below 2 MB and says what it "
      "leaves out.\n"
      "\n"
      "With --video SOURCE=DEVICE (as for check) the entries that the capture device of that "
      "image\nsource does not deliver are marked, with check's findings about them.\n"
      "\n"
      "With --json (which needs --output FILE) the answer is {\"output\", \"bytes\", "
      "\"left_out\"}.");
  if (!rest.empty()) throw UsageError("unexpected argument '" + rest[0] + "'", inv.command);
  const std::string output = output_slot ? output_slot.get() : "-";
  if (output.empty()) throw UsageError("--output: empty file name", inv.command);
  // Page and JSON would otherwise both go to stdout. The test comes before the devices are probed
  // and the library is initialized, so a usage error costs no such work.
  if (inv.json && output == "-")
    throw UsageError("--json needs --output FILE: the page is not JSON", inv.command);
  inv.apply_root();
  write_utf8_document();
  const VideoRequest video = probe_devices(video_options, inv.command);
  initialize_library(inv);
  check_sources(video, inv.command);

  const ReportModel model = gather_report(inv.root, video);
  LeftOut left_out;
  // The whole page is built in memory before write_output() is called, so an exception while
  // gathering or rendering leaves an existing FILE as it was. render_report() also resets and
  // fills left_out, which print_json() needs afterwards.
  const std::string page = render_report(model, &left_out);
  write_output(page, output, "--output", inv.command);
  if (inv.json) print_json(output, page.size(), left_out);
  // Findings of the check do not change the exit status: a page that reports errors still counts
  // as success.
  return kExitOk;
}

}  // namespace ctl
