// SPDX-License-Identifier: MIT
// Links inside a --root tree, as firmware trees hold them, lead where they would on the
// device: an absolute target below the root, a relative one from the link's folder, ".."
// never above the root. The tool reads them so in every subcommand (the library's loaders,
// check, diff, exec's mounts); the resolver itself is tested below on its own.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "base/unique_fd.h"
#include "common/config_root.h"
#include "fixtures/emulation.h"
#include "tool_util.h"

namespace tooltest {
namespace {

using ::testing::HasSubstr;

constexpr const char kResolutions[] = "usr/share/resolutions";
constexpr const char kLoop[] = "Too many levels of symbolic links";

struct LinkCase {
  const char *name;
  // Rearranges a copy of the example device so that its files are reached through links.
  void (*arrange)(const std::string &tree);
  bool loops;  // the links never end: every reader fails as the kernel does
};

void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

class RootedLinks : public ToolTest, public ::testing::WithParamInterface<LinkCase> {};

// None of the targets exist on a host; followed there, the tree's files would be missing.
TEST_P(RootedLinks, LeadBelowTheRootInEverySubcommand) {
  copy_tree(data_dir());
  GetParam().arrange(tree());
  const std::string example = run({"-q", "--root", data_dir(), "--no-header", "string"}).out;

  const Outcome check = run_in_tree({"check"});
  const Outcome query = run_in_tree({"--no-header", "string"});
  const Outcome diff = run({"-q", "diff", data_dir(), tree()});
  if (GetParam().loops) {
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_THAT(check.out, HasSubstr("resolution.conf"));
    EXPECT_THAT(check.out, HasSubstr(kLoop));
    // The library's loader meets the same failure.
    EXPECT_THAT(query.err, HasSubstr(std::string("resolution.conf: ") + kLoop));
    EXPECT_EQ(diff.status, 2) << diff.err;
    return;
  }
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "no findings\n");
  EXPECT_EQ(query.status, 0) << query.err;
  EXPECT_EQ(query.out, example);
  EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
  EXPECT_EQ(diff.out, "no changes\n");
}

INSTANTIATE_TEST_SUITE_P(
    Tool, RootedLinks,
    ::testing::Values(
        LinkCase{"AbsoluteLinkToTheFile",
                 [](const std::string &tree) {
                   move_within(tree, kRC, std::string(kRC) + ".real");
                   make_link(tree, kRC, std::string("/") + kRC + ".real");
                 },
                 false},
        LinkCase{"AbsoluteLinkToAFolderAbove",
                 [](const std::string &tree) {
                   move_within(tree, kResolutions, "firmware/resolutions");
                   make_link(tree, kResolutions, "/firmware/resolutions");
                 },
                 false},
        // From the folder the link is in, which an absolute link above led to: not from the
        // folder it was named by (usr/share has no common/).
        LinkCase{"RelativeLinkFromItsOwnFolder",
                 [](const std::string &tree) {
                   move_within(tree, "usr/share", "vendor/share");
                   make_link(tree, "usr/share", "/vendor/share");
                   move_within(tree, "vendor/share/resolutions/resolution.conf",
                           "vendor/share/common/resolution.conf");
                   make_link(tree, "vendor/share/resolutions/resolution.conf",
                           "../common/./resolution.conf");
                 },
                 false},
        // Far more ".." than folders: the root is as high as they climb.
        LinkCase{"DotDotStopsAtTheRoot",
                 [](const std::string &tree) {
                   move_within(tree, kRC, "firmware/resolution.conf");
                   make_link(tree, kRC, "../../../../../../../../../../firmware/resolution.conf");
                 },
                 false},
        LinkCase{"LoopOfAbsoluteLinks",
                 [](const std::string &tree) {
                   std::remove((tree + "/" + kRC).c_str());
                   make_link(tree, kRC, "/usr/share/resolutions/other.conf");
                   make_link(tree, "usr/share/resolutions/other.conf", std::string("/") + kRC);
                 },
                 true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the resolver --------------------------------------------------------------------------

struct ResolveCase {
  const char *name;
  std::vector<std::pair<const char *, const char *>> links;  // at, target
  const char *path;
  const char *resolved;  // below the root; nullptr: fails with ELOOP
};

void PrintTo(const ResolveCase &c, std::ostream *os) { *os << c.name; }

class Resolver : public ToolTest, public ::testing::WithParamInterface<ResolveCase> {
 public:
  // res::resolve_below_root on tree(); "" with errno when it fails.
  std::string resolve(const std::string &root, const char *path, size_t size = PATH_MAX) {
    std::vector<char> out(size);
    errno = 0;
    if (!res::resolve_below_root(root.c_str(), path, out.data(), size)) return "";
    return out.data();
  }
};

TEST_P(Resolver, TakesTheRootAsTheTop) {
  write("a/b/file", "x");
  write("c/d/file", "y");
  for (const auto &[at, target] : GetParam().links) make_link(tree(), at, target);
  const std::string resolved = resolve(tree(), GetParam().path);
  if (GetParam().resolved == nullptr) {
    EXPECT_EQ(resolved, "");
    EXPECT_EQ(errno, ELOOP);
  } else {
    EXPECT_EQ(resolved, tree() + GetParam().resolved);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tool, Resolver,
    ::testing::Values(
        ResolveCase{"NoLinks", {}, "/a/b/file", "/a/b/file"},
        ResolveCase{"DotAndDotDotInThePath", {}, "/a/./b/../../c//d/file", "/c/d/file"},
        ResolveCase{"DotDotAboveTheRoot", {}, "/../../a/b/file", "/a/b/file"},
        ResolveCase{"AbsoluteLink", {{"a/link", "/c/d/file"}}, "/a/link", "/c/d/file"},
        ResolveCase{"AbsoluteLinkAbove", {{"x", "/c"}}, "/x/d/file", "/c/d/file"},
        ResolveCase{"RelativeLinkFromItsFolder", {{"a/b/link", "../../c/d/file"}}, "/a/b/link",
                    "/c/d/file"},
        // The link's own folder is the one a link above led to, as the kernel takes it.
        ResolveCase{"RelativeLinkBelowALinkedFolder",
                    {{"x", "/c/d"}, {"c/d/link", "../../a/b/file"}}, "/x/link", "/a/b/file"},
        ResolveCase{"RelativeLinkAboveTheRoot", {{"a/link", "../../../../c/d/file"}}, "/a/link",
                    "/c/d/file"},
        ResolveCase{"LinkToTheRoot", {{"a/top", "/"}}, "/a/top/c/d/file", "/c/d/file"},
        ResolveCase{"ChainOfLinks", {{"one", "two"}, {"two", "/three"}, {"three", "c/d"}},
                    "/one/file", "/c/d/file"},
        // Whatever cannot be looked up stays as written: its reader fails on the same name.
        ResolveCase{"MissingComponent", {}, "/a/none/../b/file", "/a/none/../b/file"},
        ResolveCase{"DanglingLink", {{"a/link", "/none/file"}}, "/a/link", "/none/file"},
        ResolveCase{"FileAsAFolder", {}, "/a/b/file/more", "/a/b/file/more"},
        ResolveCase{"DotDotBelowAFile", {{"a/link", "/c/d/file/../file"}}, "/a/link",
                    "/c/d/file/../file"},
        ResolveCase{"LinkToItself", {{"a/self", "/a/self"}}, "/a/self", nullptr},
        ResolveCase{"LoopOfTwo", {{"a/one", "two"}, {"a/two", "/a/one"}}, "/a/one/file", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// The opener looks each path up with the resolver's rule, in the kernel (openat2) and in
// the walk it falls back to: it opens the file the resolved path names, or fails as opening
// that path does.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// walk_below_root() on a thread of PTHREAD_STACK_MIN bytes of stack, of which the thread
// itself has used half first, as loading does before it opens a file.
int walk_on_smallest_stack(int root, const char *path) {
  struct Call {
    int root;
    const char *path;
    int fd = -1;
    int error = 0;
  } call{root, path};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, PTHREAD_STACK_MIN) != 0)
    return -1;
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attr,
      [](void *arg) -> void * {
        Call &c = *static_cast<Call *>(arg);
        volatile char used[PTHREAD_STACK_MIN / 2];
        used[0] = 1;
        c.fd = res::walk_below_root(c.root, c.path, O_RDONLY);
        c.error = errno + used[0] - 1;
        return nullptr;
      },
      &call);
  pthread_attr_destroy(&attr);
  if (created != 0) return -1;
  pthread_join(thread, nullptr);
  errno = call.error;
  return call.fd;
}

TEST_P(Resolver, OpensWhatItResolvesInOneStep) {
  write("a/b/file", "x");
  write("c/d/file", "y");
  for (const auto &[at, target] : GetParam().links) make_link(tree(), at, target);
  const std::string resolved = resolve(tree(), GetParam().path);
  const res::UniqueFd expected(resolved.empty() ? -1 : open(resolved.c_str(), O_RDONLY));
  const int expected_error = resolved.empty() ? ELOOP : errno;
  const res::UniqueFd root(open(tree().c_str(), O_PATH | O_DIRECTORY));
  struct Way {
    const char *name;
    int (*open)(const std::string &tree, int root, const char *path);
  };
  for (const Way &way :
       {Way{"openat2 or walk",
            [](const std::string &tree, int, const char *path) {
              return res::open_below_root(tree.c_str(), path, O_RDONLY);
            }},
        Way{"openat2 or walk below a descriptor",
            [](const std::string &, int root, const char *path) {
              return res::open_below_root(root, path, O_RDONLY);
            }},
        Way{"walk", [](const std::string &, int root, const char *path) {
              return res::walk_below_root(root, path, O_RDONLY);
            }},
        // Where the kernel has no openat2 the first query of a thread walks: on the smallest
        // stack a thread can have, with the frames of loading below it.
        Way{"walk on the smallest thread stack",
            [](const std::string &, int root, const char *path) {
              return walk_on_smallest_stack(root, path);
            }}}) {
    if (std::string(way.name) == "walk on the smallest thread stack" && kSanitized)
      continue;  // sanitizers need more stack than the optimised build
    const res::UniqueFd opened(way.open(tree(), root.get(), GetParam().path));
    const int error = errno;
    struct stat want, got;
    if (expected.get() < 0) {
      EXPECT_LT(opened.get(), 0) << way.name;
      EXPECT_EQ(error, expected_error) << way.name << ": " << std::strerror(error);
      continue;
    }
    ASSERT_GE(opened.get(), 0) << way.name << ": " << std::strerror(error);
    ASSERT_EQ(fstat(expected.get(), &want), 0);
    ASSERT_EQ(fstat(opened.get(), &got), 0);
    EXPECT_EQ(got.st_ino, want.st_ino) << way.name;
    EXPECT_NE(fcntl(opened.get(), F_GETFD) & FD_CLOEXEC, 0) << way.name;
  }
}

// Where a seccomp filter (a container runtime's, say) refuses openat2 with ENOSYS or EPERM,
// as a kernel without it does, the opener walks instead and opens the same file.
TEST_F(Resolver, FallsBackToTheWalkWhereOpenat2IsRefused) {
  if (!emulation::emulator_command().empty()) GTEST_SKIP() << "seccomp under an emulator";
  write("c/d/file", "y");
  make_link(tree(), "a/link", "/c/d/file");
  struct stat want;
  ASSERT_EQ(stat((tree() + "/c/d/file").c_str(), &want), 0);
  for (const int refusal : {ENOSYS, EPERM}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Refuses openat2 and allows everything else.
      sock_filter filter[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(refusal)),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
      sock_fprog program = {sizeof filter / sizeof filter[0], filter};
      if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
          prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(3);
      if (syscall(SYS_openat2, AT_FDCWD, "/", nullptr, 0) != -1 || errno != refusal) _exit(4);
      const int fd = res::open_below_root(tree().c_str(), "/a/link", O_RDONLY);
      struct stat got;
      _exit(fd >= 0 && fstat(fd, &got) == 0 && got.st_ino == want.st_ino ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the machine allows no seccomp filter";
    EXPECT_EQ(WEXITSTATUS(status), 0) << std::strerror(refusal);
  }
}

// The walk the opener falls back to where the kernel has no openat2 (older kernels,
// qemu-user): while another thread keeps swapping the file and a folder on the way between
// what they are and links to the host's folder above the tree, it opens only files of the
// tree.
TEST_F(Resolver, WalkNeverLeavesTheRootWhileTheTreeChanges) {
  const std::string base = tree().substr(0, tree().rfind('/'));
  write("real/conf", "inside");
  write("spare/conf", "inside");
  {
    const res::UniqueFd outside(open((base + "/conf").c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_GE(outside.get(), 0);
  }
  struct stat host;
  ASSERT_EQ(stat((base + "/conf").c_str(), &host), 0);
  ASSERT_EQ(symlink("real", (tree() + "/d").c_str()), 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string d = tree() + "/d", next = tree() + "/next";
    const std::string file = tree() + "/real/conf", file_next = tree() + "/real/next";
    while (!stop) {
      symlink(base.c_str(), next.c_str());
      rename(next.c_str(), d.c_str());
      symlink("spare", next.c_str());
      rename(next.c_str(), d.c_str());
      symlink((base + "/conf").c_str(), file_next.c_str());
      rename(file_next.c_str(), file.c_str());
      link((tree() + "/spare/conf").c_str(), file_next.c_str());
      rename(file_next.c_str(), file.c_str());
    }
  });
  const res::UniqueFd root(open(tree().c_str(), O_PATH | O_DIRECTORY));
  int outside = 0, opened = 0;
  for (int i = 0; i < 20000; ++i) {
    for (const char *path : {"/d/conf", "/real/conf"}) {
      const res::UniqueFd fd(res::walk_below_root(root.get(), path, O_RDONLY));
      struct stat st;
      if (fd.get() < 0 || fstat(fd.get(), &st) != 0) continue;
      ++opened;
      if (st.st_ino == host.st_ino && st.st_dev == host.st_dev) ++outside;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(opened, 0);
  EXPECT_EQ(outside, 0);
}

// The owner of a --root tree swaps resolution.conf between a regular file and a link to a
// file outside the tree that only root may read, while root runs check and list on it.
// Whenever the link is there, it leads below the root (where nothing is); nothing of the
// outside file may show in any output.
TEST_F(ToolTest, TreeOwnerSwappingALinkShowsNothingOutsideTheTree) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool on another user's tree";
  if (!emulation::emulator_command().empty()) GTEST_SKIP() << "a race under an emulator";
  copy_tree(data_dir());
  const std::string base = tree().substr(0, tree().rfind('/'));
  const std::string secret = base + "/secret.conf";
  const char kSecret[] = "ROOT-ONLY-FIRST-LINE-4711";
  {
    const res::UniqueFd fd(open(secret.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    ASSERT_GE(fd.get(), 0);
    ASSERT_EQ(::write(fd.get(), kSecret, sizeof kSecret - 1), static_cast<ssize_t>(sizeof kSecret - 1));
  }
  ASSERT_EQ(chmod(base.c_str(), 0711), 0);
  const std::string folder = tree() + "/usr/share/resolutions";
  const std::string conf = folder + "/resolution.conf";
  ASSERT_EQ(rename(conf.c_str(), (folder + "/regular").c_str()), 0);
  ASSERT_EQ(symlink((folder + "/regular").c_str(), conf.c_str()), 0);
  for (const std::string &path :
       {tree(), tree() + "/usr", tree() + "/usr/share", folder, folder + "/regular"})
    ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0);

  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0 || chdir(folder.c_str()) != 0) _exit(1);
    for (;;) {
      if (symlink(secret.c_str(), "next") != 0 || rename("next", "resolution.conf") != 0 ||
          link("regular", "next") != 0 || rename("next", "resolution.conf") != 0)
        _exit(2);
    }
  }
  std::string shown;
  for (int i = 0; i < 200 && shown.empty(); ++i) {
    for (const char *command : {"check", "list"}) {
      const Outcome r = run_in_tree({command});
      if ((r.out + r.err).find(kSecret) != std::string::npos) shown = r.out + r.err;
    }
  }
  kill(owner, SIGKILL);
  int status = 0;
  waitpid(owner, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the tree's owner could not swap the file";
  EXPECT_EQ(shown, "");
}

// As many links as the kernel follows, and one more: it is the reference for a chain of
// relative links, which leads the same way on the host.
TEST_F(Resolver, FollowsAsManyLinksAsTheKernel) {
  for (int length : {res::kMaxLinksFollowed, res::kMaxLinksFollowed + 1}) {
    const std::string chain = "chain" + std::to_string(length) + "-";
    write(chain + "end", "x");
    for (int i = 0; i < length; ++i)
      make_link(tree(), chain + std::to_string(i),
              i + 1 < length ? chain + std::to_string(i + 1) : chain + "end");
    const std::string path = "/" + chain + "0";
    const std::string resolved = resolve(tree(), path.c_str());
    const int resolved_error = errno;
    struct stat st;
    const bool host = stat((tree() + path).c_str(), &st) == 0;
    const int host_error = errno;
    EXPECT_EQ(!resolved.empty(), host) << length;
    if (host)
      EXPECT_EQ(resolved, tree() + "/" + chain + "end");
    else
      EXPECT_EQ(resolved_error, host_error);
  }
}

TEST_F(Resolver, RootWithTrailingSlashesAndTooSmallAnOutput) {
  write("a/b/file", "x");
  make_link(tree(), "a/link", "/a/b");
  EXPECT_EQ(resolve(tree() + "//", "/a/link/file"), tree() + "/a/b/file");
  const size_t fits = tree().size() + std::strlen("/a/b/file") + 1;
  EXPECT_EQ(resolve(tree(), "/a/link/file", fits), tree() + "/a/b/file");
  EXPECT_EQ(resolve(tree(), "/a/link/file", fits - 1), "");
  EXPECT_EQ(errno, ENAMETOOLONG);
}

}  // namespace
}  // namespace tooltest
