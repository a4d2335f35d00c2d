#include "scache/records.h"

#include <glib.h>
#include <statuscache.h>

#include <cstring>

namespace res {

void format_source_group(char (&group)[kGroupNameSize], int source) {
  g_snprintf(group, sizeof group, "RESOLUTIONS_IS%d", source);
}

bool read_allowed_sets(char (&value)[kAllowedSetsSize]) {
  scache_param param = {"RESOLUTIONSET", sizeof value, value, 0};
  scache_param *params[] = {&param, nullptr};
  return sc_get_group(kAllowedSetsGroup, params, 0) == 1;
}

bool read_active_set_value(int source, int *value) {
  char group[kGroupNameSize];
  format_source_group(group, source);
  int32_t active = 0;
  scache_param param = {"ACTIVE_SET", sizeof active, &active, 0};
  scache_param *params[] = {&param, nullptr};
  if (sc_get_group(group, params, 0) != 1) return false;
  *value = active;
  return true;
}

bool read_source_maximum(int source, int *width, int *height) {
  char group[kGroupNameSize];
  format_source_group(group, source);
  int32_t active = 0, w = 0, h = 0;
  scache_param p_active = {"ACTIVE_SET", sizeof active, &active, 0};
  scache_param p_width = {"MAX_WIDTH", sizeof w, &w, 1};
  scache_param p_height = {"MAX_HEIGHT", sizeof h, &h, 1};
  scache_param *params[] = {&p_active, &p_width, &p_height, nullptr};
  if (sc_get_group(group, params, 0) != 3) return false;
  *width = w;
  *height = h;
  return true;
}

}  // namespace res
