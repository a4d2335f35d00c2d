# SPDX-License-Identifier: MIT
# What `cmake --install` puts where.
#
# Installed files belong to components, so a firmware build can install parts of the tree
# (`cmake --install build --component runtime`):
#   runtime      libresolution.so.0
#   development  resolution.h, the libresolution.so link, resolution.pc, the CMake package
#   platform     the stand-ins libstatuscache.so.1 and libbootblock.so.2 with their headers
#   tools        resolutionctl and its manual page
#   examples     the example device of data/
# The manual pages of the library (libresolution(3) with a link page for each exported
# function, resolution.conf(5) for the files it reads) belong to "development", so that
# "runtime" stays the one file a device image needs.
#
# The installed library and programs find the libraries of this project relative to their
# own folder (a RUNPATH of $ORIGIN...), so an install in any prefix, or moved elsewhere, runs
# and links without LD_LIBRARY_PATH or -rpath-link. A distribution package, whose libraries
# sit in the system's library folder, turns that off; a build against the device's own
# platform libraries has none of its own to find, and its installed files get no RUNPATH.
option(RESOLUTION_INSTALL_RPATH
       "Installed binaries find this project's libraries relative to themselves (RUNPATH \$ORIGIN)" ON)

# The folders the build tree's library and programs load their libraries from, other than
# those the loader searches anyway: the stand-ins' build folder or the folders of the device's
# libraries (cmake/SystemPlatform.cmake sets RESOLUTION_PLATFORM_LIBDIRS), and those of GLib
# and json-glib where pkg-config names one.
function(resolution_build_rpath out)
  if(RESOLUTION_SYSTEM_PLATFORM)
    set(dirs ${RESOLUTION_PLATFORM_LIBDIRS})
  else()
    set(dirs ${PROJECT_BINARY_DIR}/platform)
  endif()
  list(APPEND dirs ${GLIB_LIBRARY_DIRS} ${JSONGLIB_LIBRARY_DIRS})
  list(REMOVE_ITEM dirs ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
  list(REMOVE_DUPLICATES dirs)
  list(JOIN dirs ":" rpath)
  set(${out} "${rpath}" PARENT_SCOPE)
endfunction()

# resolution_install_rpath(TARGET): the RUNPATH of TARGET in the build tree and installed in
# its usual folder (call it before the target's install()).
#
# CMake's own handling links a file that it will change at install time with its build-tree
# RUNPATH padded with empty elements ("/build/platform::::"), room for the installed value.
# The loader reads an empty element as the current folder: the build tree's resolutionctl
# would load any libjson-glib-1.0.so.0 that lies where the user stands. So the target is
# linked with exactly the folders it needs (BUILD_WITH_INSTALL_RPATH with the build-tree
# value), and the installed copy gets its RUNPATH written in place, or removed, afterwards.
# In-place writes need room: a build-tree value shorter than the installed one is lengthened
# with "/." segments, which name the same folder.
function(resolution_install_rpath target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(from ${CMAKE_INSTALL_FULL_BINDIR})
    set(destination ${CMAKE_INSTALL_BINDIR})
    set(component tools)
  else()
    set(from ${CMAKE_INSTALL_FULL_LIBDIR})
    set(destination ${CMAKE_INSTALL_LIBDIR})
    set(component runtime)
  endif()
  set(installed "")
  if(RESOLUTION_INSTALL_RPATH AND NOT RESOLUTION_SYSTEM_PLATFORM)
    file(RELATIVE_PATH to_libdir "${from}" "${CMAKE_INSTALL_FULL_LIBDIR}")
    if(to_libdir STREQUAL "")
      set(installed "\$ORIGIN")
    else()
      set(installed "\$ORIGIN/${to_libdir}")
    endif()
  endif()
  resolution_build_rpath(build)
  if(NOT build STREQUAL "")
    string(LENGTH "${build}" have)
    string(LENGTH "${installed}" need)
    while(have LESS need)
      string(REGEX REPLACE "^([^:]*)" "\\1/." build "${build}")
      math(EXPR have "${have} + 2")
    endwhile()
  endif()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${build}")
  set(file "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>")
  if(installed STREQUAL "")
    set(code "file(RPATH_REMOVE FILE \"${file}\")")
  else()
    set(code "file(RPATH_SET FILE \"${file}\" NEW_RPATH \"${installed}\")")
  endif()
  # After the target's own install() of this folder. A deferred call reads its variables when
  # it runs: the code goes in as a bracket argument.
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL install CODE [==[${code}]==] COMPONENT ${component})")
endfunction()

# resolution_install_pkgconfig(TEMPLATE): installs resolution.pc made from TEMPLATE. Its
# prefix is the folder the file lies in, ${pcfiledir}, and the way up from there to the
# prefix: an install in any prefix, moved or seen from inside a sysroot, reads as it lies,
# without `pkg-config --define-prefix` (which would also guess GLib's prefix, wrongly, from
# the multiarch folder of glib-2.0.pc). A distribution package (RESOLUTION_INSTALL_RPATH off:
# its files sit in the system's folders) and an absolute CMAKE_INSTALL_LIBDIR, which no way up
# can name, get the install's own prefix, written when the file is installed.
function(resolution_install_pkgconfig template)
  set(PROJECT_VERSION ${PROJECT_VERSION})
  set(RESOLUTION_PC_PREFIX "@RESOLUTION_PC_PREFIX@")
  if(RESOLUTION_INSTALL_RPATH AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    file(RELATIVE_PATH up "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(RESOLUTION_PC_PREFIX "\${pcfiledir}/${up}")
  endif()
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(RESOLUTION_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(RESOLUTION_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  if(NOT RESOLUTION_PC_PREFIX STREQUAL "@RESOLUTION_PC_PREFIX@")
    configure_file(${template} ${CMAKE_CURRENT_BINARY_DIR}/resolution.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/resolution.pc
      DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
    return()
  endif()
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/resolution.pc.in)
  configure_file(${template} ${staged} @ONLY)
  # One file for each prefix: installs of one build into different prefixes may run at once.
  install(CODE "
    set(RESOLUTION_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    string(MD5 _resolution_pc_dir \"\${CMAKE_INSTALL_PREFIX}\")
    set(_resolution_pc \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/\${_resolution_pc_dir}/resolution.pc\")
    configure_file(\"${staged}\" \"\${_resolution_pc}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
         TYPE FILE FILES \"\${_resolution_pc}\")"
    COMPONENT development)
endfunction()

# The folder of the example device, the same for an install and the Debian package (the
# package that ships it is resolutionctl); resolutionctl(1) names it.
set(RESOLUTION_EXAMPLES_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/resolutionctl/examples)

# resolution_install_documents(): the manual pages and the example device.
function(resolution_install_documents)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${RESOLUTION_EXAMPLES_DIR}
    COMPONENT examples)
  if(RESOLUTION_BUILD_TOOLS)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/resolutionctl.1
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endif()
  # `man FUNCTION` for each function that the library exports (its version script).
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/resolution.map lines)
  set(links "")
  set(global OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*global:")
      set(global ON)
    elseif(line MATCHES "^[ \t]*local:")
      set(global OFF)
    elseif(global AND line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*);")
      set(link ${PROJECT_BINARY_DIR}/man3/${CMAKE_MATCH_1}.3)
      file(CONFIGURE OUTPUT ${link} CONTENT ".so man3/libresolution.3\n")
      list(APPEND links ${link})
    endif()
  endforeach()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/resolution.map)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/libresolution.3 ${links}
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/resolution.conf.5
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT development)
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
