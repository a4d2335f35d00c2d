// SPDX-License-Identifier: MIT
// Where the status cache keeps its store: the folder named by STATUSCACHE_DIR, looked up on
// every call, created only by sc_create_group, not writable by others, one store per folder.

#include "platform_test_util.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <climits>

#include <sys/stat.h>

namespace platformtest {
namespace {

class StoreDirTest : public StoreTest {};

// The integer P of group G in the store at dir.
std::optional<std::int32_t> get_int_in(const std::string &dir) {
  const ScopedEnv env("STATUSCACHE_DIR", dir);
  return get_int("G", "P");
}

mode_t mode_of(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
  return st.st_mode & 07777;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ScopedUmask(const ScopedUmask &) = delete;
  ScopedUmask &operator=(const ScopedUmask &) = delete;
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

TEST_F(StoreDirTest, ReadsAndWritesOnAMissingFolderFailAndCreateNothing) {
  std::int32_t value = 1;
  Params params;
  params.add("P", 0, &value, sizeof value);
  errno = 0;
  EXPECT_EQ(-1, sc_get_group("G", params.get(), 0));
  EXPECT_EQ(ENOENT, errno);
  errno = 0;
  EXPECT_EQ(-1, sc_set_group("G", params.get(), 2));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_TRUE(list_tree(root()).empty());
}

TEST_F(StoreDirTest, AnEmptyFolderIsAnEmptyStoreAndStaysEmpty) {
  ASSERT_EQ(0, mkdir(store().c_str(), 0755));
  std::int32_t value = 1;
  Params params;
  params.add("P", 1, &value, sizeof value);
  errno = 0;
  EXPECT_EQ(-1, sc_get_group("G", params.get(), 0));
  EXPECT_EQ(ENOENT, errno);
  errno = 0;
  EXPECT_EQ(-1, sc_set_group("G", params.get(), 2));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_TRUE(list_tree(store()).empty());

  EXPECT_EQ(0, create_group("G"));
  EXPECT_EQ(1, sc_set_group("G", params.get(), 2));
  EXPECT_EQ(1, get_int("G", "P"));
}

TEST_F(StoreDirTest, CreatedFoldersAndFilesAreNotWritableByOthersWhateverTheUmask) {
  for (mode_t mask : {mode_t{0}, mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const ScopedUmask scoped(mask);
    const std::string top = root() + "/umask" + std::to_string(mask);
    const std::string dir = top + "/nested/store";
    const ScopedEnv env("STATUSCACHE_DIR", dir);
    ASSERT_EQ(0, create_group("G"));
    ASSERT_EQ(1, put_int("G", "P", 1));
    for (const std::string &d : {top, top + "/nested", dir}) EXPECT_EQ(0755u, mode_of(d)) << d;
    const auto files = list_tree(dir);
    EXPECT_FALSE(files.empty());
    for (const std::string &f : files) {
      const mode_t mode = mode_of(dir + "/" + f);
      EXPECT_EQ(0u, mode & ~mode_t{0644}) << f << " has mode " << std::oct << mode;
      EXPECT_NE(0u, mode & S_IRUSR) << f;
    }
  }
}

TEST_F(StoreDirTest, TheFolderIsLookedUpOnEveryCall) {
  const std::string other = root() + "/other";
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "P", 1));
  {
    const ScopedEnv env("STATUSCACHE_DIR", other);
    errno = 0;
    EXPECT_EQ(std::nullopt, get_int("G", "P"));
    EXPECT_EQ(ENOENT, errno);
    ASSERT_EQ(0, create_group("G"));
    ASSERT_EQ(1, put_int("G", "P", 2));
    EXPECT_EQ(2, get_int("G", "P"));
  }
  EXPECT_EQ(1, get_int("G", "P"));
  const ScopedEnv env("STATUSCACHE_DIR", other);
  EXPECT_EQ(2, get_int("G", "P"));
}

TEST_F(StoreDirTest, SpellingsOfOneFolderShareOneStore) {
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "P", 1));
  const std::string spellings[] = {store() + "/", store() + "/.", root() + "//store",
                                   root() + "/../" +
                                       root().substr(root().find_last_of('/') + 1) + "/store"};
  int value = 1;
  for (const std::string &spelling : spellings) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(value, get_int("G", "P"));
    {
      const ScopedEnv env("STATUSCACHE_DIR", spelling);
      EXPECT_EQ(value, get_int("G", "P"));
      EXPECT_EQ(1, put_int("G", "P", ++value));
      // Another process uses the store meanwhile.
      const pid_t child = spawn([&] { return put_int("G", "P", value + 100) == 1 ? 0 : 1; });
      EXPECT_EQ(0, wait_for(child));
      EXPECT_EQ(value + 100, get_int("G", "P"));
      EXPECT_EQ(1, put_int("G", "P", ++value));
    }
    EXPECT_EQ(value, get_int("G", "P"));
  }
}

