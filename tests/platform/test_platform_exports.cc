// SPDX-License-Identifier: MIT
// The stand-in libraries carry the device libraries' sonames and export exactly their C
// interface, without symbol versions.

#include <bootblock.h>
#include <statuscache.h>

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The path of the loaded object whose file name is name, or "".
std::string loaded_path(const std::string &name) {
  struct Search {
    std::string name;
    std::string path;
  } search{name, ""};
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        const auto slash = path.find_last_of('/');
        if (path.substr(slash == std::string::npos ? 0 : slash + 1) != s->name) return 0;
        s->path = path;
        return 1;
      },
      &search);
  return search.path;
}

constexpr unsigned char kNativeClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;

struct DynamicInfo {
  std::string soname;
  std::set<std::string> exports;  // defined global and weak symbols
  bool versioned = false;         // has a symbol version definition section
};

// Reads the dynamic symbol table and the soname of an ELF file of the running program's class
// (32-bit on armhf, 64-bit on arm64 and x86-64).
bool read_dynamic(const std::string &path, DynamicInfo *info) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < sizeof(ElfW(Ehdr))) return false;
  ElfW(Ehdr) eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != kNativeClass) return false;
  if (eh.e_shoff + std::size_t{eh.e_shnum} * sizeof(ElfW(Shdr)) > file.size()) return false;
  std::vector<ElfW(Shdr)> sections(eh.e_shnum);
  std::memcpy(sections.data(), file.data() + eh.e_shoff, eh.e_shnum * sizeof(ElfW(Shdr)));
  auto in_file = [&](const ElfW(Shdr) &s) { return s.sh_offset + s.sh_size <= file.size(); };
  auto string_at = [&](const ElfW(Shdr) &strtab, std::size_t offset) {
    return std::string(file.data() + strtab.sh_offset + offset);
  };
  bool found = false;
  for (const ElfW(Shdr) &s : sections) {
    if (!in_file(s) || s.sh_link >= sections.size()) continue;
    const ElfW(Shdr) &strtab = sections[s.sh_link];
    if (s.sh_type == SHT_GNU_verdef) info->versioned = true;
    if (s.sh_type == SHT_DYNSYM) {
      found = true;
      for (std::size_t i = 0; i < s.sh_size / sizeof(ElfW(Sym)); ++i) {
        ElfW(Sym) sym;
        std::memcpy(&sym, file.data() + s.sh_offset + i * sizeof sym, sizeof sym);
        const int bind = ELF64_ST_BIND(sym.st_info);  // the same as ELF32_ST_BIND
        if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
        info->exports.insert(string_at(strtab, sym.st_name));
      }
    }
    if (s.sh_type == SHT_DYNAMIC) {
      for (std::size_t i = 0; i < s.sh_size / sizeof(ElfW(Dyn)); ++i) {
        ElfW(Dyn) dyn;
        std::memcpy(&dyn, file.data() + s.sh_offset + i * sizeof dyn, sizeof dyn);
        if (dyn.d_tag == DT_SONAME) info->soname = string_at(strtab, dyn.d_un.d_val);
      }
    }
  }
  return found;
}

TEST(PlatformExports, EachLibraryHasItsSonameAndExportsOnlyItsInterface) {
  // Called so that both libraries are loaded.
  ASSERT_EQ(-1, sc_get_group(nullptr, nullptr, 0));
  ASSERT_EQ(nullptr, bootblock_get(nullptr));
  const struct {
    const char *soname;
    std::set<std::string> exports;
  } libraries[] = {
      {"libstatuscache.so.1", {"sc_get_group", "sc_set_group", "sc_create_group"}},
      {"libbootblock.so.2", {"bootblock_get"}},
  };
  for (const auto &library : libraries) {
    SCOPED_TRACE(library.soname);
    const std::string path = loaded_path(library.soname);
    ASSERT_FALSE(path.empty()) << "not loaded";
    DynamicInfo info;
    ASSERT_TRUE(read_dynamic(path, &info)) << path;
    EXPECT_EQ(library.soname, info.soname);
    EXPECT_EQ(library.exports, info.exports);
    EXPECT_FALSE(info.versioned);
  }
}

}  // namespace
