# Packages of the install, made by CPack:
#   cpack -G DEB  three Debian packages from the release build installed in /usr:
#                 libkalder45 (the shared library), libkalder-dev (headers, the .so
#                 link, the CMake package, kalder.pc) and kalder (the tool, its man
#                 pages, its bash completion);
#   cpack -G ZIP  the zip of a Windows build (bin/, lib/, include/, share/);
#                 from the release presets (KALDER_SPLIT_DEBUG) also its -dbg
#                 zip, the binaries' debug information (bin/*.debug).
# The install components: runtime, devel, tool.

set(CPACK_PACKAGE_NAME kalder)
set(CPACK_PACKAGE_VENDOR "The Kalder developers")
set(CPACK_PACKAGE_CONTACT "Kalder developers <kalder@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# No package-wide summary (CPack's default is the project's description): CPack
# would put it before every Debian package's description, whose first line is
# that package's own summary.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://example.org/kalder")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)

# Each package's documentation: the copyright file and the changelog, as Debian
# policy asks of every package (the zip holds the same files under share/doc).
set(kalder_doc_names libkalder45 libkalder-dev kalder)
set(kalder_doc_components runtime devel tool)
if(WIN32)
  set(kalder_doc_names kalder)
  set(kalder_doc_components runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kalder COMPONENT runtime)
endif()

set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
string(TIMESTAMP KALDER_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(kalder_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${kalder_changelog} @ONLY)
if(NOT WIN32)
  # gzip -9n: best compression, no name or time stamp in the header.
  find_program(KALDER_GZIP gzip REQUIRED)
  execute_process(COMMAND ${KALDER_GZIP} -9nkf ${kalder_changelog} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip of ${kalder_changelog} failed")
  endif()
endif()
foreach(name component IN ZIP_LISTS kalder_doc_names kalder_doc_components)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
  if(NOT WIN32)
    install(FILES ${kalder_changelog}.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
  endif()
endforeach()

# ---- Debian ---------------------------------------------------------------------
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE kalder)
# Control files 0644 and maintainer scripts 0755, and directories 0755, whatever
# the modes of the source tree (a release tarball unpacked with umask 0002) or
# the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The library's shlibs file (libkalder 45 libkalder45 (>= 45.6.0.1)) and the
# ldconfig trigger come with GENERATE_SHLIBS.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkalder45)
# The loader's cache is refreshed by dpkg's ldconfig trigger, as for Debian's
# own libraries.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/libkalder45/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "GPS time, serial traffic logging and survey unit helpers (library)
Kalder is a small C++ library for hosts that talk to GNSS receivers and other
serial devices: a GPS time value set from the system clock, GPS quantities, UTC
calendar fields or NMEA 0183 time and date fields; a status log of timestamped
lines and serial traffic dumps; and C functions for length, angle, pressure and
temperature units.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVEL_PACKAGE_NAME libkalder-dev)
set(CPACK_DEBIAN_DEVEL_PACKAGE_SECTION libdevel)
# Headers and a link are not binaries: nothing to compute from, so it is stated.
set(CPACK_DEBIAN_DEVEL_PACKAGE_DEPENDS "libkalder45 (= ${PROJECT_VERSION}-1)")
set(CPACK_COMPONENT_DEVEL_DESCRIPTION "GPS time, serial traffic logging and survey unit helpers (development files)
Kalder is a small C++ library for hosts that talk to GNSS receivers and other
serial devices.
.
This package holds the headers, the libkalder.so link, the CMake package
(find_package(Kalder), target Kalder::kalder) and kalder.pc.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME kalder)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
# dpkg-shlibdeps finds libc and libstdc++; the library of the sibling package is
# not yet installed where it could look, so that dependency is stated.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libkalder45 (= ${PROJECT_VERSION}-1)")
# ...and dpkg-shlibdeps is told where this build's copy is, to get past it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/Kalder)
# The completion is read by bash-completion's loader, not by bash alone.
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_COMPONENT_TOOL_DESCRIPTION "command-line host for GNSS receivers on serial ports
kalder reads NMEA 0183 from a serial device, a capture file or standard input,
logs every byte through the Kalder status log and prints the GPS time of every
sentence with a time; it also converts instants and units.")

set(CPACK_COMPONENTS_ALL runtime devel)
if(KALDER_BUILD_TOOLS)
  list(APPEND CPACK_COMPONENTS_ALL tool)
endif()
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(kalder_zip kalder-${PROJECT_VERSION}-windows-x86_64)
  else()
    set(kalder_zip kalder-${PROJECT_VERSION}-windows-x86)
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${kalder_zip})
  set(CPACK_GENERATOR ZIP)
  if(KALDER_SPLIT_DEBUG)
    # Two zips: the one users unpack (the stripped binaries, each naming its
    # .debug file), and <name>-dbg with the .debug files, to unpack over it for a
    # debugger. The binaries were stripped as they were split.
    set(CPACK_STRIP_FILES OFF)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    list(APPEND CPACK_COMPONENTS_ALL debug)
    foreach(component IN ITEMS RUNTIME DEVEL TOOL)
      set(CPACK_COMPONENT_${component}_GROUP main)
    endforeach()
    set(CPACK_COMPONENT_DEBUG_GROUP dbg)
    set(CPACK_ARCHIVE_MAIN_FILE_NAME ${kalder_zip})
    set(CPACK_ARCHIVE_DBG_FILE_NAME ${kalder_zip}-dbg)
  else()
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  endif()
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
