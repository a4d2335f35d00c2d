// SPDX-License-Identifier: MIT
// The manual pages and the bash completion against the tool itself: every subcommand, every
// member of every JSON answer and every finding code of the linter is documented, the pages
// format without warnings, and the completion offers what the tool takes.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "fixtures/emulation.h"
#include "tool_util.h"

namespace tooltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A file that cannot be read records a failure without ending the test and yields "", so the
// caller goes on and its own searches fail as well. The length comes from GLib, so the text is
// copied by count and not up to the first NUL.
std::string read_text(const std::string &path) {
  gchar *text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  std::string result(text, length);
  g_free(text);
  return result;
}

// The page's text with the roff escapes of '-' undone.
std::string page(const char *name) {
  std::string text = read_text(std::string(DOC_DIR) + "/" + name);
  // Each pass drops only the backslash, so "\-\-set" becomes "--set" after two passes. Other
  // escapes, such as the font changes \fB and \fR, stay in the text, and the tests below search
  // for them.
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// A line counts only when a line feed ends it: "a\n\nb\n" gives "a", "" and "b", while "a\nb"
// gives just "a".
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(Manual, PagesFormatWithoutWarnings) {
  if (!have_program("groff")) GTEST_SKIP() << "groff is not installed";
  for (const char *name : {"resolutionctl.1", "resolution.conf.5", "libresolution.3"}) {
    const std::string path = std::string(DOC_DIR) + "/" + name;
    // -ww turns on groff's warnings and -z suppresses the formatted page, which leaves standard
    // error as the output of interest. The array ends with a null pointer, as g_spawn_sync
    // requires.
    const char *argv[] = {"groff", "-man", "-ww", "-z", path.c_str(), nullptr};
    gchar *err = nullptr;
    gint status = 0;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar **>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                             nullptr, nullptr, nullptr, &err, &status, nullptr));
    // A warning need not change groff's exit status, so an empty standard error is required
    // besides status 0.
    EXPECT_STREQ(err, "") << name;
    EXPECT_EQ(status, 0) << name;
    g_free(err);
  }
}

