// SPDX-License-Identifier: MIT
// Configuration files that cannot be loaded as key files. Device log monitors match the
// "Failed to load <path>: <message>" lines, so the message must be the one that GLib's own
// key-file loader gives for the same file; the expected text is taken from GLib itself.
// Files that are not regular files (a FIFO, a device) must fail at once, without blocking and
// without reading.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/glib_util.h"
#include "common/paths.h"
#include "config/indexing.h"
#include "config/init.h"
#include "fixtures/library_fixture.h"
#include "fixtures/time_limits.h"

namespace {

// Faults of one file, for GLib's loader and the library's alike (read() below takes the place
// of the C library's in this test program): a bad block, from whose byte offset on reads fail
// with EIO, or a file that another process keeps appending to, a line before every read.
struct FileFault {
  std::string path;        // as /proc/self/fd shows it; "" for none
  off_t bad_block = -1;    // -1: none
  bool grows = false;
} g_fault;

void arm_fault(const std::string &path, off_t bad_block, bool grows) {
  char *resolved = realpath(path.c_str(), nullptr);
  ASSERT_NE(resolved, nullptr) << path;
  g_fault = {resolved, bad_block, grows};
  std::free(resolved);
}

void arm_bad_block(const std::string &path, off_t offset) { arm_fault(path, offset, false); }

}  // namespace

extern "C" ssize_t read(int fd, void *buffer, size_t count) {
  if (!g_fault.path.empty()) {
    char link[32], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target);
    if (length > 0 && g_fault.path == std::string(target, static_cast<size_t>(length))) {
      const off_t at = lseek(fd, 0, SEEK_CUR);
      if (g_fault.bad_block >= 0 && at >= g_fault.bad_block) {
        errno = EIO;
        return -1;
      }
      if (g_fault.bad_block >= 0)
        count = std::min(count, static_cast<size_t>(g_fault.bad_block - at));
      if (g_fault.grows) {
        const int appender = open(g_fault.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const char line[] = "not a key-value pair\n";
        if (appender >= 0 && ::write(appender, line, sizeof line - 1) < 0) std::abort();
        if (appender >= 0) close(appender);
      }
    }
  }
  return syscall(SYS_read, fd, buffer, count);
}

namespace {

using restest::LibraryTest;

// Runs fn on a thread that cannot override file permissions, so that a file without read
// permission is unreadable also when the tests run as root. Capabilities belong to a thread.
void without_permission_override(const std::function<void()> &fn) {
  std::thread([&fn] {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, caps) == 0) {
      for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        caps[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
      ASSERT_EQ(syscall(SYS_capset, &header, caps), 0);
    }
    fn();
  }).join();
}

