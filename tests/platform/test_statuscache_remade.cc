// SPDX-License-Identifier: MIT
// A store folder removed, or moved away, and made again while a write is in progress: the
// write never mixes the old folder with the new one, so no write acknowledged in the new
// store is undone by one that began in the old.
//
// The program stands between the stand-in and the C library's unlink()/unlinkat(): when a
// case asks for it, the moment a writer clears the way for its new file, the case changes
// the store folder and lets another process write the new store.

#include "platform_test_util.h"

#include <atomic>
#include <filesystem>

#include <dlfcn.h>
#include <fcntl.h>

namespace platformtest {
namespace {

// What the next clearing of a writer's new file runs first, once.
std::atomic<const std::function<void()> *> g_before_new_file{nullptr};

bool names_new_file(const char *path) {
  const std::size_t n = std::strlen(path);
  return n >= 5 && std::strcmp(path + n - 5, "..new") == 0;
}

void maybe_intervene(const char *path) {
  if (!names_new_file(path)) return;
  if (const std::function<void()> *hook = g_before_new_file.exchange(nullptr)) (*hook)();
}

}  // namespace
}  // namespace platformtest

extern "C" int unlink(const char *path) {
  static auto *real = reinterpret_cast<int (*)(const char *)>(dlsym(RTLD_NEXT, "unlink"));
  platformtest::maybe_intervene(path);
  return real(path);
}

extern "C" int unlinkat(int dir, const char *path, int flags) {
  static auto *real =
      reinterpret_cast<int (*)(int, const char *, int)>(dlsym(RTLD_NEXT, "unlinkat"));
  platformtest::maybe_intervene(path);
  return real(dir, path, flags);
}

namespace platformtest {
namespace {

class RemadeStoreTest : public StoreTest {};

// The store holds a=1, b=1 when writer A begins a=2. While A is inside its write, the store
// goes and is made again with a=1, b=1, and writer B in another process writes b=100, which
// it is told has been stored. Whatever A returns, the new store keeps a=1 and b=100.
TEST_F(RemadeStoreTest, AWriteThatBeganInTheOldFolderNeverLandsInTheNewOne) {
  enum class Change { kRemoved, kMovedAway };
  const struct {
    const char *label;
    Change change;
  } cases[] = {{"removed", Change::kRemoved}, {"moved away", Change::kMovedAway}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = store() + std::to_string(n++);
    const ScopedEnv env("STATUSCACHE_DIR", dir);
    ASSERT_EQ(0, create_group("G"));
    ASSERT_EQ(1, put_int("G", "a", 1));
    ASSERT_EQ(1, put_int("G", "b", 1));

    int b_status = -1;
    const std::function<void()> remake = [&] {
      std::error_code ignored;
      if (c.change == Change::kRemoved) {
        std::filesystem::remove_all(dir, ignored);
      } else {
        std::filesystem::rename(dir, dir + ".old", ignored);
      }
      b_status = wait_for(spawn([] {
        if (create_group("G") != 0 || put_int("G", "a", 1) != 1 || put_int("G", "b", 1) != 1) {
          return 1;
        }
        return put_int("G", "b", 100, 0) == 1 ? 0 : 2;
      }));
    };
    g_before_new_file.store(&remake);
    const int a_written = put_int("G", "a", 2, 0);
    ASSERT_EQ(nullptr, g_before_new_file.load()) << "the writer never made a new file";
    ASSERT_EQ(0, b_status);

    EXPECT_EQ(100, get_int("G", "b"));
    EXPECT_EQ(1, get_int("G", "a"));
    // A folder moved away keeps its own store, with A's write in it when A stored it.
    if (c.change == Change::kMovedAway) {
      const ScopedEnv old_store("STATUSCACHE_DIR", dir + ".old");
      EXPECT_EQ(a_written == 1 ? 2 : 1, get_int("G", "a"));
      EXPECT_EQ(1, get_int("G", "b"));
    }
  }
}

}  // namespace
}  // namespace platformtest