// The names come from the tool's own help, so a new subcommand fails here until the manual names
// it, with no list to keep in this test.
TEST_F(ToolTest, ManualNamesEverySubcommand) {
  const Outcome help = run({"--help"});
  const std::string manual = page("resolutionctl.1");
  std::vector<std::string> names;
  bool in_list = false;
  for (const std::string &line : lines_of(help.out)) {
    if (line == "Subcommands:") {
      in_list = true;
      continue;
    }
    // The list is the run of lines indented by two spaces under the heading; the first line
    // without that indent ends it.
    if (in_list && line.rfind("  ", 0) != 0) break;
    // The name runs from column 2 to the next space: in "  max   text" the space is at 5, so three
    // characters are taken. With no space after the name, the count is huge and substr stops at
    // the end of the line.
    if (in_list) names.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  // Guards the loop below: if the heading or the indent of the help changed, names would be empty
  // and the test would pass without checking anything.
  ASSERT_GE(names.size(), 15u) << help.out;
  for (const std::string &name : names)
    EXPECT_TRUE(manual.find("\\fB" + name) != std::string::npos ||
                manual.find(".B " + name + "\n") != std::string::npos)
        << name;
}

// --set and --set-name are offered where the library answers per set; resolutionctl(1)'s
// synopsis of each query and the README's table of subcommands say exactly where.
TEST_F(ToolTest, ManualAndReadmeOfferSetOptionsWhereTheToolTakesThem) {
  // The manual goes through page(), so its options can be searched with plain hyphens. The README
  // has no roff escapes and is read as it is.
  const std::vector<std::string> manual = lines_of(page("resolutionctl.1"));
  const std::vector<std::string> readme = lines_of(read_text(std::string(DOC_DIR) + "/../README.md"));
  // The first line that begins with `start` and holds `inside`.
  const auto line_of = [](const std::vector<std::string> &lines, const std::string &start,
                          const std::string &inside) {
    for (const std::string &line : lines)
      if (line.rfind(start, 0) == 0 && line.find(inside) != std::string::npos) return line;
    return std::string();
  };
  for (const char *name : {"list", "max", "min", "default", "aspect", "string", "analytics",
                           "motion"}) {
    SCOPED_TRACE(name);
    const Outcome help = run({name, "--help"});
    ASSERT_EQ(help.status, 0);
    // The "=" keeps the two searches apart: "--set=N" does not occur in "--set-name=NAME".
    const bool set = help.out.find("--set=N") != std::string::npos;
    const bool set_name = help.out.find("--set-name=NAME") != std::string::npos;
    // The empty third argument is found in every line, so here the start of the line alone
    // decides.
    const std::string synopsis = line_of(manual, std::string("\\fB") + name + "\\fR", "");
    std::string row = line_of(readme, "| `", std::string("`") + name);
    row = row.substr(0, row.find(" | ", 1));  // the first cell: the subcommands
    ASSERT_FALSE(row.empty()) << "no row of the README's table names " << name;
    // The font change that ends the option belongs to the search, since a bare "--set" would also
    // be found in "--set-name". Both directions are checked: an option the tool lacks must be
    // absent from the synopsis too.
    EXPECT_EQ(synopsis.find("--set\\fR") != std::string::npos, set) << synopsis;
    EXPECT_EQ(synopsis.find("--set-name") != std::string::npos, set_name) << synopsis;
    // A row may name several subcommands: the options that follow this one's name, up to
    // the next.
    const size_t at = row.find(std::string("`") + name);
    // In "| `a --set N`, `b`" the part for a is "`a --set N`" and the part for b is "`b`", so b is
    // not credited with the option of a. For the last name of the cell no ", `" follows and substr
    // takes the rest.
    const std::string own = row.substr(at, row.find(", `", at) - at);
    EXPECT_EQ(own.find("--set N") != std::string::npos, set) << row;
    EXPECT_EQ(own.find("--set-name") != std::string::npos, set_name) << row;
  }
}

TEST_F(ToolTest, EveryFindingCodeIsDescribed) {
  const Outcome codes = run({"check", "--list-codes"});
  ASSERT_EQ(codes.status, 0);
  // page() matters here: a code with a hyphen, such as duplicate-key, may stand in the source of
  // the page as "duplicate\-key" and would not be found otherwise.
  const std::string manual = page("resolution.conf.5");
  // Without a lower bound, an empty list of codes would let the loop pass with nothing compared.
  ASSERT_GT(lines_of(codes.out).size(), 30u);
  for (const std::string &code : lines_of(codes.out))
    EXPECT_NE(manual.find(code), std::string::npos) << code << " is not described";
}

// The lines of the ".SS Example" block (.nf ... .fi) in the page's section headed `heading`,
// with a line feed after each; "" when the section has none.
std::string example_of(const std::string &manual, const std::string &heading) {
  // The line feeds on both sides make the heading match as a whole line, not as the start of a
  // longer one.
  const size_t section = manual.find("\n" + heading + "\n");
  if (section == std::string::npos) return "";
  // The search starts one past the line feed before the heading; from section itself it would find
  // this very heading. For the last section the result is npos, which no example position exceeds,
  // so the check below still holds.
  const size_t next_section = manual.find("\n.SH ", section + 1);
  const size_t example = manual.find("\n.SS Example\n.nf\n", section);
  if (example == std::string::npos || example > next_section) return "";
  // The 4 skips ".nf\n", so start is the first character of the example.
  const size_t start = manual.find(".nf\n", example) + 4;
  const size_t end = manual.find("\n.fi\n", start);
  // end is the line feed before ".fi"; the + 1 keeps it, so the last line of the example is ended
  // like the others.
  return manual.substr(start, end - start + 1);
}

// The page's examples of the configuration files, together one device, pass the strict
// check: every file the page shows an example of is that example, the rest is the example
// device's.
TEST_F(ToolTest, ConfigurationExamplesPassTheStrictCheck) {
  const std::string manual = page("resolution.conf.5");
  // The whole example device is copied first, then single files are overwritten. In the other
  // order the copy would replace the examples of the page.
  copy_tree(data_dir());
  struct Example {
    const char *heading;
    const char *file;
  };
  int shown = 0;
  for (const Example &e : {Example{".SH RESOLUTION.CONF", kRC}, Example{".SH SETS.CONF", kSC},
                           Example{".SH MAXRESOLUTION.CONF", kMR},
                           Example{".SH LE-FRAMEWORK.CONF", kLF}}) {
    const std::string example = example_of(manual, e.heading);
    // A section without an example leaves the copied file of the example device in place.
    if (example.empty()) continue;
    // page() undoes only the escaped hyphen. Any other backslash would go into the configuration
    // file literally and the check would judge text that a reader of the page does not see.
    EXPECT_EQ(example.find('\\'), std::string::npos) << e.heading << ": an escape to undo";
    write(e.file, example);
    ++shown;
  }
  // Demands at least the example of the main file; otherwise the check could run on the example
  // device alone and say nothing about the page.
  ASSERT_FALSE(example_of(manual, ".SH RESOLUTION.CONF").empty());
  const Outcome r = run_in_tree({"check", "--strict"});
  EXPECT_EQ(r.status, 0) << shown << " examples\n" << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("no findings"));
}

