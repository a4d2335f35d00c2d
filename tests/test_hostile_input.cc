// SPDX-License-Identifier: MIT
// Hostile input at every door of the library: broken and oversized configuration files,
// odd hardware identities, status-cache values out of range, and channels, set numbers,
// sizes and names out of range at every exported function that takes them. Each row of the
// table names its input and the outcome it must end in: the documented message and
// fallback, or "init failed!" and exit status 1. The sanitizer build runs the same rows for
// out-of-bounds access, undefined arithmetic and leaks.
#include <glib.h>
#include <resolution.h>
#include <statuscache.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/emulation.h"
#include "fixtures/library_fixture.h"

namespace {

using restest::describe;
using restest::LibraryTest;
using restest::names;
using restest::set_mode_conf;
using restest::SetGroup;

constexpr size_t kMiB = size_t{1} << 20;

// The device most rows start from: two image sources with two capture modes each, sets
// Alpha and Beta; source 0 runs Alpha, source 1 runs Beta.
const SetGroup kAlpha = {"Alpha", "1280x720;640x480", "1920x1080,1280x720;800x600,640x480",
                         "960x540;320x240"};
const SetGroup kBeta = {"Beta", "640x360;320x240", "1280x720,640x360;640x480,320x240", ";"};
// Their lists, per capture mode, as the catalogue orders them (with hidden alias entries).
constexpr const char *kAlpha0 = "1920x1080,1280x720,960x540";
constexpr const char *kAlpha1 = "800x600,SVGA,640x480,VGA,320x240";
constexpr const char *kBeta0 = "1280x720,640x360";
constexpr const char *kBeta1 = "640x480,VGA,320x240";

// Ends with a line feed and announces one set, so a [ResolutionSet1] group can be appended
// directly. Text put in front of it lands before the first group header.
const std::string kHeader =
    "[ResolutionSet]\nIndexingMode=None\nNumberOfResolutionSets=1\n"
    "MultiCaptureModesSupported=false\n";

// Rows are plain functions outside the class that receive a HostileInput reference. The
// using-declarations make the inherited helpers public for them; a helper missing from that list
// cannot be called from a row if the base class keeps it protected.
class HostileInput : public LibraryTest {
 public:
  void SetUp() override {
    // The style has to be set before a row reaches EXPECT_EXIT, because GoogleTest reads the flag
    // when the death test starts. A style that runs the test binary again repeats SetUp and the
    // row's preparation in the child.
    GTEST_FLAG_SET(death_test_style, emulation::isolated_death_test_style());
    LibraryTest::SetUp();
  }

  using LibraryTest::log_count;
  using LibraryTest::log_text;
  using LibraryTest::logged;
  using LibraryTest::read_source_record;
  using LibraryTest::set_active_set;
  using LibraryTest::set_allowed_sets;
  using LibraryTest::set_source_record;
  using LibraryTest::write_bootblock;
  using LibraryTest::write_image_sources;
  using LibraryTest::write_le_framework;
  using LibraryTest::write_maxresolution_conf;
  using LibraryTest::write_resolution_conf;
  using LibraryTest::write_sets_conf;

  // Channel 1 ends up as capture mode 0 of source 0 (Alpha) and channel 2 as capture mode 1 of
  // source 1 (Beta), so the two channels differ in both set and mode. The empty allowed list
  // restricts nothing. Rows that damage one piece call this first and then overwrite that piece.
  void device() const {
    write_resolution_conf(set_mode_conf(2, true, {kAlpha, kBeta}));
    write_image_sources(2);
    set_allowed_sets("");
    set_active_set(0, 0);
    set_active_set(1, 1);
  }

  // The device with one single-mode set whose group is the given text.
  void one_set(const std::string &group_body) const {
    // The body is appended byte for byte, so a row can pass embedded NUL bytes, bytes that are not
    // UTF-8, or a last line without its line feed. Index 0 in the status cache selects this one
    // set.
    write_resolution_conf(kHeader + "[ResolutionSet1]\n" + group_body);
    set_allowed_sets("");
    set_active_set(0, 0);
  }

  // The device whose sets.conf and hardware identity are given, provisioned from them.
  void provisioned(const std::string &sets_conf, const std::string &hwid) const {
    // device() stores an empty allowed list first; the provisioning call at the end replaces it
    // with what sets.conf yields. Both files must be in place before that call. Its log lines are
    // left for the row to check.
    device();
    write_sets_conf(sets_conf);
    write_bootblock("HWID=" + hwid + "\n");
    libs_resolution_fill_allowed_resolution_sets_cache();
  }

  // Log lines as "<priority> text" since the last call, then forgets them.
  std::vector<std::string> take_log() const {
    std::vector<std::string> lines;
    for (const restest::LogLine &line : restest::log_lines())
      lines.push_back("<" + std::to_string(line.priority) + "> " + line.text);
    restest::clear_log();
    return lines;
  }

