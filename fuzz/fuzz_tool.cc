// SPDX-License-Identifier: MIT
// resolutionctl's linter (`check`) and report writer (`report`) on a fuzzed configuration
// tree with status-cache records.
//
// Input: up to six sections, separated by lines that read "--8<--" (the bytes
// "\n--8<--\n"); a section not given leaves its file missing:
//   1. resolution.conf   2. le-framework.conf   3. maxresolution.conf   4. sets.conf
//   5. the bootblock file's line (the hardware identity, "HWID=...")
//   6. records, one per line: "allowed=<bytes>" (RESOLUTIONSET as a string),
//      "source<N>=<active>,<width>,<height>" (RESOLUTIONS_IS<N>, N 0..7, decimal integers)
//
// Checked: every finding has a listed code, a file of the tree and a message that is valid
// UTF-8, and the findings' JSON parses back to the same texts; when the library loads the tree, the report page is valid UTF-8, below its bound,
// and made of the renderer's own markup only: its own elements, no script, no event
// handler, no link or address that a browser would fetch or follow.
#include <glib.h>
#include <statuscache.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "commands.h"
#include "account/core_view.h"
#include "fuzz_support.h"
#include "output.h"
#include "report_html.h"
#include "report_model.h"

namespace {

constexpr const char *kFiles[] = {
    "usr/share/resolutions/resolution.conf", "etc/sysconfig/le-framework.conf",
    "usr/share/resolutions/maxresolution.conf", "usr/share/resolutions/sets.conf"};
// Every element the renderer writes.
const std::set<std::string> kElements = {
    "a", "body", "circle", "code", "div", "figcaption", "figure", "h1", "h2", "head", "html",
    "li", "line", "meta", "nav", "p", "rect", "section", "span", "style", "svg", "table",
    "td", "text", "th", "title", "tr", "ul"};
// Every attribute the renderer writes, besides its data-* ones.
// "href" is checked apart: it may only name a place on the page.
const std::set<std::string> kAttributes = {
    "aria-label", "charset", "class", "cx", "cy", "height", "href", "id", "lang", "r", "role",
    "text-anchor", "width", "x", "x1", "x2", "xmlns", "y", "y1", "y2"};

void write_param(const std::string &group, const char *name, void *data, size_t size,
                 int type) {
  scache_param param = {name, size, data, type};
  scache_param *list[] = {&param, nullptr};
  sc_create_group(group.c_str(), 100, 0);
  sc_set_group(group.c_str(), list, 2);
}

void store_records(std::string_view text) {
  for (const std::string &name : fuzzsupport::list_folder("statuscache"))
    std::remove(fuzzsupport::path("statuscache/" + name).c_str());
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string line(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.rfind("allowed=", 0) == 0) {
      std::string value = line.substr(8);
      write_param("RESOLUTIONS_ALLOWED_SETS", "RESOLUTIONSET", &value[0], value.size() + 1, 3);
      continue;
    }
    if (line.rfind("source", 0) != 0 || line.size() < 8 || line[7] != '=') continue;
    const std::string group = "RESOLUTIONS_IS" + std::string(1, static_cast<char>('0' + (line[6] & 7)));
    const char *at = line.c_str() + 8;
    for (const char *name : {"ACTIVE_SET", "MAX_WIDTH", "MAX_HEIGHT"}) {
      char *next = nullptr;
      int32_t value = static_cast<int32_t>(std::strtoll(at, &next, 10));
      write_param(group, name, &value, sizeof value, 1);
      at = *next == ',' ? next + 1 : next;
    }
  }
}

bool valid_utf8(const std::string &text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
}

// The attributes of one tag from `at` (just past its name) to its '>': each name must be
// one the renderer writes; a quoted value runs to its closing quote (escaped text holds none).
size_t check_attributes(const std::string &page, size_t at) {
  for (;;) {
    while (at < page.size() && (page[at] == ' ' || page[at] == '/')) ++at;
    FUZZ_CHECK(at < page.size());
    if (page[at] == '>') return at;
    const size_t name = at;
    while (at < page.size() && (g_ascii_isalnum(page[at]) || page[at] == '-')) ++at;
    const std::string attribute = page.substr(name, at - name);
    FUZZ_CHECK(kAttributes.count(attribute) == 1 || attribute.rfind("data-", 0) == 0);
    if (attribute == "href") FUZZ_CHECK(page.compare(at, 3, "=\"#") == 0);
    if (at < page.size() && page[at] == '=') {
      FUZZ_CHECK(page.compare(at + 1, 1, "\"") == 0);
      at = page.find('"', at + 2);
      FUZZ_CHECK(at != std::string::npos);
      ++at;
    }
  }
}