// The schema line of the JSON OUTPUT section that follows the tag (".B list",
// ".I Entry"), up to the next tag.
std::string schema_of(const std::string &manual, const std::string &tag) {
  const size_t section = manual.find(".SH JSON OUTPUT");
  // The search starts at the section, since the same tag line may stand earlier in the page. When
  // the section is missing, section is npos, nothing is found from there, and the result is "".
  const size_t at = manual.find("\n" + tag + "\n", section);
  if (section == std::string::npos || at == std::string::npos) return "";
  const size_t end = manual.find("\n.TP", at + 1);
  return manual.substr(at, end - at);
}

// The names are copied into strings because the list only borrows them from the object;
// g_list_free therefore frees the list and not the names.
std::vector<std::string> members(JsonObject *o) {
  std::vector<std::string> names;
  GList *list = json_object_get_members(o);
  for (GList *l = list; l; l = l->next) names.push_back(static_cast<const char *>(l->data));
  g_list_free(list);
  return names;
}

// Checks JSON answers against the JSON OUTPUT section of the manual. SetUp prepares one
// provisioned copy of the example device, and each call of expect_documented runs one command on
// it.
class JsonSchema : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    copy_tree(data_dir());
    manual_ = page("resolutionctl.1");
    // Provisioning needs the copied tree, so it comes last. A fatal failure in SetUp keeps the
    // test body from running.
    ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "1,2"}).status, 0);
  }
  // Every member of the answer is named in its schema line.
  void expect_documented(const std::string &tag, const std::vector<std::string> &args) {
    // The exit status is not looked at, so the same check serves the "errors" answer. The
    // assertions below leave only this function on failure; the caller goes on with its next
    // command.
    const Outcome r = run_in_tree(args);
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    ASSERT_NE(o, nullptr) << tag;
    const std::string schema = schema_of(manual_, tag);
    ASSERT_FALSE(schema.empty()) << tag;
    // The quotes around the name are part of the search, so "set" is not satisfied by "set_name".
    for (const std::string &name : members(o))
      EXPECT_THAT(schema, HasSubstr("\"" + name + "\"")) << tag;
    // The nested objects served and entry are shared by several answers and have schema entries of
    // their own, so their members are looked up there and not under the tag of the command.
    if (json_object_has_member(o, "served")) {
      const std::string served = schema_of(manual_, ".I Served");
      for (const std::string &name : members(member_object(o, "served")))
        EXPECT_THAT(served, HasSubstr("\"" + name + "\"")) << tag;
    }
    // entry can be null in an answer, and then it has no members to compare.
    if (json_object_has_member(o, "entry") && !member_is_null(o, "entry")) {
      const std::string entry = schema_of(manual_, ".I Entry");
      for (const std::string &name : members(member_object(o, "entry")))
        EXPECT_THAT(entry, HasSubstr("\"" + name + "\"")) << tag;
    }
  }
  std::string manual_;
};

// The commands share one tree and the provision commands write to it, so the queries come first
// and see the state that SetUp left. The report writes its page to a file, which leaves standard
// output to the JSON.
TEST_F(JsonSchema, EveryMemberOfEveryAnswerIsDocumented) {
  expect_documented(".B list", {"-q", "--json", "list"});
  expect_documented(".B max", {"-q", "--json", "max"});
  expect_documented(".B min", {"-q", "--json", "min"});
  expect_documented(".B default", {"-q", "--json", "default"});
  expect_documented(".B aspect", {"-q", "--json", "aspect"});
  expect_documented(".B string", {"-q", "--json", "string"});
  expect_documented(".B analytics", {"-q", "--json", "analytics", "-p", "1000"});
  expect_documented(".B motion", {"-q", "--json", "motion"});
  expect_documented(".B has", {"-q", "--json", "has", "1920x1080"});
  expect_documented(".B status", {"-q", "--json", "status"});
  expect_documented(".B provision sets", {"-q", "--json", "provision", "sets", "1,2"});
  expect_documented(".B provision max", {"-q", "--json", "provision", "max", "100x100"});
  expect_documented(".B provision allowed", {"-q", "--json", "provision", "allowed"});
  expect_documented(".B check", {"-q", "--json", "check"});
  expect_documented(".B catalogue", {"-q", "--json", "catalogue"});
  expect_documented(".B report", {"-q", "--json", "report", "--output", tree() + "/page.html"});
  expect_documented("errors", {"-q", "--json", "list", "--channel", "0"});
}

