// Configuration files that cannot be loaded as key files. Device log monitors match the
// "Failed to load <path>: <message>" lines, so the message must be the one that GLib's own
// key-file loader gives for the same file; the expected text is taken from GLib itself.
// Files that are not regular files (a FIFO, a device) must fail at once, without blocking and
// without reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "common/glib_util.h"
#include "common/paths.h"
#include "config/indexing.h"
#include "config/init.h"
#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;

// What stands at the file's path.
struct FileCase {
  const char *label;
  std::function<void(const std::string &path)> make;
};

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
    {"DevZero", [](const std::string &path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
    {"DevNull", [](const std::string &path) { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); }},
    // A regular file whose read fails (EIO at offset 0).
    {"ReadError",
     [](const std::string &path) { ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0); }},
    // Readable anyway when the tests run as root: then both loads succeed.
    {"NoPermission",
     [](const std::string &path) {
       write_bytes(path, "[Imaging]\nNumberOfImageSources=2\n");
       ASSERT_EQ(chmod(path.c_str(), 0), 0);
     }},
    {"SyntaxError", [](const std::string &path) { write_bytes(path, "this is not a key file\n"); }},
    {"NotUtf8", [](const std::string &path) { write_bytes(path, "[Imaging]\n\xff\xfe\n"); }},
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
       res::KeyFile key_file = res::make_key_file();
       res::Error error;
       res::load_resolution_conf(key_file.get(), error.out());
     }},
    {"LeFrameworkConf", "/etc/sysconfig/le-framework.conf",
     [] { return res::paths().le_framework_conf; }, [] { res::read_number_of_image_sources(); }},
    {"MaxResolutionConf", "/usr/share/resolutions/maxresolution.conf",
     [] { return res::paths().maxresolution_conf; },
     [] {
       res::KeyFile key_file = res::make_key_file();
       res::load_maxresolution_conf(key_file.get());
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

class KeyFileLoading : public LibraryTest {};

TEST_F(KeyFileLoading, FailuresLogGlibsKeyFileMessage) {
  for (const LoadedFile &file : kLoadedFiles) {
    for (const FileCase &c : kFileCases) {
      SCOPED_TRACE(std::string(file.label) + " " + c.label);
      const std::string path = file.fixture_path();
      write(std::string(file.device_path).substr(1), "");  // the folders
      ASSERT_EQ(unlink(path.c_str()), 0);
      c.make(path);
      const std::string glib_message = glib_load_message(path);

      restest::clear_log();
      alarm(60);  // a load that blocks fails the test instead of hanging it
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

      rmdir(path.c_str());
      unlink(path.c_str());
    }
  }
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
    alarm(60);
    EXPECT_FALSE(res::load_key_file(key_file.get(), target, error.out()));
    alarm(0);
    EXPECT_EQ(error.message(), not_regular);
  }
}

}  // namespace
