// Where the status cache keeps its store: the folder named by STATUSCACHE_DIR, created
// only by sc_create_group, not writable by others, one store per folder.

#include "platform_test_util.h"

#include <cerrno>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace platformtest {
namespace {

class StoreDirTest : public StoreTest {};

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

TEST_F(StoreDirTest, AFullStoreRefusesWritesAndKeepsWhatItHas) {
  // Values of 8 MiB until the store is full; the write that does not fit stores nothing.
  ASSERT_EQ(0, create_group("G"));
  const std::string big(std::size_t{8} << 20, 'b');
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
  // Small values can still be read and written.
  EXPECT_EQ(1, put_int("G", "count", -1, 0));
  EXPECT_EQ(-1, get_int("G", "count"));
}

}  // namespace
}  // namespace platformtest
