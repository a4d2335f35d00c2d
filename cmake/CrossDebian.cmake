# SPDX-License-Identifier: MIT
# Cross builds on Debian with multiarch: the target's libraries are installed beside the
# machine's own (`libglib2.0-dev:armhf` and so on after `dpkg --add-architecture armhf`), so
# the target root is / and its libraries live in /usr/lib/<triplet>. Included by the
# toolchain files, which set RESOLUTION_CROSS_TRIPLET, RESOLUTION_CROSS_PROCESSOR and
# RESOLUTION_CROSS_QEMU first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${RESOLUTION_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${RESOLUTION_CROSS_TRIPLET})

set(CMAKE_C_COMPILER ${RESOLUTION_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${RESOLUTION_CROSS_TRIPLET}-g++)
# Debian's pkg-config wrapper for the triplet reads the target's .pc files only.
set(PKG_CONFIG_EXECUTABLE ${RESOLUTION_CROSS_TRIPLET}-pkg-config CACHE FILEPATH "")
# With a sysroot of the target's own packages (-DCMAKE_SYSROOT=DIR, say one unpacked from
# Debian's archive as the README shows), pkg-config reads the .pc files there, with DIR before
# every path it gives, instead of the machine's multiarch ones.
if(CMAKE_SYSROOT)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
  set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_SYSROOT}/usr/lib/${RESOLUTION_CROSS_TRIPLET}/pkgconfig:\
${CMAKE_SYSROOT}/usr/lib/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
endif()

# Programs built for the target run under qemu-user. Its library prefix must be the
# multiarch root: the cross compiler's own sysroot mixed with multiarch libraries crashes at
# the first thread. A board build (RESOLUTION_BOARD) runs them on the board instead.
find_program(RESOLUTION_CROSS_EMULATOR ${RESOLUTION_CROSS_QEMU})
if(RESOLUTION_CROSS_EMULATOR AND NOT RESOLUTION_BOARD)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RESOLUTION_CROSS_EMULATOR} -L /)
endif()
