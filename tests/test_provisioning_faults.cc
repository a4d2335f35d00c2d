// SPDX-License-Identifier: MIT
// Provisioning against a status cache that refuses writes, and reads from one that fills a
// string parameter without its NUL. The three sc_* functions below take the place of
// libstatuscache's for the library code linked into this test; they pass every call on to the
// real ones unless a fault is armed for the group, and record what the library asked for.
#include <dlfcn.h>
#include <resolution.h>
#include <statuscache.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "account/tool_load.h"
#include "config/state.h"
#include "fixtures/library_fixture.h"
#include "fixtures/time_limits.h"

namespace {

// A set call with flags 2 counts as kSetCreating and one with other flags as kSet. This lets a
// fault hit just one step when a group is created: plain set, create, then set with flags 2.
enum Call { kSet, kCreate, kSetCreating };

// An armed fault answers in place of the real call: result is returned and error is put in errno,
// which the library's messages then spell out.
struct Fault {
  const char *group;
  Call call;
  int result;
  int error;  // errno left by the refused call
};

std::vector<Fault> g_faults;
std::vector<std::string> g_calls;  // "set <group> <flags> <params>", "create <group> ..."

// The pointer refers into g_faults, so it is valid only until that vector changes. The doubles use
// it at once. The first fault that matches both group and call wins.
const Fault *armed(const char *group, Call call) {
  for (const Fault &f : g_faults)
    if (f.call == call && std::strcmp(f.group, group) == 0) return &f;
  return nullptr;
}

// Walks the null-terminated array and gives name, size and type for each parameter, for example
// "ACTIVE_SET/4/1". A null array gives an empty string.
std::string describe_params(scache_param **params) {
  std::string out;
  for (; params && *params; ++params) {
    if (!out.empty()) out += ",";
    out += std::string((*params)->name) + "/" + std::to_string((*params)->size) + "/" +
           std::to_string((*params)->type);
  }
  return out;
}

// The real function of libstatuscache. The linker may leave the library out of the
// executable's dependencies (every symbol it uses is defined here), so it is opened by
// name when it is not loaded already.
template <typename F>
F real(const char *name) {
  // RTLD_NEXT looks only in the objects after this one. An ordinary lookup could find the double
  // of the same name, which would then call itself without end.
  void *symbol = dlsym(RTLD_NEXT, name);
  if (symbol == nullptr) {
    // The library is not closed again because the returned function is used for as long as the
    // process runs.
    void *library = dlopen("libstatuscache.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) symbol = dlsym(library, name);
  }
  if (symbol == nullptr) {
    std::fprintf(stderr, "cannot find the real %s: %s\n", name, dlerror());
    std::abort();
  }
  return reinterpret_cast<F>(symbol);
}

}  // namespace

// When set: RESOLUTIONSET reads as these bytes repeated over the whole buffer, no NUL.
const char *g_unterminated_allowed_sets = nullptr;

extern "C" int sc_get_group(const char *group, scache_param **params, int flags) {
  // The static makes the lookup happen once, on the first call.
  static auto next = real<int (*)(const char *, scache_param **, int)>("sc_get_group");
  // Only a read of RESOLUTIONS_ALLOWED_SETS with exactly one parameter is answered here. The first
  // pointer is tested before the second so that an empty array is not read past its end.
  // Everything else goes to the real function.
  if (g_unterminated_allowed_sets != nullptr &&
      std::strcmp(group, "RESOLUTIONS_ALLOWED_SETS") == 0 && params[0] != nullptr &&
      params[1] == nullptr) {
    char *data = static_cast<char *>(params[0]->data);
    const size_t pattern = std::strlen(g_unterminated_allowed_sets);
    // The pattern is repeated by index modulo its length and may be cut off at the end of the
    // buffer. It must not be empty, as the length is the divisor.
    for (size_t i = 0; i < params[0]->size; ++i) data[i] = g_unterminated_allowed_sets[i % pattern];
    return 1;
  }
  return next(group, params, flags);
}

extern "C" int sc_set_group(const char *group, scache_param **params, int flags) {
  static auto next = real<int (*)(const char *, scache_param **, int)>("sc_set_group");
  // The call is recorded before the faults are looked at, so refused calls also appear in g_calls,
  // in the order they were made.
  g_calls.push_back("set " + std::string(group) + " " + std::to_string(flags) + " " +
                    describe_params(params));
  // A refused call returns without reaching the real function, so the status cache stays as it
  // was.
  if (const Fault *f = armed(group, flags == 2 ? kSetCreating : kSet)) {
    errno = f->error;
    return f->result;
  }
  return next(group, params, flags);
}

extern "C" int sc_create_group(const char *group, int size, int flags) {
  static auto next = real<int (*)(const char *, int, int)>("sc_create_group");
  g_calls.push_back("create " + std::string(group) + " " + std::to_string(size) + " " +
                    std::to_string(flags));
  // With the creation refused here the group really does not exist afterwards. A later
  // provisioning therefore meets the same situation again.
  if (const Fault *f = armed(group, kCreate)) {
    errno = f->error;
    return f->result;
  }
  return next(group, size, flags);
}

namespace {

using restest::LibraryTest;

// What describe_params() gives for a source's group. The library writes these three parameters in
// one call, so a result below three is a partial write.
constexpr const char *kSourceParams = "ACTIVE_SET/4/1,MAX_WIDTH/4/1,MAX_HEIGHT/4/1";
constexpr const char *kAllowedFailed = "Could not write resolutionset allowed to status cache.";

class Faults : public LibraryTest {
 protected:
  void SetUp() override {
    // The base class comes first, so that clearing the record afterwards leaves each test with
    // only the calls it causes itself.
    LibraryTest::SetUp();
    g_faults.clear();
    g_calls.clear();
    write_resolution_conf(restest::set_mode_conf(
        1, false, {{"Only", "1920x1080", "1920x1080,1280x720", ""}}));
    write_maxresolution_conf("[MaxResolution]\n1920x1080=1920x1080\n1280x720=1280x720\n");
  }
  void TearDown() override {
    // The faults and the replaced read go before the base class cleans up, so that it works with
    // the real status cache and the next test is not affected.
    g_faults.clear();
    g_unterminated_allowed_sets = nullptr;
    LibraryTest::TearDown();
  }
  bool has_record(int source) const {
    int a, w, h;
    return read_source_record(source, &a, &w, &h);
  }
  // Log lines with priority LOG_WARNING or LOG_ERR, in order.
  static std::vector<std::string> problems() {
    // The priority number in front makes the comparisons cover severity as well as text. Critical
    // and informational lines are left out and have to be checked separately.
    std::vector<std::string> out;
    for (const restest::LogLine &line : restest::log_lines())
      if (line.priority == LOG_WARNING || line.priority == LOG_ERR)
        out.push_back(std::to_string(line.priority) + " " + line.text);
    return out;
  }
};

std::string warning(const std::string &text) { return std::to_string(LOG_WARNING) + " " + text; }
std::string error(const std::string &text) { return std::to_string(LOG_ERR) + " " + text; }

TEST_F(Faults, WritesCreateMissingGroupsAndTheirParameters) {
  const int sets[] = {1, 2};
  ASSERT_EQ(libs_resolution_fill_cache(2, sets), 1);
  const std::string p = kSourceParams;
  // A group that does not exist takes three calls: the plain set fails, the group is created, and
  // the set is repeated with flags 2 to create the parameters as well. The second source starts
  // only after the first is done.
  EXPECT_EQ(g_calls, (std::vector<std::string>{
                         "set RESOLUTIONS_IS0 0 " + p, "create RESOLUTIONS_IS0 100 0",
                         "set RESOLUTIONS_IS0 2 " + p, "set RESOLUTIONS_IS1 0 " + p,
                         "create RESOLUTIONS_IS1 100 0", "set RESOLUTIONS_IS1 2 " + p}))
      << "the library's calls must reach this double";

  g_calls.clear();
  const resolution_size sizes[] = {{1920, 1080}, {1280, 720}};
  ASSERT_EQ(libs_resolution_fill_max_resolution_cache(2, sizes), 1);
  // The groups exist by now, so one plain set for each source is enough and no creation is tried.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"set RESOLUTIONS_IS0 0 " + p,
                                               "set RESOLUTIONS_IS1 0 " + p}));

  g_calls.clear();
  // The hardware id in the bootblock file selects the line of sets.conf with the same key, here
  // "1,2".
  write_bootblock("HWID=abc\n");
  write_sets_conf("abc=1,2\n");
  libs_resolution_fill_allowed_resolution_sets_cache();
  libs_resolution_fill_allowed_resolution_sets_cache();
  // The size 4 is the three characters of "1,2" and the NUL. The first call creates the group in
  // three steps and the second call needs only the plain set.
  EXPECT_EQ(g_calls, (std::vector<std::string>{
                         "set RESOLUTIONS_ALLOWED_SETS 0 RESOLUTIONSET/4/3",
                         "create RESOLUTIONS_ALLOWED_SETS 100 0",
                         "set RESOLUTIONS_ALLOWED_SETS 2 RESOLUTIONSET/4/3",
                         "set RESOLUTIONS_ALLOWED_SETS 0 RESOLUTIONSET/4/3"}));
  // The plain sets that failed on absent groups are part of the normal course and must not be
  // logged as problems.
  EXPECT_EQ(problems(), std::vector<std::string>{});
}