void make_device(const std::string &path, dev_t device) {
  if (mknod(path.c_str(), S_IFCHR | 0666, device) == 0) return;
  ASSERT_EQ(errno, EPERM) << path;
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// What stands at the file's path.
struct FileCase {
  const char *label;
  std::function<void(const std::string &path)> make;
  bool glib_loads = false;  // GLib's own loader accepts it
};

// Comment lines to fill a file beyond GLib's first 4 KiB piece.
std::string comment_lines(size_t bytes) {
  std::string text;
  while (text.size() + 64 <= bytes) text += "#" + std::string(62, '-') + "\n";
  return text;
}

void write_bytes(const std::string &path, const std::string &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

const FileCase kFileCases[] = {
    {"Missing", [](const std::string &) {}},
    {"Directory", [](const std::string &path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }},
    {"Fifo", [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
    // Links in the tree lead below its root, never to the host's devices: the devices are
    // made in the tree (where the user may not make one, a FIFO stands in for it).
    {"DevZero", [](const std::string &path) { make_device(path, makedev(1, 5)); }},
    {"DevNull", [](const std::string &path) { make_device(path, makedev(1, 3)); }},
    // A regular file whose read fails (EIO at offset 0).
    {"ReadError",
     [](const std::string &path) {
       write_bytes(path, "[Imaging]\nNumberOfImageSources=2\n");
       arm_bad_block(path, 0);
     }},
    {"NoPermission",
     [](const std::string &path) {
       write_bytes(path, "[Imaging]\nNumberOfImageSources=2\n");
       ASSERT_EQ(chmod(path.c_str(), 0), 0);
     }},
    // A bad block in the middle of a file: GLib parses each piece as it arrives, so a fault
    // in the lines before the bad block is reported instead of the read error, and a line
    // cut by it is not parsed.
    {"ReadErrorMidFile",
     [](const std::string &path) {
       write_bytes(path, "[Imaging]\n" + comment_lines(6000) + "NumberOfImageSources=2\n");
       arm_bad_block(path, 5000);
     }},
    {"ReadErrorAfterSyntaxError",
     [](const std::string &path) {
       write_bytes(path, "[Imaging]\nnot a pair\n" + comment_lines(6000));
       arm_bad_block(path, 5000);
     }},
    {"ReadErrorInAnUnfinishedLine",
     [](const std::string &path) {
       const std::string lines = "[Imaging]\n" + comment_lines(4990);
       write_bytes(path, lines + "not a pair, cut by the bad block\n");
       arm_bad_block(path, static_cast<off_t>(lines.size()) + 5);
     }},
    {"SyntaxError", [](const std::string &path) { write_bytes(path, "this is not a key file\n"); }},
    {"SyntaxErrorAfter4KiB",
     [](const std::string &path) {
       write_bytes(path, "[Imaging]\n" + comment_lines(5000) + "not a pair\n");
     }},
    {"NotUtf8Line", [](const std::string &path) { write_bytes(path, "[Imaging]\n\xff\xfe\n"); }},
    {"NotUtf8LocaleKey",
     [](const std::string &path) { write_bytes(path, "[Imaging]\nKey[\xff]=1\n"); }},
    {"NotUtf8Value",
     [](const std::string &path) { write_bytes(path, "[Imaging]\nNumberOfImageSources=\xff\n"); },
     true},
    {"ByteOrderMark",
     [](const std::string &path) { write_bytes(path, "\xef\xbb\xbf[Imaging]\nA=1\n"); }},
    {"NulByte",
     [](const std::string &path) {
       write_bytes(path, std::string("[Imaging]\nA=1\0junk\n", 19));
     },
     true},
    {"NoGroup", [](const std::string &path) { write_bytes(path, "Key=value\n"); }},
};

// One of the files the library loads as a key file, and a call that makes it load it.
struct LoadedFile {
  const char *label;
  const char *device_path;  // as logged
  const char *(*fixture_path)();
  void (*load)();
};

const LoadedFile kLoadedFiles[] = {
    {"ResolutionConf", "/usr/share/resolutions/resolution.conf",
     [] { return res::paths().resolution_conf; },
     [] {
       res::ConfigFile key_file;
       res::Error error;
       res::ConfSwitches switches;
       res::load_resolution_conf(key_file, error.out(), &switches);
     }},
    {"LeFrameworkConf", "/etc/sysconfig/le-framework.conf",
     [] { return res::paths().le_framework_conf; }, [] { res::read_number_of_image_sources(); }},
    {"MaxResolutionConf", "/usr/share/resolutions/maxresolution.conf",
     [] { return res::paths().maxresolution_conf; },
     [] {
       res::ConfigFile key_file;
       res::load_maxresolution_conf(key_file);
     }},
};

// GLib's own load of path: its error message, or "" when it loads.
std::string glib_load_message(const std::string &path) {
  // GLib's loader would block in open() on a FIFO without a writer: hold one open meanwhile.
  struct stat st;
  const int writer = lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)
                         ? open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)
                         : -1;
  GKeyFile *key_file = g_key_file_new();
  GError *error = nullptr;
  std::string message;
  if (!g_key_file_load_from_file(key_file, path.c_str(), G_KEY_FILE_NONE, &error))
    message = error->message;
  g_clear_error(&error);
  g_key_file_free(key_file);
  if (writer >= 0) close(writer);
  return message;
}

class KeyFileLoading : public LibraryTest {
 protected:
  void every_file_and_case();
  void TearDown() override {
    g_fault = {};
    LibraryTest::TearDown();
  }
};

TEST_F(KeyFileLoading, FailuresLogGlibsKeyFileMessage) {
  without_permission_override([&] { every_file_and_case(); });
}

void KeyFileLoading::every_file_and_case() {
  for (const LoadedFile &file : kLoadedFiles) {
    for (const FileCase &c : kFileCases) {
      SCOPED_TRACE(std::string(file.label) + " " + c.label);
      const std::string path = file.fixture_path();
      write(std::string(file.device_path).substr(1), "");  // the folders
      ASSERT_EQ(unlink(path.c_str()), 0);
      c.make(path);
      const std::string glib_message = glib_load_message(path);
      ASSERT_EQ(glib_message.empty(), c.glib_loads) << glib_message;

      restest::clear_log();
      alarm(time_limits::scaled(60));  // a load that blocks fails the test instead of hanging it
      file.load();
      alarm(0);
      std::vector<std::string> failures;
      for (const auto &line : restest::log_lines())
        if (line.priority == LOG_ERR && line.text.rfind("Failed to load ", 0) == 0)
          failures.push_back(line.text);
      std::vector<std::string> expected;
      if (!glib_message.empty())
        expected.push_back(std::string("Failed to load ") + file.device_path + ": " + glib_message);
      EXPECT_EQ(failures, expected) << log_text();

      g_fault = {};
      rmdir(path.c_str());
      unlink(path.c_str());
    }
  }
}

TEST_F(KeyFileLoading, AFileThatGrowsWhileReadIsLoadedAsItWasAtOpen) {
  // Every read first appends a line that is no key-value pair: the file never ends for a
  // loader that reads up to its end, and the allocation would grow with it.
  write("etc/sysconfig/le-framework.conf", "[Imaging]\nNumberOfImageSources=3\n");
  const std::string path = res::paths().le_framework_conf;
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  arm_fault(path, -1, true);
  EXPECT_EQ(res::read_number_of_image_sources(), 3);
  g_fault = {};
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_GT(after.st_size, before.st_size) << "the file did not grow";
  EXPECT_EQ(log_text(), "");
}

TEST_F(KeyFileLoading, FilesThatAreNotRegularFailAsGlibsLoaderDoes) {
  // GLib's texts for each kind, so that the table above cannot pass on empty messages.
  const std::string path = root() + "/probe";
  const std::string not_regular = glib_load_message("/dev/null");
  EXPECT_FALSE(not_regular.empty());
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(glib_load_message(path), not_regular);
  rmdir(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  EXPECT_EQ(glib_load_message(path), not_regular);

  // The library's loader gives the same error, without a writer on the FIFO.
  for (const char *target : {path.c_str(), "/dev/zero", "/dev/null", root().c_str()}) {
    SCOPED_TRACE(target);
    res::KeyFile key_file = res::make_key_file();
    res::Error error;
    alarm(time_limits::scaled(60));
    EXPECT_FALSE(res::load_key_file(key_file.get(), target, error.out()));
    alarm(0);
    EXPECT_EQ(error.message(), not_regular);
  }
}

// Values read as GLib's g_key_file_get_string() reads them: the same string, or the same
// error (domain, code, text), whatever escapes or bytes the value holds.
TEST(ReadString, AnswersAsGlibsGetString) {
  const std::string text =
      "[Set]\n"
      "Plain=1920x1080,1280x720;640x480\n"
      "Empty=\n"
      "Blank=\\s1920x1080\n"
      "Escapes=a\\tb\\nc\\rd\\\\e\\;f\n"
      "UnknownEscape=a\\qb\n"
      "TrailingBackslash=abc\\\n"
      "Latin1=caf\xe9\n"
      "Utf8=caf\xc3\xa9\n"
      "Spaces=  padded  \n";
  res::KeyFile key_file = res::make_key_file();
  ASSERT_TRUE(g_key_file_load_from_data(key_file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                        nullptr));
  const std::pair<const char *, const char *> asked[] = {
      {"Set", "Plain"},  {"Set", "Empty"},       {"Set", "Blank"},
      {"Set", "Escapes"}, {"Set", "UnknownEscape"}, {"Set", "TrailingBackslash"},
      {"Set", "Latin1"}, {"Set", "Utf8"},        {"Set", "Spaces"},
      {"Set", "Missing"}, {"NoGroup", "Plain"},
  };
  for (const auto &[group, key] : asked) {
    SCOPED_TRACE(std::string(group) + "/" + key);
    res::Error expected_error, error;
    res::GChars expected(g_key_file_get_string(key_file.get(), group, key, expected_error.out()));
    res::GChars value(res::read_string(key_file.get(), group, key, error.out()));
    ASSERT_EQ(value == nullptr, expected == nullptr);
    if (expected) {
      EXPECT_STREQ(value.get(), expected.get());
    }
    ASSERT_EQ(static_cast<bool>(error), static_cast<bool>(expected_error));
    if (expected_error) {
      EXPECT_EQ((*error.out())->domain, (*expected_error.out())->domain);
      EXPECT_EQ((*error.out())->code, (*expected_error.out())->code);
      EXPECT_STREQ(error.message(), expected_error.message());
    }
  }
}

}  // namespace

