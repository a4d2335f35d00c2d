// SPDX-License-Identifier: MIT
// The library's plain key-file reader against GLib's own on the same bytes.
//
// Input: the bytes of one configuration file, loaded once by res::ConfigFile and once by
// g_key_file_load_from_data() without flags.
//
// Checked: both load or both fail, and a failure carries GLib's domain, code and message.
// When the plain reader kept the text, GLib has exactly its groups, each with exactly its
// keys, in the same order, and for every key the same raw value (g_key_file_get_value()), the
// same string (g_key_file_get_string()), and the same integer and boolean with the same
// errors. Missing groups and keys are asked for too: the same answer, the same error. When
// the text went to GLib, every answer is GLib's by construction and is checked the same way.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_file.h"
#include "common/glib_util.h"
#include "fuzz_support.h"

namespace {

using res::ConfigFile;
using res::Error;
using res::GChars;

struct StrvFree {
  void operator()(char **strv) const noexcept { g_strfreev(strv); }
};
using Strv = std::unique_ptr<char *, StrvFree>;

// Both errors unset, or both set with the same domain, code and message.
bool same_error(const Error &ours, const Error &glib, GError **a, GError **b) {
  if (static_cast<bool>(ours) != static_cast<bool>(glib)) return false;
  if (!ours) return true;
  return (*a)->domain == (*b)->domain && (*a)->code == (*b)->code &&
         std::string_view(ours.message()) == glib.message();
}

// Every read the library makes, of one group and key, answered alike.
void check_key(ConfigFile &ours, GKeyFile *glib, const char *group, const char *key) {
  FUZZ_CHECK(ours.has_key(group, key) == (g_key_file_has_key(glib, group, key, nullptr) != FALSE));
  {
    Error a, b;
    GChars mine(ours.string(group, key, a.out()));
    GChars theirs(g_key_file_get_string(glib, group, key, b.out()));
    FUZZ_CHECK((mine == nullptr) == (theirs == nullptr));
    if (mine) FUZZ_CHECK(std::string_view(mine.get()) == theirs.get());
    FUZZ_CHECK(same_error(a, b, a.out(), b.out()));
    GChars quiet(ours.string(group, key, nullptr));
    FUZZ_CHECK((quiet == nullptr) == (theirs == nullptr));
  }
  {
    Error a, b;
    const int mine = ours.integer(group, key, a.out());
    const int theirs = g_key_file_get_integer(glib, group, key, b.out());
    FUZZ_CHECK(mine == theirs);
    FUZZ_CHECK(same_error(a, b, a.out(), b.out()));
  }
  {
    Error a, b;
    const bool mine = ours.boolean(group, key, a.out());
    const bool theirs = g_key_file_get_boolean(glib, group, key, b.out()) != FALSE;
    FUZZ_CHECK(mine == theirs);
    FUZZ_CHECK(same_error(a, b, a.out(), b.out()));
  }
}

// The plain reader's groups, keys and values are GLib's, in GLib's order.
void check_plain_table(const ConfigFile &ours, GKeyFile *glib) {
  gsize groups = 0;
  Strv glib_groups(g_key_file_get_groups(glib, &groups));
  FUZZ_CHECK(groups == ours.group_count());
  for (size_t g = 0; g < groups; ++g) {
    const std::string name(ours.group_name(g));
    FUZZ_CHECK(name == glib_groups.get()[g]);
    gsize keys = 0;
    Strv glib_keys(g_key_file_get_keys(glib, name.c_str(), &keys, nullptr));
    FUZZ_CHECK(glib_keys != nullptr);
    FUZZ_CHECK(keys == ours.key_count(g));
    for (size_t k = 0; k < keys; ++k) {
      FUZZ_CHECK(ours.key(g, k) == glib_keys.get()[k]);
      GChars raw(g_key_file_get_value(glib, name.c_str(), glib_keys.get()[k], nullptr));
      FUZZ_CHECK(raw != nullptr && ours.value(g, k) == raw.get());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::setup_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  ConfigFile ours;
  Error our_error;
  const bool our_load = ours.load_text(text, size, our_error.out());

  res::KeyFile glib = res::make_key_file();
  Error glib_error;
  const bool glib_load =
      g_key_file_load_from_data(glib.get(), text, size, G_KEY_FILE_NONE, glib_error.out()) != FALSE;
  FUZZ_CHECK(our_load == glib_load);
  FUZZ_CHECK(same_error(our_error, glib_error, our_error.out(), glib_error.out()));
  if (!glib_load) return 0;
  if (ours.plain()) check_plain_table(ours, glib.get());

  // Every group and key GLib has, and some it may not have.
  std::vector<std::string> groups;
  Strv glib_groups(g_key_file_get_groups(glib.get(), nullptr));
  for (char **g = glib_groups.get(); *g != nullptr; ++g) groups.push_back(*g);
  groups.push_back("MissingGroup");
  for (const std::string &group : groups) {
    FUZZ_CHECK(ours.has_group(group.c_str()) ==
               (g_key_file_has_group(glib.get(), group.c_str()) != FALSE));
    std::vector<std::string> keys = {"MissingKey"};
    Strv glib_keys(g_key_file_get_keys(glib.get(), group.c_str(), nullptr, nullptr));
    for (char **k = glib_keys ? glib_keys.get() : nullptr; k != nullptr && *k != nullptr; ++k)
      keys.push_back(*k);
    for (const std::string &key : keys) check_key(ours, glib.get(), group.c_str(), key.c_str());
  }
  return 0;
}
