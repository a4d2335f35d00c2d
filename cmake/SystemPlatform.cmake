# SPDX-License-Identifier: MIT
# Use the device's libstatuscache.so.1 and libbootblock.so.2: through pkg-config when the
# device's SDK ships .pc files, otherwise from the linker path with the headers beside it.
# RESOLUTION_PLATFORM_LIBDIRS: their folders, from which the build tree's programs load them.
set(RESOLUTION_PLATFORM_LIBDIRS "")
foreach(lib statuscache bootblock)
  pkg_check_modules(SYS_${lib} QUIET IMPORTED_TARGET ${lib})
  add_library(platform_${lib} INTERFACE)
  if(SYS_${lib}_FOUND)
    target_link_libraries(platform_${lib} INTERFACE PkgConfig::SYS_${lib})
    list(APPEND RESOLUTION_PLATFORM_LIBDIRS ${SYS_${lib}_LIBRARY_DIRS})
  else()
    find_library(SYS_${lib}_LIBRARY NAMES ${lib} REQUIRED)
    find_path(SYS_${lib}_INCLUDE NAMES ${lib}.h REQUIRED)
    target_link_libraries(platform_${lib} INTERFACE ${SYS_${lib}_LIBRARY})
    target_include_directories(platform_${lib} INTERFACE ${SYS_${lib}_INCLUDE})
    get_filename_component(dir "${SYS_${lib}_LIBRARY}" DIRECTORY)
    list(APPEND RESOLUTION_PLATFORM_LIBDIRS ${dir})
  endif()
  add_library(platform::${lib} ALIAS platform_${lib})
endforeach()
