// SPDX-License-Identifier: MIT
// A store folder removed, or moved away, and made again while a write is in progress: the
// write never mixes the old folder with the new one, so no write acknowledged in the new
// store is undone by one that began in the old.
//
// The moment a writer is about to publish its new file (test_statuscache_hooks.h), the case
// changes the store folder and lets another process write the new store.

#include "platform_test_util.h"
#include "test_statuscache_hooks.h"

#include <filesystem>

namespace platformtest {
namespace {

class RemadeStoreTest : public StoreTest {};

// The store holds a=1, b=1 when writer A begins a=2. While A is inside its write, the store
// goes and is made again with a=1, b=1 (or STATUSCACHE_DIR, a symbolic link, is pointed at
// another folder), and writer B in another process writes b=100 there, which it is told has
// been stored. A's write is not acknowledged (ENOENT), and the store that the name gives
// keeps a=1 and b=100.
TEST_F(RemadeStoreTest, AWriteThatBeganInTheOldFolderNeverLandsInTheNewOne) {
  enum class Change { kRemoved, kMovedAway, kLinkPointedElsewhere };
  const struct {
    const char *label;
    Change change;
  } cases[] = {{"removed", Change::kRemoved},
               {"moved away", Change::kMovedAway},
               {"a symbolic link pointed at another folder", Change::kLinkPointedElsewhere}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = store() + std::to_string(n++);
    const std::string link = dir + ".link";
    const bool linked = c.change == Change::kLinkPointedElsewhere;
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    if (linked) {
      ASSERT_EQ(0, symlink(dir.c_str(), link.c_str()));
    }
    const ScopedEnv env("STATUSCACHE_DIR", linked ? link : dir);
    ASSERT_EQ(0, create_group("G"));
    ASSERT_EQ(1, put_int("G", "a", 1));
    ASSERT_EQ(1, put_int("G", "b", 1));

    int b_status = -1;
    const std::function<void()> remake = [&] {
      std::error_code ignored;
      switch (c.change) {
        case Change::kRemoved:
          std::filesystem::remove_all(dir, ignored);
          break;
        case Change::kMovedAway:
          std::filesystem::rename(dir, dir + ".old", ignored);
          break;
        case Change::kLinkPointedElsewhere:
          mkdir((dir + ".other").c_str(), 0755);
          symlink((dir + ".other").c_str(), (link + ".new").c_str());
          std::filesystem::rename(link + ".new", link, ignored);
          break;
      }
      b_status = wait_for(spawn([] {
        if (create_group("G") != 0 || put_int("G", "a", 1) != 1 || put_int("G", "b", 1) != 1) {
          return 1;
        }
        return put_int("G", "b", 100, 0) == 1 ? 0 : 2;
      }));
    };
    g_before_publish.store(&remake);
    errno = 0;
    EXPECT_EQ(-1, put_int("G", "a", 2, 0));
    EXPECT_EQ(ENOENT, errno) << std::strerror(errno);
    ASSERT_EQ(nullptr, g_before_publish.load()) << "the writer never published a new file";
    ASSERT_EQ(0, b_status);

    EXPECT_EQ(100, get_int("G", "b"));
    EXPECT_EQ(1, get_int("G", "a"));
  }
}

}  // namespace
}  // namespace platformtest