struct SourceFaultCase {
  const char *label;
  Fault fault;  // always on source 1's group
  std::vector<std::string> logged;
  // Logged by a second provisioning, when it differs: the refused call may have left an
  // empty group behind.
  std::vector<std::string> logged_again = {};
  friend std::ostream &operator<<(std::ostream &os, const SourceFaultCase &c) {
    return os << c.label;
  }
};

class SourceFaults : public Faults, public ::testing::WithParamInterface<SourceFaultCase> {};

TEST_P(SourceFaults, OtherSourcesAreStillWritten) {
  const SourceFaultCase &c = GetParam();
  g_faults.push_back(c.fault);

  const int sets[] = {1, 2, 3};
  // The result is 1 although source 1 is refused. The error line and the withheld success line are
  // what tell of it, and sources 0 and 2 are written regardless.
  EXPECT_EQ(libs_resolution_fill_cache(3, sets), 1);
  EXPECT_TRUE(has_record(0));
  EXPECT_FALSE(has_record(1));
  EXPECT_TRUE(has_record(2));
  EXPECT_EQ(problems(), c.logged);
  EXPECT_EQ(log_count("Added capture mode for 3 sources"), 0) << log_text();

  restest::clear_log();
  const resolution_size sizes[] = {{1920, 1080}, {1920, 1080}, {1280, 720}};
  // The fault is still armed for this second provisioning. Unlike libs_resolution_fill_cache(),
  // this function returns 0 when a source cannot be written.
  EXPECT_EQ(libs_resolution_fill_max_resolution_cache(3, sizes), 0);
  EXPECT_FALSE(has_record(1));
  int active = -1, width = 0, height = 0;
  // A record for source 2 already exists from the first provisioning, so only its width shows that
  // this call reached it.
  ASSERT_TRUE(read_source_record(2, &active, &width, &height));
  EXPECT_EQ(width, 1280) << "the source after the refused one is written";
  EXPECT_EQ(problems(), c.logged_again.empty() ? c.logged : c.logged_again);
  EXPECT_EQ(log_count("Added capture mode for 3 sources"), 0) << log_text();
}

