/* SPDX-License-Identifier: MIT */
/* A C program: it links the shared library and no C++ runtime of its own. */
#include "device_checks.h"

int main(void) { return device_checks() == 0 ? 0 : 1; }
