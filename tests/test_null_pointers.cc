// SPDX-License-Identifier: MIT
// The header's one rule for NULL pointers, over every function that takes a pointer: a NULL
// output is not stored (the other outputs are), a NULL name names nothing, and a NULL array
// with a count above 0 is refused with LOG_ERR and the function's failure result.
#include <resolution.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;
using restest::set_mode_conf;

struct NullCase {
  const char *label;
  std::function<std::string()> call;  // the call with a NULL, and what it gave back
  const char *result;
  const char *error;  // the LOG_ERR line the call logs; nullptr: it logs none
  friend std::ostream &operator<<(std::ostream &os, const NullCase &c) { return os << c.label; }
};

std::string size(uint32_t width, uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}
std::string entry_name(const resolution_entry &e) { return e.name ? e.name : "(terminator)"; }

// Each maximum query with the width left out: the height alone is stored. 0 marks an output
// that was not written.
template <typename Query>
std::string height_only(Query query) {
  uint32_t height = 0;
  const std::string result = query(&height);
  return result + "height " + std::to_string(height);
}

class NullPointers : public LibraryTest, public ::testing::WithParamInterface<NullCase> {};

TEST_P(NullPointers, FollowTheOneRule) {
  write_resolution_conf(set_mode_conf(1, false, {{"Only", "1280x720", "1920x1080,1280x720", ""}}));
  write_maxresolution_conf("[MaxResolution]\n1920x1080=1920x1080\n");
  set_active_set(0, 0);
  set_allowed_sets("");
  const NullCase &c = GetParam();
  EXPECT_EQ(c.call(), c.result);
  int errors = 0;
  for (const restest::LogLine &line : restest::log_lines()) {
    if (line.priority != LOG_ERR) continue;
    ++errors;
    EXPECT_TRUE(c.error && line.text == c.error) << line.text;
  }
  EXPECT_EQ(errors, c.error ? 1 : 0) << log_text();
}

const NullCase kCases[] = {
    // Outputs: not stored where NULL.
    {"MaxResolutionWidth",
     [] { return height_only([](uint32_t *h) { get_max_resolution(nullptr, h, 1); return ""; }); },
     "height 1080", nullptr},
    {"MaxResolutionHeight",
     [] {
       uint32_t width = 0;
       get_max_resolution(&width, nullptr, 1);
       return "width " + std::to_string(width);
     },
     "width 1920", nullptr},
    {"MaxResolutionNonHidden",
     [] {
       return height_only([](uint32_t *h) { get_max_resolution_non_hidden(nullptr, h, 1); return ""; });
     },
     "height 1080", nullptr},
    {"MaxResolutionOfSetNumber",
     [] {
       libs_resolution_init();
       return height_only([](uint32_t *h) { get_max_resolution_r(nullptr, h, 1, 1); return ""; });
     },
     "height 1080", nullptr},
    {"MaxResolutionNonHiddenOfSetNumber",
     [] {
       libs_resolution_init();
       return height_only(
           [](uint32_t *h) { get_max_resolution_non_hidden_r(nullptr, h, 1, 1); return ""; });
     },
     "height 1080", nullptr},
    {"MaxResolutionByName",
     [] {
       return height_only([](uint32_t *h) {
         return std::to_string(get_max_resolution_name(nullptr, h, "Only", 1)) + " ";
       });
     },
     "1 height 1080", nullptr},
    {"MaxResolutionByIndex",
     [] {
       return height_only([](uint32_t *h) {
         return std::to_string(get_max_resolution_index(nullptr, h, 1, 1)) + " ";
       });
     },
     "1 height 1080", nullptr},
    {"AnalyticsWidth",
     [] {
       int height = 0;
       const int result = get_analytics_resolution_channel(nullptr, &height, 1 << 30, 1);
       return std::to_string(result) + " height " + std::to_string(height);
     },
     "1 height 270", nullptr},
    {"AnalyticsHeight",
     [] {
       int width = 0;
       const int result = get_analytics_resolution(&width, nullptr, 1 << 30);
       return std::to_string(result) + " width " + std::to_string(width);
     },
     "1 width 480", nullptr},
    {"AspectNumerator",
     [] {
       int denominator = 0;
       get_aspect_numbers(RES_ASPECT_16_10, nullptr, &denominator);
       return "denominator " + std::to_string(denominator);
     },
     "denominator 10", nullptr},
    {"SplitCount",
     [] {
       char **pieces = string_split("a;b", ';', nullptr);
       std::string joined;
       for (char **p = pieces; *p; ++p) {
         joined += std::string(joined.empty() ? "" : "|") + *p;
         free(*p);
       }
       free(pieces);
       return joined;
     },
     "a|b", nullptr},
    // Names: a NULL names nothing.
    {"SplitText",
     [] {
       int count = -1;
       char **pieces = string_split(nullptr, ';', &count);
       return std::string(pieces ? "pieces" : "NULL") + " " + std::to_string(count);
     },
     "NULL 0", nullptr},
    {"CheckResolution", [] { return entry_name(check_resolution(nullptr, 0, 1)); },
     "(terminator)", nullptr},
    {"CheckResolutionTypeFlags",
     [] { return entry_name(*check_resolution_type_flags(nullptr, 0, 0, 1)); }, "(terminator)",
     nullptr},
    {"CheckResolutionFlags", [] { return entry_name(*check_resolution_flags(nullptr, 0, 1)); },
     "(terminator)", nullptr},
    {"ResolutionAvailable",
     [] { return std::to_string(libs_resolution_is_resolution_available(1, nullptr)); }, "0",
     nullptr},
    {"ResolutionForAllCodecs",
     [] { return std::to_string(libs_resolution_is_resolution_for_all_codecs(1, nullptr)); },
     "0", nullptr},
    {"MaxResolutionOfNoSetName",
     [] {
       uint32_t width = 0, height = 0;
       const int named = get_max_resolution_name(&width, &height, nullptr, 1);
       return std::to_string(named) + " " + size(width, height);
     },
     "0 1920x1080", nullptr},
    // Arrays: refused while their count is above 0.
    {"FillCacheSets", [] { return std::to_string(libs_resolution_fill_cache(1, nullptr)); }, "1",
     "No resolution sets given for 1 sources"},
    {"FillMaxResolutionCacheSizes",
     [] { return std::to_string(libs_resolution_fill_max_resolution_cache(1, nullptr)); }, "0",
     "No maximum sizes given for 1 sources"},
};

INSTANTIATE_TEST_SUITE_P(Functions, NullPointers, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.label); });

}  // namespace