// A negative result in a creation step logs a warning and then the error; a short count logs the
// error alone. In the two cases with logged_again the group really was created before its
// parameters were refused. The next plain set then meets an empty group and writes 0 parameters,
// and since that is not negative, no creation follows. TwoParametersWritten shows the same: even
// with ENOENT, a result of 2 does not start a creation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceFaults,
    ::testing::Values(
        SourceFaultCase{"GroupCannotBeCreated",
                        {"RESOLUTIONS_IS1", kCreate, -1, EACCES},
                        {warning("Can not create scache group! Permission denied"),
                         error("Could only set -1 params, source 1: Permission denied")}},
        SourceFaultCase{"ParametersCannotBeCreated",
                        {"RESOLUTIONS_IS1", kSetCreating, -1, ENOSPC},
                        {warning("Can not create scache params! No space left on device"),
                         error("Could only set -1 params, source 1: No space left on device")},
                        {error("Could only set 0 params, source 1: No such file or directory")}},
        SourceFaultCase{"NewGroupTakesTwoParameters",
                        {"RESOLUTIONS_IS1", kSetCreating, 2, ERANGE},
                        {error("Could only set 2 params, source 1: Numerical result out of range")},
                        {error("Could only set 0 params, source 1: No such file or directory")}},
        SourceFaultCase{"TwoParametersWritten",
                        {"RESOLUTIONS_IS1", kSet, 2, ENOENT},
                        {error("Could only set 2 params, source 1: No such file or directory")}},
        SourceFaultCase{"NothingWritten",
                        {"RESOLUTIONS_IS1", kSet, 0, EINVAL},
                        {error("Could only set 0 params, source 1: Invalid argument")}}),
    [](const auto &info) { return std::string(info.param.label); });

struct AllowedFaultCase {
  const char *label;
  Fault fault;
  std::vector<std::string> logged;
  friend std::ostream &operator<<(std::ostream &os, const AllowedFaultCase &c) {
    return os << c.label;
  }
};

class AllowedSetsFaults : public Faults, public ::testing::WithParamInterface<AllowedFaultCase> {};

TEST_P(AllowedSetsFaults, AreLogged) {
  const AllowedFaultCase &c = GetParam();
  g_faults.push_back(c.fault);
  write_bootblock("HWID=abc\n");
  write_sets_conf("abc=2\n");
  libs_resolution_fill_allowed_resolution_sets_cache();
  EXPECT_EQ(problems(), c.logged);
  // The value that was worked out is logged even though writing it failed, so this line does not
  // prove that the status cache holds it.
  EXPECT_TRUE(logged(LOG_INFO, "Allowed resolution sets: 2")) << log_text();
  std::string value;
  // After each of these faults there must be no readable value at all, not an empty one, which is
  // what is written when all sets are allowed.
  EXPECT_FALSE(read_allowed_sets(&value)) << value;
}

