// SPDX-License-Identifier: MIT
/* Where the two stand-ins keep what the device's own libraries keep in their own way: the
 * status cache's folder and the file of identity values. Each is named by an environment
 * variable, so that tests and private runs use a folder of their own, and defaults to the
 * device's path. This header is the one record of them, for the stand-ins and for
 * resolutionctl, which names them only when it is built with the stand-ins: the device's
 * libraries keep their data where they choose. Not installed. */
#ifndef RESOLUTION_PLATFORM_LOCATIONS_H
#define RESOLUTION_PLATFORM_LOCATIONS_H

#define STANDIN_STATUSCACHE_VARIABLE "STATUSCACHE_DIR"
#define STANDIN_STATUSCACHE_DEFAULT "/run/statuscache"
#define STANDIN_BOOTBLOCK_VARIABLE "BOOTBLOCK_FILE"
#define STANDIN_BOOTBLOCK_DEFAULT "/etc/bootblock.conf"

#endif
