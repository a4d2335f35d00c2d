# What `cmake --install` puts where.
#
# Installed files belong to components, so a firmware build can install parts of the tree
# (`cmake --install build --component runtime`):
#   runtime      libresolution.so.0
#   development  resolution.h, the libresolution.so link, resolution.pc, the CMake package
#   platform     the stand-ins libstatuscache.so.1 and libbootblock.so.2 with their headers
#   tools        resolutionctl and its manual page
#   examples     the example device of data/
#
# The installed library and programs find the libraries of this project relative to their
# own folder (a RUNPATH of $ORIGIN...), so an install in any prefix, or moved elsewhere, runs
# and links without LD_LIBRARY_PATH or -rpath-link. A distribution package, whose libraries
# sit in the system's library folder, turns that off.
option(RESOLUTION_INSTALL_RPATH
       "Installed binaries find this project's libraries relative to themselves (RUNPATH \$ORIGIN)" ON)

# resolution_install_rpath(TARGET): gives TARGET, installed in its usual folder, a RUNPATH
# that reaches the library folder of the install.
function(resolution_install_rpath target)
  if(NOT RESOLUTION_INSTALL_RPATH)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(from ${CMAKE_INSTALL_FULL_BINDIR})
  else()
    set(from ${CMAKE_INSTALL_FULL_LIBDIR})
  endif()
  file(RELATIVE_PATH to_libdir "${from}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  if(to_libdir STREQUAL "")
    set(rpath "\$ORIGIN")
  else()
    set(rpath "\$ORIGIN/${to_libdir}")
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
endfunction()

# Says at configure time what an install of this build puts on the target: the stand-ins
# carry the device's own sonames and would shadow the device's libraries in an image.
function(resolution_install_summary)
  set(parts "libresolution.so.0 (runtime), resolution.h, resolution.pc and the CMake package (development)")
  if(TARGET resolutionctl)
    string(APPEND parts ", resolutionctl (tools)")
  endif()
  message(STATUS "Install: ${parts}, examples into ${CMAKE_INSTALL_PREFIX}")
  if(RESOLUTION_SYSTEM_PLATFORM)
    message(STATUS "Install: no stand-ins; libresolution uses the device's libstatuscache.so.1 and libbootblock.so.2")
  elseif(RESOLUTION_INSTALL_PLATFORM)
    message(STATUS "Install: the STAND-INS libstatuscache.so.1 and libbootblock.so.2 (component platform). "
                   "They carry the device's sonames: a device image or sysroot with its own platform "
                   "libraries needs -DRESOLUTION_INSTALL_PLATFORM=OFF or -DRESOLUTION_SYSTEM_PLATFORM=ON")
  else()
    message(STATUS "Install: the stand-ins are built for the tests only and not installed")
  endif()
  if(RESOLUTION_INSTALL_RPATH)
    message(STATUS "Install: RUNPATH relative to \$ORIGIN on the library and the programs")
  endif()
endfunction()
