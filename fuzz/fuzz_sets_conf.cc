// SPDX-License-Identifier: MIT
// libs_resolution_fill_allowed_resolution_sets_cache() on arbitrary sets.conf files and
// hardware identities.
//
// Input: the bytes up to the first line feed are the one line of the bootblock file (so
// "HWID=VC4200-DUAL" gives that identity, any other line none); the bytes after it are
// sets.conf, byte for byte. An input without a line feed leaves sets.conf missing.
// A seed is therefore written as: printf 'HWID=VC4200-DUAL\n' | cat - sets.conf
//
// Checked after each call: RESOLUTIONSET of RESOLUTIONS_ALLOWED_SETS was rewritten (a
// sentinel that no call can write is stored before), reads back NUL-terminated, is shorter
// than the 1024-byte window, and equals the value that the file's rules give: the rest of the
// first line of the window (a line feed, then the file's first 1021 bytes up to a NUL, less a
// leading UTF-8 byte-order mark) that
// begins with "<identity>=" (the identity without a CR that ends its line), or "" when the
// file, the identity or the entry is missing or the identity is longer than 16 characters.
// The call must not initialize the library. The account of the lookup, run without writing
// before the call, must tell the same: the value of the entry it found (none for ""
// unless the entry is empty), and the file's bytes as read.
#include <resolution.h>
#include <statuscache.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "account/provision_account.h"
#include "fuzz_support.h"

namespace {

constexpr const char *kGroup = "RESOLUTIONS_ALLOWED_SETS";
constexpr const char *kSetsConf = "usr/share/resolutions/sets.conf";
constexpr size_t kWindow = 1024;
constexpr size_t kFileBytes = kWindow - 3;
constexpr size_t kMaxIdentity = 16;
// Contains a line feed, which a value never does.
constexpr const char kSentinel[] = "stale\n";

int write_value(const char *value) {
  scache_param param = {"RESOLUTIONSET", std::strlen(value) + 1, const_cast<char *>(value), 3};
  scache_param *list[] = {&param, nullptr};
  int written = sc_set_group(kGroup, list, 0);
  if (written < 0 && sc_create_group(kGroup, 100, 0) == 0) written = sc_set_group(kGroup, list, 2);
  return written;
}

// The value the provisioning must write for this bootblock line and sets.conf.
std::string expected_value(std::string_view bootblock_line, bool have_file,
                           std::string_view file) {
  if (!have_file) return "";
  // The bootblock stand-in skips a UTF-8 byte-order mark at the start of its file.
  if (bootblock_line.substr(0, 3) == "\xef\xbb\xbf") bootblock_line.remove_prefix(3);
  constexpr std::string_view kKey = "HWID=";
  if (bootblock_line.substr(0, kKey.size()) != kKey) return "";
  std::string_view identity = bootblock_line.substr(kKey.size());
  // The bootblock file's line ends with the line feed written after it; a CR before that
  // ends it as well.
  if (!identity.empty() && identity.back() == '\r') identity.remove_suffix(1);
  identity = identity.substr(0, identity.find('\0'));  // handed over as a C string
  if (identity.size() > kMaxIdentity) return "";

  std::string window = "\n";
  window.append(file.substr(0, kFileBytes));
  if (window.back() != '\n') window += '\n';
  window.resize(std::strlen(window.c_str()));  // a NUL byte ends the text
  // A UTF-8 byte-order mark before the first line is no part of it.
  if (window.compare(1, 3, "\xef\xbb\xbf") == 0) window.erase(1, 3);

  std::string pattern = "\n";
  pattern.append(identity);
  pattern += '=';
  const size_t entry = window.find(pattern);
  if (entry == std::string::npos) return "";
  const size_t start = entry + pattern.size();
  return window.substr(start, window.find('\n', start) - start);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::setup_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const size_t line_end = input.find('\n');
  const bool have_file = line_end != std::string_view::npos;
  const std::string_view line = input.substr(0, line_end);
  const std::string_view file = have_file ? input.substr(line_end + 1) : std::string_view();

  std::string bootblock(line);
  bootblock += '\n';
  fuzzsupport::write_file("bootblock.conf", bootblock);
  if (have_file) {
    fuzzsupport::write_file(kSetsConf, file);
  } else {
    fuzzsupport::remove_file(kSetsConf);
  }
  FUZZ_CHECK(write_value(kSentinel) == 1);
  const res::AllowedSetsAccount account = res::look_up_allowed_sets(1 << 20);

  libs_resolution_fill_allowed_resolution_sets_cache();
  FUZZ_CHECK(libs_resolution_is_initialized() == 0);

  // Room for far more than any value; the bytes behind the value must stay as they were.
  std::vector<char> buffer(4 * kWindow, '\x7f');
  scache_param param = {"RESOLUTIONSET", buffer.size(), buffer.data(), 0};
  scache_param *list[] = {&param, nullptr};
  FUZZ_CHECK(sc_get_group(kGroup, list, 0) == 1);
  const size_t length = strnlen(buffer.data(), buffer.size());
  FUZZ_CHECK(length < kWindow);
  for (size_t i = length + 1; i < buffer.size(); ++i) FUZZ_CHECK(buffer[i] == '\x7f');

  const std::string value(buffer.data(), length);
  FUZZ_CHECK(value != kSentinel);
  FUZZ_CHECK(value.find('\n') == std::string::npos);
  FUZZ_CHECK(value == expected_value(line, have_file, file));

  const bool found = account.entry.lookup == res::EntryLookup::kFound;
  FUZZ_CHECK(found ? account.entry.value == value : value.empty());
  FUZZ_CHECK(!account.wrote);
  if (have_file) {
    FUZZ_CHECK(account.sets_conf.state == res::SetsConfState::kRead);
    FUZZ_CHECK(account.sets_conf.bytes + account.sets_conf.beyond == file);
  }
  if (found) {
    const res::SetsConfEntry &e = account.entry;
    FUZZ_CHECK(file.substr(e.value_start, e.value.size()) == e.value);
    FUZZ_CHECK(file.substr(e.line_start, e.line_text.size()) == e.line_text);
    FUZZ_CHECK(e.line_start == 0 || file[e.line_start - 1] == '\n' ||
               (e.line_start == 3 && account.sets_conf.byte_order_mark));
  }
  return 0;
}
