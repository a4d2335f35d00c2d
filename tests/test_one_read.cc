// SPDX-License-Identifier: MIT
// Every channel query answers from one read of its source's ACTIVE_SET: a query that read it
// twice could take its list from one set and its default from another while the record
// changes. The status-cache reader of this program counts the reads of ACTIVE_SET and, to
// show the fault where there is one, writes the record anew after each read.
#include <dlfcn.h>
#include <resolution.h>
#include <statuscache.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "fixtures/library_fixture.h"

namespace {

int g_active_set_reads = 0;
bool g_flip = false;

using GroupCall = int (*)(const char *, scache_param **, int);

}  // namespace

// Takes the place of the platform library's reader for the library linked into this program.
extern "C" int sc_get_group(const char *group, scache_param **params, int flags) {
  static const GroupCall real_get = reinterpret_cast<GroupCall>(dlsym(RTLD_NEXT, "sc_get_group"));
  static const GroupCall real_set = reinterpret_cast<GroupCall>(dlsym(RTLD_NEXT, "sc_set_group"));
  const int count = real_get(group, params, flags);
  const bool active_set = group != nullptr && std::strcmp(group, "RESOLUTIONS_IS0") == 0 &&
                          params != nullptr && params[0] != nullptr && params[1] == nullptr &&
                          std::strcmp(params[0]->name, "ACTIVE_SET") == 0;
  if (!active_set) return count;
  ++g_active_set_reads;
  if (g_flip && count == 1) {
    int32_t next = 0;
    std::memcpy(&next, params[0]->data, sizeof next);
    next = next == 0 ? 1 : 0;
    scache_param param = {"ACTIVE_SET", sizeof next, &next, 1};
    scache_param *written[] = {&param, nullptr};
    real_set(group, written, 0);
  }
  return count;
}

namespace {

using restest::LibraryTest;
using restest::SetGroup;
using restest::set_mode_conf;

// Two sets whose defaults are of other aspect classes (16:9, 4:3).
const SetGroup kWide = {"Wide", "1920x1080", "1920x1080,1280x720,640x480", ""};
const SetGroup kNarrow = {"Narrow", "640x480", "1920x1080,1280x720,640x480", ""};

struct QueryCase {
  const char *name;
  std::function<void()> call;
};

void PrintTo(const QueryCase &c, std::ostream *os) { *os << c.name; }

class OneRead : public LibraryTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(OneRead, AQueryReadsTheActiveSetOnce) {
  write_resolution_conf(set_mode_conf(2, false, {kWide, kNarrow}));
  set_allowed_sets("");
  set_active_set(0, 0);
  libs_resolution_init();
  g_active_set_reads = 0;
  g_flip = true;
  GetParam().call();
  g_flip = false;
  EXPECT_EQ(g_active_set_reads, 1);
}

void keep(const void *p) { EXPECT_NE(p, nullptr); }

const QueryCase kQueries[] = {
    {"ListAll", [] { keep(get_resolution_list_all(1)); }},
    {"List", [] { keep(get_resolution_list(1)); }},
    {"Check", [] { check_resolution("640x480", 0, 1); }},
    {"CheckFlags", [] { keep(check_resolution_flags("640x480", 0, 1)); }},
    {"Available", [] { libs_resolution_is_resolution_available(1, "640x480"); }},
    {"AllCodecs", [] { libs_resolution_is_resolution_for_all_codecs(1, "640x480"); }},
    {"String", [] { std::free(get_resolutions_string(1, 0)); }},
    {"Max",
     [] {
       uint32_t w = 0, h = 0;
       get_max_resolution(&w, &h, 1);
     }},
    {"MaxName", [] { libs_resolution_max_resolution(0, 1); }},
    {"Minimum", [] { get_minimum_resolution(1); }},
    {"Default", [] { get_default_resolution(1); }},
    {"DefaultName", [] { g_free(libs_resolution_default_resolution_name(1)); }},
    {"DefaultAspect", [] { get_default_aspect_ratio(1); }},
    {"AspectName", [] { libs_resolution_get_aspect_ratio(1); }},
    {"MaximumOfTheDefaultsKind", [] { get_maximum_resolution_aspect(1); }},
    {"MinimumOfTheDefaultsKind", [] { get_minimum_resolution_aspect(1); }},
    {"Analytics",
     [] {
       int w = 0, h = 0;
       get_analytics_resolution_channel(&w, &h, 640 * 480, 1);
     }},
    {"Motion", [] { std::free(resolution_motion_detection_resolution()); }},
};

INSTANTIATE_TEST_SUITE_P(Queries, OneRead, ::testing::ValuesIn(kQueries),
                         [](const ::testing::TestParamInfo<QueryCase> &info) {
                           return std::string(info.param.name);
                         });

// Motion detection searches the list for the default's aspect class: both must come from the
// set that was active when it read. Set Wide alone gives 80x45 (1280x720 halved, 640x480 is
// 4:3 and skipped); Wide's list searched with Narrow's class (4:3) would give 80x60.
TEST_F(LibraryTest, MotionTakesListAndDefaultFromOneSet) {
  write_resolution_conf(set_mode_conf(2, false, {kWide, kNarrow}));
  set_allowed_sets("");
  set_active_set(0, 0);
  libs_resolution_init();
  g_flip = true;
  char *text = resolution_motion_detection_resolution();
  g_flip = false;
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "80x45");
  std::free(text);
}

}  // namespace
