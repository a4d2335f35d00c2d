# SPDX-License-Identifier: MIT
# 32-bit ARM, hard float (Debian armhf): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(RESOLUTION_CROSS_TRIPLET arm-linux-gnueabihf)
set(RESOLUTION_CROSS_PROCESSOR arm)
set(RESOLUTION_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/CrossDebian.cmake)