TEST_F(StoreDirTest, AFileInPlaceOfTheFolderIsAnError) {
  std::ofstream(store()) << "not a folder";
  errno = 0;
  EXPECT_EQ(-1, create_group("G"));
  EXPECT_EQ(ENOTDIR, errno);
  errno = 0;
  EXPECT_EQ(std::nullopt, get_int("G", "P"));
  EXPECT_EQ(ENOTDIR, errno);

  const ScopedEnv env("STATUSCACHE_DIR", store() + "/below");
  errno = 0;
  EXPECT_EQ(-1, create_group("G"));
  EXPECT_EQ(ENOTDIR, errno);
}

TEST_F(StoreDirTest, AFullGroupRefusesWritesAndKeepsWhatItHas) {
  // Values of 64 KiB until the group is full; the write that does not fit stores nothing.
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(0, create_group("OTHER"));
  const std::string big(std::size_t{64} << 10, 'b');
  int stored = 0;
  int result = 0;
  for (int i = 1; i <= 64; ++i) {
    std::string value = big;
    std::int32_t count = i;
    const std::string name = "big" + std::to_string(i);
    Params params;
    params.add("count", 1, &count, 4).add(name.c_str(), 3, value.data(), value.size() + 1);
    errno = 0;
    result = sc_set_group("G", params.get(), 2);
    if (result != 2) break;
    stored = i;
  }
  EXPECT_EQ(-1, result);
  EXPECT_EQ(ENOSPC, errno);
  ASSERT_GT(stored, 0);
  EXPECT_EQ(stored, get_int("G", "count"));
  EXPECT_EQ(big, get_string("G", ("big" + std::to_string(stored)).c_str(), big.size() + 1));
  EXPECT_EQ(std::nullopt,
            get_string("G", ("big" + std::to_string(stored + 1)).c_str(), big.size() + 1, 0));
  // Small values can still be written, in that group and in others.
  EXPECT_EQ(1, put_int("G", "count", -1, 0));
  EXPECT_EQ(-1, get_int("G", "count"));
  EXPECT_EQ(1, put_string("OTHER", "S", big));
  EXPECT_EQ(big, get_string("OTHER", "S", big.size() + 1));
}

// A relative STATUSCACHE_DIR names a folder below the current directory of each call.
TEST_F(StoreDirTest, ARelativeFolderFollowsTheCurrentDirectory) {
  char old_cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(old_cwd, sizeof old_cwd));
  for (const char *d : {"/one", "/two"}) ASSERT_EQ(0, mkdir((root() + d).c_str(), 0755));
  const ScopedEnv env("STATUSCACHE_DIR", "store");
  ASSERT_EQ(0, chdir((root() + "/one").c_str()));
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "P", 1));
  ASSERT_EQ(0, chdir((root() + "/two").c_str()));
  EXPECT_EQ(std::nullopt, get_int("G", "P"));
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "P", 2));
  ASSERT_EQ(0, chdir((root() + "/one").c_str()));
  EXPECT_EQ(1, get_int("G", "P"));
  EXPECT_EQ(1, put_int("G", "P", 3, 0));
  ASSERT_EQ(0, chdir(old_cwd));
  EXPECT_EQ(3, get_int_in(root() + "/one/store"));
  EXPECT_EQ(2, get_int_in(root() + "/two/store"));
}

// A store deleted and made again by another process is the store of the next call, for a
// process that only reads as for one that writes.
TEST_F(StoreDirTest, AStoreDeletedAndMadeAgainIsSeenAtTheNextCall) {
  auto make = [](std::int32_t value) {
    return spawn([value] { return create_group("G") == 0 && put_int("G", "P", value) == 1 ? 0 : 1; });
  };
  ASSERT_EQ(0, wait_for(make(1)));
  EXPECT_EQ(1, get_int("G", "P"));
  for (std::int32_t round = 2; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove_all(store());
    errno = 0;
    EXPECT_EQ(std::nullopt, get_int("G", "P"));
    EXPECT_EQ(ENOENT, errno);
    ASSERT_EQ(0, wait_for(make(round)));
    EXPECT_EQ(round, get_int("G", "P"));
  }
  EXPECT_EQ(1, put_int("G", "P", 9, 0));
  EXPECT_EQ(9, get_int("G", "P"));
}

// Nothing of the store stays open between calls, so nothing reaches a program that a
// process executes, nor is held by a thread that ended or a child that was forked.
TEST_F(StoreDirTest, NoDescriptorOutlivesACall) {
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "P", 1));
  EXPECT_EQ(1, get_int("G", "P"));
  EXPECT_EQ(std::nullopt, get_int("MISSING", "P"));
  EXPECT_EQ(0, create_group("G"));
  EXPECT_EQ(std::vector<std::string>{}, descriptors_below(store()));
  // The same in a child that uses the store after fork().
  EXPECT_EQ(0, wait_for(spawn([&] {
    if (put_int("G", "P", 2, 0) != 1 || get_int("G", "P") != 2) return 1;
    return descriptors_below(store()).empty() ? 0 : 2;
  })));
}

}  // namespace
}  // namespace platformtest
