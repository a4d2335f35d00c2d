/* SPDX-License-Identifier: MIT */
/* Preloaded into resolutionctl by the agreement test: after every read of source 0's
 * ACTIVE_SET alone as the queries read it (as any type), the record is written with the other
 * of 0 and 1, so each query's read sees another set than the one before it (a check of the
 * record's stored type, which reads it as an integer, changes nothing). An account that reads
 * the record apart from the answer it explains then names another set than the answer's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <statuscache.h>

typedef int (*group_call)(const char *, scache_param **, int);

int sc_get_group(const char *group, scache_param **params, int flags) {
  static group_call real_get, real_set;
  if (real_get == NULL) {
    real_get = (group_call)dlsym(RTLD_NEXT, "sc_get_group");
    real_set = (group_call)dlsym(RTLD_NEXT, "sc_set_group");
  }
  const char *mode = getenv("SCACHE_PROBE");
  if (mode != NULL && strcmp(mode, "forbid") == 0) {
    fprintf(stderr, "status cache read: %s\n", group ? group : "(null)");
    errno = EIO;
    return -1;
  }
  const int count = real_get(group, params, flags);
  if (mode == NULL || strcmp(mode, "flip") != 0) return count;
  if (count == 1 && group != NULL && strcmp(group, "RESOLUTIONS_IS0") == 0 && params != NULL &&
      params[0] != NULL && params[1] == NULL &&
      strcmp(params[0]->name, "ACTIVE_SET") == 0 && params[0]->type == 0) {
    int32_t next = 0;
    memcpy(&next, params[0]->data, sizeof next);
    next = next == 0 ? 1 : 0;
    scache_param param = {"ACTIVE_SET", sizeof next, &next, 1};
    scache_param *written[] = {&param, NULL};
    real_set(group, written, 0);
  }
  return count;
}
