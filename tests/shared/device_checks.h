// SPDX-License-Identifier: MIT
/* One device driven through the shared library end to end, from a program of either
 * language: see device_checks.c. */
#ifndef DEVICE_CHECKS_H
#define DEVICE_CHECKS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Writes a device (configuration, hardware identity) into a new private folder, provisions
 * its status cache, initializes the library from eight threads at once, checks the answers,
 * frees and initializes again, and removes the folder. Returns the number of failed checks;
 * each is reported on stderr. Call it once per process, before any other library call. */
int device_checks(void);

#ifdef __cplusplus
}
#endif

#endif
