#include "common/glib_util.h"

namespace res {

bool load_key_file(GKeyFile *key_file, const char *path, GError **error) {
  char *contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path, &contents, &length, error)) return false;
  GChars data(contents);
  return g_key_file_load_from_data(key_file, data.get(), length, G_KEY_FILE_NONE, error) != FALSE;
}

}  // namespace res