// Every tag of the page names an element and attributes of the renderer's (no script, no
// event handler, no link but to a place on the page, no source), and its style sheet
// fetches nothing.
void check_page(const std::string &page) {
  FUZZ_CHECK(page.size() < ctl::kReportPageBytes);
  FUZZ_CHECK(valid_utf8(page));
  for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    size_t from = at + 1;
    if (page.compare(from, 8, "!DOCTYPE") == 0) continue;
    if (page[from] == '/') ++from;
    size_t to = from;
    while (to < page.size() && g_ascii_isalnum(page[to])) ++to;
    FUZZ_CHECK(kElements.count(page.substr(from, to - from)) == 1);
    at = check_attributes(page, to);
  }
  const size_t style = page.find("<style>");
  const std::string sheet = style == std::string::npos ? "" : page.substr(style, page.find("</style>", style) - style);
  for (const char *never : {"url(", "@import", "expression("})
    FUZZ_CHECK(sheet.find(never) == std::string::npos);
}

// The findings as `check --json` writes their messages (ctl::utf8_or_printable) make a JSON
// document that parses back to the same texts.
void check_json(const std::vector<ctl::Finding> &findings) {
  ctl::JsonBuilderPtr builder(json_builder_new());
  json_builder_begin_array(builder.get());
  for (const ctl::Finding &f : findings)
    json_builder_add_string_value(builder.get(), ctl::utf8_or_printable(f.message).c_str());
  json_builder_end_array(builder.get());
  ctl::JsonNodePtr root(json_builder_get_root(builder.get()));
  ctl::JsonGeneratorPtr generator(json_generator_new());
  json_generator_set_root(generator.get(), root.get());
  res::GChars text(json_generator_to_data(generator.get(), nullptr));
  const std::unique_ptr<JsonParser, ctl::ObjectUnref<JsonParser>> parser(json_parser_new());
  FUZZ_CHECK(json_parser_load_from_data(parser.get(), text.get(), -1, nullptr));
  JsonArray *array = json_node_get_array(json_parser_get_root(parser.get()));
  FUZZ_CHECK(json_array_get_length(array) == findings.size());
  for (guint i = 0; i < json_array_get_length(array); ++i)
    FUZZ_CHECK(ctl::utf8_or_printable(findings[i].message) ==
               json_array_get_string_element(array, i));
}

void check_findings(const ctl::Findings &findings) {
  check_json(findings.sorted());
  for (const ctl::Finding &f : findings.sorted()) {
    FUZZ_CHECK(ctl::is_finding_code(f.code));
    bool known_file = false;
    for (const char *file : kFiles) known_file = known_file || f.file == file;
    FUZZ_CHECK(known_file);
    FUZZ_CHECK(f.line >= 0);
    FUZZ_CHECK(!f.message.empty() && valid_utf8(f.message));
  }
}

}  // namespace

// The subcommands' loader, which ends the process on an unusable tree, lives with the tool's
// main and is not linked here: this target loads the tree itself (core::load) and never
// reaches the option handling that calls it.
void ctl::initialize_library(const Invocation &, const LoadOptions &) { std::abort(); }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::setup_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<std::string_view> parts =
      fuzzsupport::sections(std::string_view(reinterpret_cast<const char *>(data), size), 6);
  for (size_t i = 0; i < 4; ++i) {
    if (i < parts.size())
      fuzzsupport::write_file(kFiles[i], parts[i]);
    else
      fuzzsupport::remove_file(kFiles[i]);
  }
  fuzzsupport::write_file("bootblock.conf", parts.size() > 4 ? parts[4] : "");
  store_records(parts.size() > 5 ? parts[5] : "");

  ctl::Findings findings;
  const ctl::ConfigFacts facts = ctl::check_resolution_conf(findings);
  ctl::check_le_framework(findings, facts);
  ctl::check_maxresolution_conf(findings, facts);
  ctl::check_sets_conf(findings, facts);
  check_findings(findings);

  if (ctl::core::load(false)) {
    const ctl::ReportModel model = ctl::gather_report(fuzzsupport::root());
    ctl::LeftOut left_out;
    check_page(ctl::render_report(model, &left_out));
  }
  return 0;
}
