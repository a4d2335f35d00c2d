# SPDX-License-Identifier: MIT
# 64-bit ARM (Debian arm64): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
set(RESOLUTION_CROSS_TRIPLET aarch64-linux-gnu)
set(RESOLUTION_CROSS_PROCESSOR aarch64)
set(RESOLUTION_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/CrossDebian.cmake)
