/* SPDX-License-Identifier: MIT */
/* Compiled with -std=c99 -pedantic: the public headers are plain C. */
#include <bootblock.h>
#include <statuscache.h>

int platform_headers_c99(void);

int platform_headers_c99(void) {
  int value = 0;
  scache_param param = {"PARAM", sizeof value, &value, 1};
  scache_param *params[2];
  params[0] = &param;
  params[1] = NULL;
  return sc_get_group("GROUP", params, 0) + (bootblock_get("KEY") != NULL);
}