const char *const kAllowedGroup = "RESOLUTIONS_ALLOWED_SETS";

// Each case ends in the same single error, whichever step was refused. The warning before it names
// the step and appears only when creating the group or its parameter returned -1; a result of 0
// gives the error alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllowedSetsFaults,
    ::testing::Values(
        AllowedFaultCase{"NothingWritten", {kAllowedGroup, kSet, 0, EINVAL},
                         {error(kAllowedFailed)}},
        AllowedFaultCase{"GroupCannotBeCreated", {kAllowedGroup, kCreate, -1, EACCES},
                         {warning("Can not create scache group! Permission denied"),
                          error(kAllowedFailed)}},
        AllowedFaultCase{"ParameterCannotBeCreated", {kAllowedGroup, kSetCreating, -1, ENOSPC},
                         {warning("Can not create scache params! No space left on device"),
                          error(kAllowedFailed)}},
        AllowedFaultCase{"NewGroupTakesNothing", {kAllowedGroup, kSetCreating, 0, EINVAL},
                         {error(kAllowedFailed)}}),
    [](const auto &info) { return std::string(info.param.label); });

// sets.conf or the bootblock file replaced by something that is not a regular file: a FIFO
// would block the open until a writer comes, a directory cannot be read. Either must count
// as a missing file. Each case runs in a child that a timer ends, so a provisioning that
// blocks fails the case instead of hanging the test.
struct OddFileCase {
  const char *label;
  const char *path;  // below root()
  bool fifo;         // else a directory
  friend std::ostream &operator<<(std::ostream &os, const OddFileCase &c) { return os << c.label; }
};

class OddFiles : public Faults, public ::testing::WithParamInterface<OddFileCase> {};

TEST_P(OddFiles, CountAsMissing) {
  const OddFileCase &c = GetParam();
  write_bootblock("HWID=abc\n");
  write_sets_conf("abc=2\n");
  const std::string path = root() + "/" + c.path;
  // The regular file has to go first, because neither mkfifo() nor mkdir() replaces an existing
  // path.
  ASSERT_EQ(0, unlink(path.c_str()));
  ASSERT_EQ(0, c.fifo ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGALRM ends the process, so a blocked open turns into a child killed
    // by a signal, which the parent reports below.
    alarm(time_limits::scaled(5));
    libs_resolution_fill_allowed_resolution_sets_cache();
    // This text is a marker: if nothing was written it stays, the value is not empty and the case
    // fails. Counting as missing means that an empty value is written and the log says once that
    // all sets are used, without a warning or error.
    std::string value = "(not written)";
    const bool as_missing = read_allowed_sets(&value) && value.empty() &&
                            log_count("Using all resolution sets") == 1 &&
                            log_count("Allowed resolution sets") == 0 && problems().empty();
    // The verdict travels in the exit status, as a failed expectation inside the child would not
    // reach the parent's test result. _exit() also keeps the child from running on into the
    // remaining tests.
    _exit(as_missing ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddFiles,
    ::testing::Values(OddFileCase{"SetsConfFifo", "usr/share/resolutions/sets.conf", true},
                      OddFileCase{"SetsConfDirectory", "usr/share/resolutions/sets.conf", false},
                      OddFileCase{"BootblockFifo", "bootblock.conf", true},
                      OddFileCase{"BootblockDirectory", "bootblock.conf", false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(Faults, AllowedSetsWithoutTheirNulEndWithinTheBuffer) {
  // "2," over all 26 bytes: the value read is its first 25 bytes, "2,2,...,2", so only set 2
  // is allowed, and nothing past the buffer is ever read as part of the value.
  write_resolution_conf(restest::set_mode_conf(3, false, {{"One", "1920x1080", "1920x1080", ""},
                                                          {"Two", "1280x720", "1280x720", ""},
                                                          {"Three", "640x480", "640x480", ""}}));
  g_unterminated_allowed_sets = "2,";
  // The value as the load read it, from its account.
  ASSERT_TRUE(res::load_without_exit());
  const char *value = res::last_load_account().allowed_sets_value;
  const size_t size = sizeof res::last_load_account().allowed_sets_value;
  ASSERT_LT(strnlen(value, size), size);
  std::string expected;
  while (expected.size() + 1 < size) expected += "2,";
  expected.resize(size - 1);
  EXPECT_EQ(std::string(value), expected);
  uint32_t w = 0, h = 0;
  EXPECT_EQ(get_max_resolution_index(&w, &h, 2, 1), 1);
  EXPECT_EQ(get_max_resolution_index(&w, &h, 1, 1), 0) << "set 1 is not allowed";
}

}  // namespace