  // Used for messages that end in a parser's own error text, which the tests do not pin down. A
  // line shorter than the prefix simply does not match, and the priority must agree as well.
  int lines_starting(int priority, const std::string &prefix) const {
    int n = 0;
    for (const restest::LogLine &line : restest::log_lines())
      n += line.priority == priority && line.text.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
};

using Lines = std::vector<std::string>;
// The number is the syslog priority: 4 is LOG_WARNING and 3, in the function below, is LOG_ERR.
// The format must stay the same as the one take_log() builds, or no expected line would match.
std::string warning(const std::string &text) { return "<4> " + text; }
std::string error(const std::string &text) { return "<3> " + text; }

// Exactly one of exit_pattern and check is set in a row. The functions are bare pointers, so
// lambdas used here cannot capture; a value that varies between rows has to come in as a template
// argument. The input and outcome texts appear in failure traces and are not compared with
// anything.
struct Row {
  const char *label;    // test name
  const char *input;    // what the row feeds the library
  const char *outcome;  // what it must end in
  void (*prepare)(HostileInput &);
  // Non-null: initialization must end the process with status 1, stderr matching this.
  const char *exit_pattern;
  void (*check)(HostileInput &);  // otherwise: the calls and their expected answers
  friend std::ostream &operator<<(std::ostream &os, const Row &r) { return os << r.label; }
};

class Hostile : public HostileInput, public ::testing::WithParamInterface<Row> {};

TEST_P(Hostile, EndsInTheDocumentedOutcome) {
  const Row &row = GetParam();
  SCOPED_TRACE(std::string(row.input) + "  ->  " + row.outcome);
  // Preparation runs in the test process, so anything it provisions or logs there happens before
  // the child of a death test starts.
  row.prepare(*this);
  if (row.exit_pattern != nullptr) {
    // The process is expected to end, so the call runs in a child and its standard error is
    // matched against the pattern. The test process itself stays uninitialized in such a row.
    EXPECT_EXIT(libs_resolution_init(), ::testing::ExitedWithCode(1), row.exit_pattern);
  } else {
    row.check(*this);
  }
}

// Input builders -------------------------------------------------------------------------

std::string repeat(const std::string &piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Every byte value once, in a scrambled but fixed order, starting with one that can begin
// neither a group, a comment nor an empty line.
std::string binary_bytes(size_t length) {
  std::string out;
  // A xorshift generator with a fixed seed, so every run feeds the same bytes and a failure can be
  // repeated. The seed must not be zero, since a zero state would stay zero forever. The low byte
  // of each state is kept.
  uint32_t x = 2463534242u;
  // This byte is written before the length is looked at, so the result has exactly `length` bytes
  // for a length of 1 or more, and one byte for 0.
  out.push_back('\x7f');
  while (out.size() < length) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out.push_back(static_cast<char>(x & 0xff));
  }
  return out;
}

// Writes ACTIVE_SET of source 0 as a string parameter instead of an integer.
void write_active_set_text(const char *text) {
  // The copy gives the parameter a writable buffer and includes the terminating NUL in its size:
  // "not a number" is stored as 13 bytes.
  std::vector<char> value(text, text + std::strlen(text) + 1);
  scache_param p = {"ACTIVE_SET", value.size(), value.data(), 3};
  scache_param *params[] = {&p, nullptr};
  sc_create_group("RESOLUTIONS_IS0", 100, 0);
  // A failed ASSERT leaves only this helper, not the row's preparation that called it; the test is
  // still marked as failed.
  ASSERT_EQ(sc_set_group("RESOLUTIONS_IS0", params, 2), 1);
}

std::string size_text(uint32_t w, uint32_t h) {
  return std::to_string(w) + "x" + std::to_string(h);
}

std::string max_text(int set, int channel) {
  // The outputs start at 1, so a call that writes nothing shows up as "1x1", a size that no row
  // expects.
  uint32_t w = 1, h = 1;
  get_max_resolution_r(&w, &h, set, channel);
  return size_text(w, h);
}

// Streaming a null char pointer is undefined, and several of the library's name functions may
// return null, so it is turned into visible text that can be compared.
std::string text_or_null(const char *text) { return text ? text : "(null)"; }

// Every answer the library gives for a channel, one line per exported function.
std::string fingerprint(int ch) {
  // Set numbers, names and sizes are fixed, so the channel is the only thing that varies: two
  // fingerprints are equal exactly when every function answered alike. Each line starts with a
  // label, so a mismatch shows which function differed.
  std::ostringstream out;
  uint32_t w = 1, h = 1;
  // This query must stay first. It initializes the library, while the _r functions do not and
  // answer empty before that; with list_r in front, the first fingerprint of a process would
  // differ from all later ones.
  out << "list_all " << names(get_resolution_list_all(ch)) << "\n";
  out << "list " << names(get_resolution_list(ch)) << "\n";
  out << "list_r " << names(get_resolution_list_r(2, ch)) << "\n";
  out << "check " << describe(check_resolution("640X480", 0, ch)) << "\n";
  out << "type_flags " << describe(*check_resolution_type_flags("VGA", 0, 0, ch)) << "\n";
  out << "flags " << describe(*check_resolution_flags("1280x720", 0x10, ch)) << "\n";
  out << "available " << libs_resolution_is_resolution_available(ch, "1280x720") << "\n";
  out << "codecs " << libs_resolution_is_resolution_for_all_codecs(ch, "800x600") << "\n";
  char *joined = get_resolutions_string(ch, 1);
  out << "string " << joined << "\n";
  // This string goes back through free(), while the name strings further down go back through
  // g_free(). The two must follow what the library used to allocate each of them.
  std::free(joined);
  get_max_resolution_r(&w, &h, 2, ch);
  out << "max_r " << size_text(w, h) << "\n";
  get_max_resolution_non_hidden_r(&w, &h, 1, ch);
  out << "max_non_hidden_r " << size_text(w, h) << "\n";
  get_max_resolution(&w, &h, ch);
  out << "max " << size_text(w, h) << "\n";
  get_max_resolution_non_hidden(&w, &h, ch);
  out << "max_non_hidden " << size_text(w, h) << "\n";
  out << "max_name " << text_or_null(libs_resolution_max_resolution(0, ch)) << "\n";
  // The call stands in its own statement so that w and h are printed after it has filled them,
  // independent of the order in which a longer expression is evaluated.
  const int named = get_max_resolution_name(&w, &h, "Beta", ch);
  out << "max_of_name " << named << " " << size_text(w, h) << "\n";
  const int indexed = get_max_resolution_index(&w, &h, 1, ch);
  out << "max_of_index " << indexed << " " << size_text(w, h) << "\n";
  out << "min " << describe(get_minimum_resolution(ch)) << "\n";
  out << "min_non_hidden " << describe(get_minimum_resolution_non_hidden(ch)) << "\n";
  out << "default " << describe(get_default_resolution(ch)) << "\n";
  char *name = libs_resolution_default_resolution_name(ch);
  out << "default_name " << text_or_null(name) << "\n";
  g_free(name);
  char *configured = get_default_resolution_name_r(2, ch);
  out << "default_name_r " << text_or_null(configured) << "\n";
  g_free(configured);
  out << "aspect " << get_default_aspect_ratio(ch) << "\n";
  out << "min_aspect " << describe(get_minimum_resolution_aspect(ch)) << "\n";
  out << "max_aspect " << describe(get_maximum_resolution_aspect(ch)) << "\n";
  out << "aspect_name " << text_or_null(libs_resolution_get_aspect_ratio(ch)) << "\n";
  int aw = 0, ah = 0;
  get_analytics_resolution_channel(&aw, &ah, 50000, ch);
  out << "analytics " << aw << "x" << ah << "\n";
  return out.str();
}

// Checks shared by several rows --------------------------------------------------------

// A channel out of range answers everywhere as channel 1 does, and says nothing.
template <int kChannel>
void answers_as_channel_one(HostileInput &t) {
  const std::string first = fingerprint(1);
  // Without this guard a library that ignored channels altogether would pass. Channel 2 must give
  // a different answer before equality with channel 1 means anything.
  ASSERT_NE(first, fingerprint(2)) << "the fixture must tell the two capture modes apart";
  EXPECT_EQ(fingerprint(kChannel), first);
  // Covers all three fingerprints and the initialization inside the first one: none of them may
  // have logged a line.
  EXPECT_EQ(t.log_text(), "");
}

// A set number out of range falls back to the source's fallback set (Alpha), with the
// message each function documents.
template <int kSet>
void falls_back_from_set(HostileInput &t) {
  // The _r functions never initialize, so the library has to be loaded here. Taking the log
  // afterwards drops the loading messages.
  libs_resolution_init();
  t.take_log();
  // Three outcomes by sign: a negative number is reported as a capture mode, 0 quietly means the
  // fallback, and the positive instances (10 and INT_MAX) are reported as a resolution set.
  const Lines frame = kSet < 0    ? Lines{warning("invalid capture mode")}
                      : kSet == 0 ? Lines{}
                                  : Lines{warning("invalid resolution set")};
  EXPECT_EQ(names(get_resolution_list_r(kSet, 1)), kAlpha0);
  EXPECT_EQ(t.take_log(), frame) << "get_resolution_list_r";
  EXPECT_EQ(max_text(kSet, 1), "1920x1080");
  EXPECT_EQ(t.take_log(), frame) << "get_max_resolution_r";
  uint32_t w = 1, h = 1;
  get_max_resolution_non_hidden_r(&w, &h, kSet, 2);
  // Channel 2 belongs to source 1, which runs Beta, yet the answer is the head of Alpha's second
  // list: 800x600 and not Beta's 640x480. The fallback is a set of its own, not the source's
  // active one.
  EXPECT_EQ(size_text(w, h), "800x600");
  EXPECT_EQ(t.take_log(), frame) << "get_max_resolution_non_hidden_r";
  // Returns 0 because the set was not found, but still fills in the size of the fallback set. A
  // caller has to look at the result to tell the two cases apart.
  EXPECT_EQ(get_max_resolution_index(&w, &h, kSet, 1), 0);
  EXPECT_EQ(size_text(w, h), "1920x1080");
  // The message is pinned only for numbers above 9. For the other instances whatever was logged is
  // dropped by the next line.
  if (kSet > 9) {
    EXPECT_EQ(t.take_log(), Lines{warning("invalid resolution set")});
  }
  t.take_log();
  // This function has no fallback: it answers null with an error line, even for 0, which the list
  // functions accept without a message.
  EXPECT_EQ(get_default_resolution_name_r(kSet, 1), nullptr);
  EXPECT_EQ(t.take_log(), Lines{error("Resolution list NULL.")});
  // The provisioning side takes 0-based set indexes: only 0 of these is one.
  const int sets[] = {kSet};
  // The result is 1 even for an index that names no set. The bad index is reported and 0 is stored
  // in its place, so success does not mean that the value was taken as given.
  EXPECT_EQ(libs_resolution_fill_cache(1, sets), 1);
  Lines provisioning = {"<6> Added capture mode for 1 sources"};
  if (kSet != 0)
    provisioning.insert(provisioning.begin(),
                        error("invalid resolution set " + std::to_string(kSet) + " for source 0"));
  EXPECT_EQ(t.take_log(), provisioning) << "libs_resolution_fill_cache";
  int active = -1, width = -1, height = -1;
  ASSERT_TRUE(t.read_source_record(0, &active, &width, &height));
  EXPECT_EQ(active, 0);
}

// An ACTIVE_SET outside the loaded sets gives the fallback set with the expected warning.
template <int kActive>
void falls_back_from_active_set(HostileInput &t) {
  // Replaces the record written by device(). Initialization happens inside the first query below,
  // so the first expected log also requires that loading both sets was silent.
  t.set_active_set(0, kActive);
  // -1 asks for set number 0, the fallback; INT_MAX + 1 wraps to a negative set number.
  const Lines expected = kActive == -1 ? Lines{}
                         : kActive == INT_MIN || kActive == INT_MAX
                             ? Lines{warning("invalid capture mode")}
                             : Lines{warning("invalid resolution set")};
  EXPECT_EQ(names(get_resolution_list_all(1)), kAlpha0);
  EXPECT_EQ(t.take_log(), expected) << "get_resolution_list_all";
  uint32_t w = 1, h = 1;
  get_max_resolution(&w, &h, 1);
  EXPECT_EQ(size_text(w, h), "1920x1080");
  EXPECT_EQ(t.take_log(), expected) << "get_max_resolution";
  EXPECT_EQ(std::string(get_default_resolution(1).name), "1280x720");
  // The same warning is expected again after every query, because the active set is looked up and
  // checked anew each time and not remembered as bad.
  EXPECT_EQ(t.take_log(), expected) << "get_default_resolution";
}

// Set 2's group lost a key: only Alpha loads, with one warning naming the group.
void only_alpha_loaded(HostileInput &t) {
  // The first query triggers loading, so the warning about ResolutionSet2 can only be looked for
  // after it.
  EXPECT_EQ(names(get_resolution_list_all(1)), kAlpha0);
  EXPECT_TRUE(t.logged(LOG_WARNING, "Failed to read ResolutionSet2")) << t.log_text();
  uint32_t w = 1, h = 1;
  EXPECT_EQ(get_max_resolution_index(&w, &h, 2, 1), 0);
  EXPECT_EQ(get_max_resolution_name(&w, &h, "Beta", 1), 0);
  // Source 1 asks for Beta: the fallback set answers.
  EXPECT_EQ(names(get_resolution_list_all(2)), kAlpha1);
}

void all_sets_loaded(HostileInput &t) {
  // A result of 1 means the set was found by its number, so the two calls show that neither set
  // was filtered out. Channel 2 then confirms that source 1 still gets the Beta it asks for.
  uint32_t w = 1, h = 1;
  EXPECT_EQ(get_max_resolution_index(&w, &h, 1, 1), 1) << t.log_text();
  EXPECT_EQ(get_max_resolution_index(&w, &h, 2, 1), 1) << t.log_text();
  EXPECT_EQ(names(get_resolution_list_all(2)), kBeta1);
}

// Only Beta is allowed: it is everyone's fallback set.
void only_beta_loaded(HostileInput &t) {
  EXPECT_EQ(names(get_resolution_list_all(1)), kBeta0);
  // The count has to be taken right after the first query, since looking up a set that is not
  // loaded can log the same text again. Callers with provisioning messages empty the log first.
  EXPECT_EQ(t.log_count("invalid resolution set"), 1) << "source 0 asks for Alpha";
  uint32_t w = 1, h = 1;
  // Filtering does not renumber: Beta keeps set number 2 when it is the only set loaded, and
  // number 1 stays unanswered.
  EXPECT_EQ(get_max_resolution_index(&w, &h, 1, 1), 0);
  EXPECT_EQ(get_max_resolution_index(&w, &h, 2, 1), 1);
}

void missing_set_key(HostileInput &t, const char *key) {
  // Works on a copy, with a null member standing for a key to be left out. A key name that matches
  // none of the four leaves Beta complete, and the check for a failed group would then fail.
  SetGroup beta = kBeta;
  if (std::strcmp(key, "Name") == 0) beta.name = nullptr;
  if (std::strcmp(key, "Default") == 0) beta.defaults = nullptr;
  if (std::strcmp(key, "Resolutions") == 0) beta.visible = nullptr;
  if (std::strcmp(key, "HiddenResolutions") == 0) beta.hidden = nullptr;
  t.write_resolution_conf(set_mode_conf(2, true, {kAlpha, beta}));
  t.write_image_sources(2);
  t.set_allowed_sets("");
  t.set_active_set(0, 0);
  t.set_active_set(1, 1);
}

std::string without_line(const std::string &text, const std::string &line) {
  std::string out = text;
  // The line must be given with its line feed, and only its first occurrence goes. When it is not
  // found the text comes back unchanged, so the row fails by initializing normally instead of
  // exiting.
  const size_t at = out.find(line);
  if (at != std::string::npos) out.erase(at, line.size());
  return out;
}

const std::string kName4000 = std::string(4000, 'a');
// Nine characters of a real name and 3,991 zeros make 4,000. Because it starts with 1920x1080, a
// comparison that looked only at a prefix would wrongly find the catalogue entry.
const std::string kLong4000 = "1920x1080" + std::string(3991, '0');
const std::string kMiBOfNines(kMiB, '9');
const std::string kMiBName(kMiB, 'N');

// Columns follow Row: label, input, outcome, prepare, exit pattern, check. Every row runs as a
// test of its own with a new SetUp, so no row may rely on what another one left behind. The large
// strings above are used inside the lambdas, so the table itself holds only pointers.
const Row kRows[] = {
    // resolution.conf -----------------------------------------------------------------
    {"BinaryResolutionConf", "resolution.conf of 4 KiB of binary bytes",
     "\"Failed to load .../resolution.conf: %s\", init failed!, exit 1",
     [](HostileInput &t) { t.write_resolution_conf(binary_bytes(4096)); },
     "Failed to load /usr/share/resolutions/resolution.conf: .*init failed!", nullptr},
    {"BinaryValue", "the only set's Resolutions holds bytes that are not UTF-8",
     "the value cannot be read: \"Failed to read ResolutionSet1\", init failed!, exit 1",
     [](HostileInput &t) {
       // None of the three extra bytes can start a UTF-8 character. The readable name in front of
       // them does not help, because the value is refused as a whole.
       t.one_set(
           "Name=A\nDefault=1280x720\nResolutions=1280x720,\xff\xfe\x80\nHiddenResolutions=\n");
     },
     "Failed to read ResolutionSet1.*init failed!", nullptr},
    {"NulInValue", "a NUL byte inside Resolutions, 1920x1080 behind it",
     "the value ends at the NUL: list 1280x720",
     [](HostileInput &t) {
       // An array rather than a pointer, so that sizeof sees past the embedded NUL. Taking off 1
       // removes only the terminator the compiler adds; constructing the string from the bare
       // literal would stop at the first NUL.
       static const char group[] = "Name=A\nDefault=1280x720\nResolutions=1280x720\0,1920x1080\n";
       t.one_set(std::string(group, sizeof group - 1) + "HiddenResolutions=\n");
     },
     nullptr,
     [](HostileInput &t) {
       EXPECT_EQ(names(get_resolution_list_all(1)), "1280x720");
       EXPECT_EQ(t.log_text(), "");
     }},
    {"TruncatedMidLine", "file cut inside the last name of Resolutions (\"1280x7\")",
     "set loads without the cut name; its default is then not found: two LOG_ERR lines and "
     "the maximum",
     [](HostileInput &t) {
       // Resolutions is placed last so that the cut hits its final name, with no line feed after
       // it. 1280x7 matches nothing, which leaves 1920x1080 as the only visible name and the
       // default 1280x720 without an entry.
       t.one_set(
           "Name=A\nDefault=1280x720\nHiddenResolutions=960x540\nResolutions=1920x1080,1280x7");
     },
     nullptr,
     [](HostileInput &t) {
       EXPECT_EQ(names(get_resolution_list_all(1)), "1920x1080,960x540");
       EXPECT_EQ(std::string(get_default_resolution(1).name), "1920x1080");
       // These two lines come from get_default_resolution(). Comparing the whole log also shows
       // that loading the file and listing it reported nothing about the cut name.
       EXPECT_EQ(t.take_log(), (Lines{error("Default resolution for set 1 not valid!"),
                                      error("Using max resolution instead.")}));
     }},
    {"TruncatedMidGroupHeader", "file cut inside the header of set 2 (\"[ResolutionSe\")",
     "\"Failed to load .../resolution.conf: %s\" quoting the line, init failed!, exit 1",
     [](HostileInput &t) {
       // Set 1 is complete, but the broken header makes the whole file fail to parse, so nothing
       // of it is used.
       t.write_resolution_conf(set_mode_conf(1, false, {kAlpha}) + "\n[ResolutionSe");
     },
     "Failed to load /usr/share/resolutions/resolution.conf: .*ResolutionSe.*init failed!",
     nullptr},
    {"TruncatedMidGroup", "file cut after set 2's Default, its other keys lost",
     "\"Failed to read ResolutionSet2\" (warning); set 1 serves everything",
     [](HostileInput &t) {
       // The header still announces two sets, and the two null members leave Beta with Name and
       // Default only. The records match those of device(), so source 1 asks for the set that
       // cannot load.
       t.write_resolution_conf(
           set_mode_conf(2, true, {kAlpha, {"Beta", "640x360", nullptr, nullptr}}));
       t.write_image_sources(2);
       t.set_allowed_sets("");
       t.set_active_set(0, 0);
       t.set_active_set(1, 1);
     },
     nullptr, only_alpha_loaded},
    {"HugeValue", "Resolutions of 1 MiB: 1280x720 and one 1 MiB name",
     "the long name matches nothing: list 1280x720",
     [](HostileInput &t) {
       t.one_set("Name=A\nDefault=1280x720\nResolutions=1280x720," + std::string(kMiB, 'x') +
                 "\nHiddenResolutions=\n");
     },
     nullptr,
     [](HostileInput &t) {
       EXPECT_EQ(names(get_resolution_list_all(1)), "1280x720");
       char *joined = get_resolutions_string(1, 0);
       EXPECT_STREQ(joined, "1280x720");
       std::free(joined);
       EXPECT_EQ(t.log_text(), "");
     }},
    {"HugeNameAndDefault", "Name and Default of 1 MiB each",
     "the set is found by its 1 MiB name; the default is no entry: two LOG_ERR lines, and "
     "get_default_resolution_name_r returns the 1 MiB text unchanged",
     [](HostileInput &t) {
       t.one_set("Name=" + kMiBName + "\nDefault=" + kMiBOfNines +
                 "\nResolutions=1920x1080,1280x720\nHiddenResolutions=\n");
     },
     nullptr,
     [](HostileInput &t) {
       uint32_t w = 1, h = 1;
       // The full name of 1,048,576 characters is compared, and the result 1 says that it was
       // found and not answered by the fallback.
       EXPECT_EQ(get_max_resolution_name(&w, &h, kMiBName.c_str(), 1), 1);
       EXPECT_EQ(size_text(w, h), "1920x1080");
       EXPECT_EQ(std::string(get_default_resolution(1).name), "1920x1080");
       EXPECT_EQ(t.take_log(), (Lines{error("Default resolution for set 1 not valid!"),
                                      error("Using max resolution instead.")}));
       // Returns the text as configured, even though it names no entry and
       // get_default_resolution() has just rejected it. The caller owns the copy and releases it
       // with g_free().
       char *configured = get_default_resolution_name_r(1, 1);
       ASSERT_NE(configured, nullptr);
       // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 1 MiB each.
       EXPECT_TRUE(configured == kMiBOfNines);
       g_free(configured);
     }},
    {"TenThousandNames",
     "10,000 names in Resolutions and 10,000 in HiddenResolutions (repeats, "
     "other letter case, unknown names)",
     "each catalogue row once: list 1920x1080,1280x720,960x540,640x360",
     [](HostileInput &t) {
       // Four names repeated 2,500 times make 10,000, and 9,999 repeats plus one make 10,000
       // hidden ones. The visible list also ends in a comma, so an empty last piece is covered
       // too.
       t.one_set("Name=A\nDefault=1280x720\nResolutions=" +
                 repeat("1920x1080,1280X720,640x360,bogus,", 2500) +
                 "\nHiddenResolutions=" + repeat("960x540,", 9999) + "960x540\n");
     },
     nullptr,
     [](HostileInput &t) {
       // The hidden 960x540 stands between visible entries: the order is that of the catalogue,
       // not of the configuration, and 1280X720 is found despite its capital letter.
       EXPECT_EQ(names(get_resolution_list_all(1)), "1920x1080,1280x720,960x540,640x360");
       EXPECT_EQ(std::string(get_minimum_resolution_non_hidden(1).name), "640x360");
       EXPECT_EQ(t.log_text(), "");
     }},
    {"Names4000Chars", "names of 4,000 characters in Resolutions, Default and the queries",
     "they match nothing: list 1280x720, the default falls back to the maximum, lookups "
     "find the terminator",
     [](HostileInput &t) {
       t.one_set("Name=A\nDefault=" + kLong4000 + "\nResolutions=" + kName4000 + ",1280x720," +
                 kLong4000 + "\nHiddenResolutions=" + kName4000 + "\n");
     },
     nullptr,
     [](HostileInput &t) {
       EXPECT_EQ(names(get_resolution_list_all(1)), "1280x720");
       EXPECT_EQ(check_resolution(kLong4000.c_str(), 0, 1).name, nullptr);
       EXPECT_EQ(check_resolution_flags(kName4000.c_str(), 0, 1)->name, nullptr);
       EXPECT_EQ(libs_resolution_is_resolution_available(1, kLong4000.c_str()), 0);
       EXPECT_EQ(libs_resolution_is_resolution_for_all_codecs(1, kName4000.c_str()), 0);
       // Checked before the default is queried, because that query logs its own errors. Up to here
       // neither loading nor the failed lookups may have said anything.
       EXPECT_EQ(t.take_log(), Lines{});
       EXPECT_EQ(std::string(get_default_resolution(1).name), "1280x720");
       EXPECT_EQ(t.log_count("Default resolution for set 1 not valid!"), 1);
     }},
    {"NoHeaderGroup", "resolution.conf whose header group is [Resolutions], not [ResolutionSet]",
     "\"Failed to read IndexingMode: %s\", init failed!, exit 1",
     [](HostileInput &t) {
       std::string text = set_mode_conf(1, false, {kAlpha});
       // The 15 characters include the closing bracket, so the search finds the header group and
       // not [ResolutionSet1]. The keys below it stay intact but now belong to a group the library
       // does not read.
       text.replace(text.find("[ResolutionSet]"), 15, "[Resolutions]");
       t.write_resolution_conf(text);
     },
     "Failed to read IndexingMode: .*init failed!", nullptr},
    {"NoIndexingMode", "header without IndexingMode",
     "\"Failed to read IndexingMode: %s\", init failed!, exit 1",
     [](HostileInput &t) {
       // The removed text must match what set_mode_conf() writes, to the character. The same holds
       // for the two rows that follow, where the values 1 and false repeat the arguments given
       // here.
       t.write_resolution_conf(
           without_line(set_mode_conf(1, false, {kAlpha}), "IndexingMode=None\n"));
     },
     "Failed to read IndexingMode: .*init failed!", nullptr},
    {"NoNumberOfResolutionSets", "header without NumberOfResolutionSets",
     "\"Failed to read NumberOfResolutionSets: %s\", init failed!, exit 1",
     [](HostileInput &t) {
       t.write_resolution_conf(
           without_line(set_mode_conf(1, false, {kAlpha}), "NumberOfResolutionSets=1\n"));
     },
     "Failed to read NumberOfResolutionSets: .*init failed!", nullptr},
    {"NoMultiCaptureModesSupported", "header without MultiCaptureModesSupported",
     "\"Failed to read MultiCaptureModesSupported: %s\", init failed!, exit 1",
     [](HostileInput &t) {
       t.write_resolution_conf(
           without_line(set_mode_conf(1, false, {kAlpha}), "MultiCaptureModesSupported=false\n"));
     },
     "Failed to read MultiCaptureModesSupported: .*init failed!", nullptr},
    {"LastSetWithoutName", "set 2 of 2 without Name",
     "\"Failed to read ResolutionSet2\"; set 1 only",
     [](HostileInput &t) { missing_set_key(t, "Name"); }, nullptr, only_alpha_loaded},
    {"LastSetWithoutDefault", "set 2 of 2 without Default",
     "\"Failed to read ResolutionSet2\"; set 1 only",
     [](HostileInput &t) { missing_set_key(t, "Default"); }, nullptr, only_alpha_loaded},
    {"LastSetWithoutResolutions", "set 2 of 2 without Resolutions",
     "\"Failed to read ResolutionSet2\"; set 1 only",
     [](HostileInput &t) { missing_set_key(t, "Resolutions"); }, nullptr, only_alpha_loaded},
    {"LastSetWithoutHiddenResolutions", "set 2 of 2 without HiddenResolutions",
     "\"Failed to read ResolutionSet2\"; set 1 only",
     [](HostileInput &t) { missing_set_key(t, "HiddenResolutions"); }, nullptr, only_alpha_loaded},
    {"OnlySetWithoutResolutions", "the only set without Resolutions",
     "\"Failed to read ResolutionSet1\", init failed!, exit 1",
     [](HostileInput &t) { t.one_set("Name=A\nDefault=1280x720\nHiddenResolutions=\n"); },
     "Failed to read ResolutionSet1.*init failed!", nullptr},
    {"DirectivesInSetName", "a set named \"%s%s%n%x\"",
     "the name is plain text: get_max_resolution_name finds it",
     [](HostileInput &t) {
       t.one_set("Name=%s%s%n%x\nDefault=1280x720\nResolutions=1280x720\nHiddenResolutions=\n");
     },
     nullptr,
     [](HostileInput &t) {
       uint32_t w = 1, h = 1;
       EXPECT_EQ(get_max_resolution_name(&w, &h, "%s%s%n%x", 1), 1);
       EXPECT_EQ(size_text(w, h), "1280x720");
       EXPECT_EQ(t.log_text(), "");
     }},
    {"DirectivesLine", "resolution.conf with the line \"%s%s%n%x\"",
     "\"Failed to load .../resolution.conf: %s\" quoting the line literally, init failed!, exit 1",
     [](HostileInput &t) { t.write_resolution_conf("%s%s%n%x\n" + kHeader); },
     "Failed to load /usr/share/resolutions/resolution.conf: .*%s%s%n%x.*init failed!", nullptr},

    // le-framework.conf and maxresolution.conf -----------------------------------------
    {"BinaryLeFramework", "le-framework.conf of binary bytes",
     "\"Failed to load .../le-framework.conf: %s\"; one image source",
     [](HostileInput &t) {
       t.device();
       // Has to come after device(), which sets up two image sources; the damaged file must be the
       // last one written.
       t.write_le_framework(binary_bytes(2048));
     },
     nullptr,
     [](HostileInput &t) {
       // Channel 2 still selects capture mode 1, but of source 0 (Alpha).
       EXPECT_EQ(names(get_resolution_list_all(2)), kAlpha1);
       EXPECT_EQ(t.lines_starting(LOG_ERR, "Failed to load /etc/sysconfig/le-framework.conf: "), 1)
           << t.log_text();
     }},
    {"ImageSourcesOverflow", "NumberOfImageSources=2147483648",
     "\"Failed to read NumberOfImageSources, use default: %s\"; one image source",
     [](HostileInput &t) {
       // One more than INT_MAX, so the number cannot be read as an int and the message is that of
       // a failed read.
       t.device();
       t.write_le_framework("[Imaging]\nNumberOfImageSources=2147483648\n");
     },
     nullptr,
     [](HostileInput &t) {
       EXPECT_EQ(names(get_resolution_list_all(2)), kAlpha1);
       EXPECT_EQ(t.lines_starting(LOG_ERR, "Failed to read NumberOfImageSources, use default: "), 1)
           << t.log_text();
     }},
    {"ImageSourcesIntMin", "NumberOfImageSources=-2147483648",
     "\"Tainted NumberOfImageSources of value -2147483648\"; one image source",
     [](HostileInput &t) {
       t.device();
       // INT_MIN does fit an int, so the read succeeds and the value is refused afterwards by its
       // range. That is why the message differs from the row above.
       t.write_le_framework("[Imaging]\nNumberOfImageSources=-2147483648\n");
     },
     nullptr,
     [](HostileInput &t) {
       // With two sources, channel 2 would answer with Beta's second list. Alpha's second list
       // shows that the source count fell back to one while the capture mode was kept.
       EXPECT_EQ(names(get_resolution_list_all(2)), kAlpha1);
       EXPECT_TRUE(t.logged(LOG_ERR, "Tainted NumberOfImageSources of value -2147483648"))
           << t.log_text();
     }},
    {"BinaryMaxResolution", "indexing mode, maxresolution.conf of binary bytes, maximum 1280x720",
     "\"Failed to load .../maxresolution.conf: %s\", then the catalogue fallback: list 1280x720",
     [](HostileInput &t) {
       // Sets are not used in this mode: the list is chosen by the maximum size stored for the
       // source, here 1280x720, so no set count or set group is needed.
       t.write_resolution_conf("[ResolutionSet]\nIndexingMode=Resolution\n");
       t.write_image_sources(1);
       t.write_maxresolution_conf(binary_bytes(2048));
       t.set_source_record(0, 0, 1280, 720);
     },
     nullptr,
     [](HostileInput &t) {
       EXPECT_EQ(names(get_resolution_list_all(1)), "1280x720");
       EXPECT_EQ(
           t.lines_starting(LOG_ERR, "Failed to load /usr/share/resolutions/maxresolution.conf: "),
           1)
           << t.log_text();
       EXPECT_EQ(t.lines_starting(LOG_WARNING,
                                  "Failed to read 1280x720 (using 1280x720) in "
                                  "/usr/share/resolutions/maxresolution.conf: "),
                 1)
           << t.log_text();
     }},
    {"MaximaOutOfRange",
     "indexing mode, MAX_WIDTH/MAX_HEIGHT 0xffffffff on source 0, 0 on source 1",
     "no key: the widest catalogue row (10240x2560), and 1920x1080 where nothing fits",
     [](HostileInput &t) {
       t.write_resolution_conf("[ResolutionSet]\nIndexingMode=Resolution\n");
       t.write_image_sources(2);
       t.write_maxresolution_conf("[MaxResolution]\n1920x1080=1920x1080\n");
       // The record holds signed integers, so -1 is how 0xffffffff gets in. The library treats it
       // as a huge unsigned size, which every catalogue row fits, but logs it as -1x-1.
       t.set_source_record(0, 0, -1, -1);
       t.set_source_record(1, 0, 0, 0);
     },
     nullptr,
     [](HostileInput &t) {
       EXPECT_EQ(names(get_resolution_list_all(1)), "10240x2560");
       EXPECT_EQ(names(get_resolution_list_all(2)), "1920x1080");
       EXPECT_EQ(t.lines_starting(LOG_WARNING, "Failed to read -1x-1 (using 10240x2560) in "), 1)
           << t.log_text();
       EXPECT_EQ(t.lines_starting(LOG_WARNING, "Failed to read 0x0 (using 1920x1080) in "), 1)
           << t.log_text();
     }},

    // sets.conf and the hardware identity ----------------------------------------------
    {"SetsConfEntryBeyondWindow", "sets.conf of 1 MiB whose entry sits past the first KiB",
     "\"Using all resolution sets\"; both sets load",
     [](HostileInput &t) {
       // The filler line has 39 bytes and is repeated 26,214 times, which puts the entry at byte
       // 1,022,346, far behind the part of the file that is searched.
       t.provisioned(repeat("# filler line of a very long sets.conf\n", kMiB / 40) + "HW=2\n",
                     "HW");
     },
     nullptr,
     [](HostileInput &t) {
       EXPECT_TRUE(t.logged(LOG_INFO, "Using all resolution sets")) << t.log_text();
       all_sets_loaded(t);
     }},
    {"SetsConfValueOfOneMiB", "sets.conf of 1 MiB: one entry whose value is the whole file",
     "the value ends at the window (1018 bytes) and is written; at initialization it does not "
     "fit the 26-byte read: \"Could not read resolutionset allowed from status cache.\", "
     "every set loads",
     [](HostileInput &t) { t.provisioned("HW=" + repeat("1,2,", kMiB / 4), "HW"); }, nullptr,
     [](HostileInput &t) {
       EXPECT_EQ(t.lines_starting(LOG_INFO, "Allowed resolution sets: 1,2,1,2,"), 1)
           << t.log_text();
       // Large enough for 1,018 characters and the NUL, so this read shows the complete stored
       // value. The library's own smaller read of the same record is the one that fails.
       char value[1100] = {};
       scache_param p = {"RESOLUTIONSET", sizeof value, value, 0};
       scache_param *params[] = {&p, nullptr};
       ASSERT_EQ(sc_get_group("RESOLUTIONS_ALLOWED_SETS", params, 0), 1);
       EXPECT_EQ(std::strlen(value), 1018u);
       all_sets_loaded(t);
       // Looked for last because initialization, which logs it, happens inside all_sets_loaded().
       EXPECT_TRUE(t.logged(LOG_ERR, "Could not read resolutionset allowed from status cache."));
     }},
    {"SetsConfNulFirst", "sets.conf of binary bytes with a NUL before the entry",
     "the NUL ends the text: \"Using all resolution sets\"",
     [](HostileInput &t) {
       // The array keeps the bytes behind the NUL, and the size passed on excludes only the
       // literal's own terminator. The entry is therefore really in the file and has to be hidden
       // by the NUL alone.
       static const char bytes[] = "\xff\xfe\x01\x00\nHW=2\n";
       t.provisioned(std::string(bytes, sizeof bytes - 1), "HW");
     },
     nullptr,
     [](HostileInput &t) {
       EXPECT_TRUE(t.logged(LOG_INFO, "Using all resolution sets")) << t.log_text();
       all_sets_loaded(t);
     }},
    {"SetsConfBinaryValue", "sets.conf entry \"HW=2\\xff\" among binary lines",
     "the value is taken raw; \"2\\xff\" names no set: init failed!, exit 1",
     [](HostileInput &t) { t.provisioned("\xff\xfe\x80\nHW=2\xff\n\xfe", "HW"); }, "init failed!",
     nullptr},
    {"SetsConfWithoutLineFeed", "sets.conf \"OTHER=1\\nHW=2\" without a final line feed",
     "\"Allowed resolution sets: 2\": only set 2 loads",
     [](HostileInput &t) { t.provisioned("OTHER=1\nHW=2", "HW"); }, nullptr,
     [](HostileInput &t) {
       EXPECT_TRUE(t.logged(LOG_INFO, "Allowed resolution sets: 2")) << t.log_text();
       // Forgets the provisioning messages, so that only_beta_loaded() counts warnings caused by
       // its own query.
       t.take_log();
       only_beta_loaded(t);
     }},
    {"IdentityWithDirectives", "hardware identity \"%s%s%n%x\" with its own entry",
     "matched as plain text: \"Allowed resolution sets: 2\"",
     [](HostileInput &t) { t.provisioned("HW=1\n%s%s%n%x=2\n", "%s%s%n%x"); }, nullptr,
     [](HostileInput &t) {
       EXPECT_TRUE(t.logged(LOG_INFO, "Allowed resolution sets: 2")) << t.log_text();
       t.take_log();
       only_beta_loaded(t);
     }},
    {"ValueWithDirectives", "sets.conf value \"%s%s%n%x\"",
     "logged literally; names no set: init failed!, exit 1",
     [](HostileInput &t) {
       t.provisioned("HW=%s%s%n%x\n", "HW");
       // Checked during preparation because a row with an exit pattern runs no check. The text
       // would come out differently if it were ever used as a format string.
       EXPECT_TRUE(t.logged(LOG_INFO, "Allowed resolution sets: %s%s%n%x")) << t.log_text();
     },
     "init failed!", nullptr},
    {"IdentityTooLong", "hardware identity of 17 characters with its own entry",
     "\"Using all resolution sets\"",
     [](HostileInput &t) { t.provisioned("ABCDEFGHIJKLMNOPQ=2\n", "ABCDEFGHIJKLMNOPQ"); }, nullptr,
     [](HostileInput &t) {
       EXPECT_TRUE(t.logged(LOG_INFO, "Using all resolution sets")) << t.log_text();
       all_sets_loaded(t);
     }},

    // Status-cache values ---------------------------------------------------------------
    {"ActiveSetIntMin", "ACTIVE_SET = INT_MIN", "\"invalid capture mode\"; fallback set",
     [](HostileInput &t) { t.device(); }, nullptr, falls_back_from_active_set<INT_MIN>},
    {"ActiveSetIntMax", "ACTIVE_SET = INT_MAX",
     "set number INT_MAX + 1 wraps negative: \"invalid capture mode\"; fallback set",
     [](HostileInput &t) { t.device(); }, nullptr, falls_back_from_active_set<INT_MAX>},
    {"ActiveSetMinusOne", "ACTIVE_SET = -1", "set number 0: fallback set, no message",
     [](HostileInput &t) { t.device(); }, nullptr, falls_back_from_active_set<-1>},
    {"ActiveSetNine", "ACTIVE_SET = 9", "\"invalid resolution set\"; fallback set",
     [](HostileInput &t) { t.device(); }, nullptr, falls_back_from_active_set<9>},
    {"ActiveSetText", "ACTIVE_SET stored as the string \"not a number\"",
     "read fails: \"Could not read resolution parameters.\", \"Source = 0, group = "
     "RESOLUTIONS_IS0\"; set index 0",
     [](HostileInput &t) {
       // Beta comes first here, so index 0 means Beta. An answer with Alpha's list would show that
       // the fixed order of the other rows had slipped in.
       t.write_resolution_conf(set_mode_conf(2, false, {kBeta, kAlpha}));
       t.set_allowed_sets("");
       write_active_set_text("not a number");
     },
     nullptr,
     [](HostileInput &t) {
       EXPECT_EQ(names(get_resolution_list_all(1)), kBeta0);
       EXPECT_EQ(t.take_log(), (Lines{error("Could not read resolution parameters."),
                                      error("Source = 0, group = RESOLUTIONS_IS0")}));
       // A record exists but its ACTIVE_SET cannot be read as an integer, so it does not count as
       // ready. Unlike the list query, this one reports nothing.
       EXPECT_EQ(libs_resolution_is_ready(), 0);
       EXPECT_EQ(t.log_text(), "");
     }},
    {"AllowedSetsTooLong", "RESOLUTIONSET of 39 characters",
     "does not fit the 26-byte read: \"Could not read resolutionset allowed from status "
     "cache.\"; every set loads",
     [](HostileInput &t) {
       t.device();
       // Twenty times "2" and nineteen commas. Every piece names set 2, so a value cut to the
       // buffer size would still allow only Beta; that both sets load shows the value is dropped
       // entirely.
       t.set_allowed_sets("2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2");
     },
     nullptr,
     [](HostileInput &t) {
       all_sets_loaded(t);
       EXPECT_TRUE(t.logged(LOG_ERR, "Could not read resolutionset allowed from status cache."));
     }},
    {"AllowedSetsHostileText", "RESOLUTIONSET \",,%s%n, 2,02,2 \"",
     "pieces compared as text name no set: init failed!, exit 1",
     [](HostileInput &t) {
       t.device();
       // The pieces between commas are compared without trimming or converting: " 2", "02" and "2
       // " are all different from "2". No set is left, and without one the library cannot start.
       t.set_allowed_sets(",,%s%n, 2,02,2 ");
     },
     "init failed!", nullptr},

    // Channels at every function that takes one ----------------------------------------
    {"ChannelIntMin", "channel INT_MIN at every channel function",
     "capture mode 0, source 0: the answers of channel 1, no message",
     [](HostileInput &t) { t.device(); }, nullptr, answers_as_channel_one<INT_MIN>},
    {"ChannelMinusOne", "channel -1 at every channel function",
     "capture mode 0, source 0: the answers of channel 1, no message",
     [](HostileInput &t) { t.device(); }, nullptr, answers_as_channel_one<-1>},
    {"ChannelZero", "channel 0 at every channel function",
     "capture mode 0, source 0: the answers of channel 1, no message",
     [](HostileInput &t) { t.device(); }, nullptr, answers_as_channel_one<0>},
    {"Channel1025", "channel 1025 at every channel function",
     "capture mode 0, source 0: the answers of channel 1, no message",
     [](HostileInput &t) { t.device(); }, nullptr, answers_as_channel_one<1025>},
    {"ChannelIntMax", "channel INT_MAX at every channel function",
     "capture mode 0, source 0: the answers of channel 1, no message",
     [](HostileInput &t) { t.device(); }, nullptr, answers_as_channel_one<INT_MAX>},

    // Set numbers at every function that takes one -------------------------------------
    {"SetIntMin", "set number INT_MIN at every set function",
     "\"invalid capture mode\" and the fallback set; \"Resolution list NULL.\"; fill_cache "
     "writes 0 after \"invalid resolution set %d for source %d\"",
     [](HostileInput &t) { t.device(); }, nullptr, falls_back_from_set<INT_MIN>},
    {"SetMinusOne", "set number -1 at every set function",
     "\"invalid capture mode\" and the fallback set; \"Resolution list NULL.\"; fill_cache "
     "writes 0 after its message",
     [](HostileInput &t) { t.device(); }, nullptr, falls_back_from_set<-1>},
    {"SetZero", "set number 0 at every set function",
     "the fallback set without a message; \"Resolution list NULL.\"; fill_cache writes 0",
     [](HostileInput &t) { t.device(); }, nullptr, falls_back_from_set<0>},
    {"SetTen", "set number 10 at every set function",
     "\"invalid resolution set\" and the fallback set; \"Resolution list NULL.\"; fill_cache "
     "writes 0 after its message",
     [](HostileInput &t) { t.device(); }, nullptr, falls_back_from_set<10>},
    {"SetIntMax", "set number INT_MAX at every set function",
     "\"invalid resolution set\" and the fallback set; \"Resolution list NULL.\"; fill_cache "
     "writes 0 after its message",
     [](HostileInput &t) { t.device(); }, nullptr, falls_back_from_set<INT_MAX>},

    // Other arguments -----------------------------------------------------------------
    {"ProvisioningCounts", "source counts INT_MIN, -1 and 0 with NULL arrays",
     "nothing written, result 1, \"Added capture mode for %d sources\"",
     [](HostileInput &t) {
       t.device();
       t.write_maxresolution_conf("[MaxResolution]\n1920x1080=1920x1080\n");
     },
     nullptr,
     [](HostileInput &t) {
       t.take_log();
       // With a count of zero or less there is no element to read, which is why the null arrays
       // are allowed. The count is logged as given, including its sign.
       EXPECT_EQ(libs_resolution_fill_cache(INT_MIN, nullptr), 1);
       EXPECT_EQ(libs_resolution_fill_max_resolution_cache(-1, nullptr), 1);
       EXPECT_EQ(libs_resolution_fill_max_resolution_cache(0, nullptr), 1);
       EXPECT_EQ(t.take_log(), (Lines{"<6> Added capture mode for -2147483648 sources",
                                      "<6> Added capture mode for -1 sources",
                                      "<6> Added capture mode for 0 sources"}));
       int active = -1, width = -1, height = -1;
       // Source 1 is read because device() gave it index 1, a value that a stray write of zeros
       // would have changed.
       ASSERT_TRUE(t.read_source_record(1, &active, &width, &height));
       EXPECT_EQ(active, 1) << "the earlier record stays";
     }},
    {"ProvisioningSizes", "maximum sizes 0xffffffff x 0xffffffff and 0 x 0",
     "LOG_CRIT \"%s is missing in .../maxresolution.conf\" for each, records written, result 0",
     [](HostileInput &t) {
       t.device();
       t.write_maxresolution_conf("[MaxResolution]\n1920x1080=1920x1080\n");
     },
     nullptr,
     [](HostileInput &t) {
       t.take_log();
       const resolution_size sizes[] = {{UINT32_MAX, UINT32_MAX}, {0, 0}};
       // A missing size gives the result 0, but the records are written all the same, as the
       // values read back below show. The usual closing line about added sources does not appear.
       EXPECT_EQ(libs_resolution_fill_max_resolution_cache(2, sizes), 0);
       EXPECT_EQ(t.take_log(),
                 (Lines{"<2> -1x-1 is missing in /usr/share/resolutions/maxresolution.conf",
                        "<2> 0x0 is missing in /usr/share/resolutions/maxresolution.conf"}));
       int active = -1, width = 1, height = 1;
       ASSERT_TRUE(t.read_source_record(0, &active, &width, &height));
       EXPECT_EQ(active, 0);
       // UINT32_MAX went in and comes back as -1, because the record is read as signed integers.
       // The starting value 1 rules out an output left untouched.
       EXPECT_EQ(width, -1);
       EXPECT_EQ(height, -1);
     }},
    {"NullAndDirectiveNames", "NULL and \"%s%s%n%x\" names at every name function",
     "NULL: terminator or 0 without initializing, fallback set for get_max_resolution_name "
     "with \"invalid resolution set\"; directives match nothing",
     [](HostileInput &t) { t.device(); }, nullptr,
     [](HostileInput &t) {
       EXPECT_EQ(check_resolution(nullptr, 0, 1).name, nullptr);
       // The lookups that return a pointer answer with a terminator entry, not with null, so
       // callers may read its name without a test. The check comes first because the next line
       // does exactly that.
       ASSERT_NE(check_resolution_type_flags(nullptr, 0, 0, 1), nullptr);
       EXPECT_EQ(check_resolution_type_flags(nullptr, 0, 0, 1)->name, nullptr);
       ASSERT_NE(check_resolution_flags(nullptr, 0x10, 1), nullptr);
       EXPECT_EQ(check_resolution_flags(nullptr, 0x10, 1)->name, nullptr);
       EXPECT_EQ(libs_resolution_is_resolution_available(1, nullptr), 0);
       EXPECT_EQ(libs_resolution_is_resolution_for_all_codecs(1, nullptr), 0);
       // Must stay between the null names and the real ones: the lookup with directives below
       // initializes the library, after which this would no longer prove anything.
       EXPECT_EQ(libs_resolution_is_initialized(), 0);
       int count = 7;
       EXPECT_EQ(string_split(nullptr, ',', &count), nullptr);
       EXPECT_EQ(count, 0);
       EXPECT_EQ(check_resolution("%s%s%n%x", 0, 1).name, nullptr);
       EXPECT_EQ(check_resolution_flags("%n%n%n%n", 0, 2)->name, nullptr);
       EXPECT_EQ(libs_resolution_is_resolution_available(1, "%s%s%n%x"), 0);
       EXPECT_EQ(t.log_text(), "");
       uint32_t w = 1, h = 1;
       // Source 1 runs Beta, whose second list starts at 640x480, but an unknown or null name is
       // answered by the fallback set Alpha, hence 800x600 together with the result 0.
       EXPECT_EQ(get_max_resolution_name(&w, &h, nullptr, 2), 0);
       EXPECT_EQ(size_text(w, h), "800x600");
       EXPECT_EQ(get_max_resolution_name(&w, &h, "%s%s%n%x", 2), 0);
       EXPECT_EQ(t.take_log(),
                 (Lines{warning("invalid resolution set"), warning("invalid resolution set")}));
     }},
    {"AnalyticsBudgets", "pixel budgets INT_MIN, -1, 0 and INT_MAX on a 1920x1080 head",
     "below the floor: 120x67; INT_MAX: the cap 480x270", [](HostileInput &t) { t.device(); },
     nullptr,
     [](HostileInput &t) {
       const int budgets[] = {INT_MIN, -1, 0};
       for (int pixels : budgets) {
         int w = 0, h = 0;
         EXPECT_EQ(get_analytics_resolution_channel(&w, &h, pixels, 1), 1);
         // 120x67 is 1920x1080 divided by 16 and rounded down. Budgets too small for it, negative
         // ones included, still get this size and the result 1.
         EXPECT_EQ(size_text(w, h), "120x67") << pixels;
       }
       int w = 0, h = 0;
       EXPECT_EQ(get_analytics_resolution(&w, &h, INT_MAX), 1);
       // A quarter of the width and height of 1920x1080: however large the budget is, the answer
       // grows no further.
       EXPECT_EQ(size_text(w, h), "480x270");
       EXPECT_EQ(t.log_text(), "");
     }},
    {"AspectBits", "aspect lookups with every bit set, INT_MIN and -1",
     "no class: -1, NULL, 0 and 0", [](HostileInput &) {}, nullptr,
     [](HostileInput &) {
       EXPECT_EQ(get_aspect_prio(UINT32_MAX), -1);
       EXPECT_EQ(get_aspect_name(UINT32_MAX), nullptr);
       EXPECT_EQ(get_aspect_name(RES_ASPECT_MASK), nullptr);
       // -1 has the same bits as UINT32_MAX above, so the signed and the unsigned lookups see the
       // same pattern. The start value 5 shows that both outputs are set to 0 and not skipped.
       const int values[] = {INT_MIN, -1, static_cast<int>(RES_ASPECT_MASK)};
       for (int aspect : values) {
         int num = 5, den = 5;
         get_aspect_numbers(aspect, &num, &den);
         EXPECT_EQ(num, 0) << aspect;
         EXPECT_EQ(den, 0) << aspect;
       }
       // The row prepares no configuration at all. These lookups must work on their arguments
       // alone, without loading anything.
       EXPECT_EQ(libs_resolution_is_initialized(), 0);
     }},
};

// The label becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, Hostile, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.label); });

}  // namespace