// Both arguments are the same folder: only the names of the top-level members are compared here,
// and no difference is needed for that.
TEST_F(ToolTest, DiffAnswerIsDocumented) {
  const std::string manual = page("resolutionctl.1");
  const Outcome r = run({"-q", "--json", "diff", data_dir(), data_dir()});
  JsonNodePtr doc = parse_json(r.out);
  for (const std::string &name : members(object(doc.get())))
    EXPECT_THAT(schema_of(manual, ".B diff"), HasSubstr("\"" + name + "\""));
}

// ---- bash completion -----------------------------------------------------------------------

std::string complete(const std::string &line) {
  // The tool's folder goes to the front of PATH, so that the completion, when it calls
  // resolutionctl by name, gets the tool under test and not an installed one.
  const std::string tool_dir = std::string(RESOLUTIONCTL_PATH).substr(0, std::string(RESOLUTIONCTL_PATH).rfind('/'));
  // Under an emulator the completion's own calls of the tool go through it.
  std::string emulated;
  for (const std::string &word : emulation::emulator_command()) emulated += "'" + word + "' ";
  // Bash looks up functions before it searches PATH, so the wrapper takes the place of the tool
  // for the calls that the completion makes.
  const std::string wrapper =
      emulated.empty() ? "" : "resolutionctl() { " + emulated + "'" RESOLUTIONCTL_PATH "' \"$@\"; }; ";
  // Sets up by hand what bash gives a completion function: the words, and the index of the one
  // under the cursor, here the last. "resolutionctl ca" has 2 words, so the index is 1. The line
  // is pasted in unquoted, so its own quotes group words, and "--log-level=e" stays one word. The
  // offers are printed joined by spaces.
  const std::string script = wrapper + "PATH='" + tool_dir + "':$PATH; source '" COMPLETION_PATH "'; "
                             "COMP_WORDS=(" + line + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                             "_resolutionctl; echo \"${COMPREPLY[*]}\"";
  const char *argv[] = {"bash", "-c", script.c_str(), nullptr};
  gchar *out = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<gchar **>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, &out, nullptr, &status, nullptr))
    return "";
  std::string result = out ? out : "";
  g_free(out);
  return result;
}

TEST(Completion, OffersSubcommandsOptionsAndFindingCodes) {
  if (!have_program("bash")) GTEST_SKIP() << "bash is not installed";
  // offered may span several words: "emerg err" also fixes their order. An empty offered matches
  // any answer, so the first exec case tests not_offered alone. not_offered stays null where
  // nothing has to be absent.
  struct Case {
    std::string line;
    const char *offered;
    const char *not_offered = nullptr;
  };
  // Names of sets depend on the configuration, so the cases that complete them point the tool at
  // the example device.
  const std::string root = "--root '" + data_dir() + "' ";
  for (const Case &c : {Case{"resolutionctl ca", "catalogue"},
                        Case{"resolutionctl --json mo", "monitor"},
                        Case{"resolutionctl check --st", "--strict"},
                        Case{"resolutionctl report --ou", "--output"},
                        Case{"resolutionctl check --ignore dupl", "duplicate-key"},
                        Case{"resolutionctl provision s", "sets"},
                        Case{"resolutionctl has X --all", "--all-codecs"},
                        Case{"resolutionctl --log-level w", "warning"},
                        Case{"resolutionctl --log-level=e", "emerg err"},
                        Case{"resolutionctl help sta", "status"},
                        // An option already given is not offered again.
                        Case{"resolutionctl check --strict --", "--ignore", "--strict"},
                        // Programs only after "--".
                        Case{"resolutionctl exec ba", "", "bash"},
                        Case{"resolutionctl exec --root /x -- ba", "bash"},
                        Case{"resolutionctl " + root + "max --set-name Pan", "Panorama"},
                        Case{"resolutionctl " + root + "provision sets 1,Cor", "1,Corridor"}}) {
    const std::string offered = complete(c.line);
    EXPECT_THAT(offered, HasSubstr(c.offered)) << c.line;
    if (c.not_offered) {
      // The spaces on both sides make this a whole-word comparison that also works for the first
      // and the last offer.
      EXPECT_THAT(" " + offered + " ", Not(HasSubstr(" " + std::string(c.not_offered) + " ")))
          << c.line;
    }
  }
}

}  // namespace
}  // namespace tooltest
