# Install rules and the Debian package built by `bash scripts/penrova.sh package`.
# Installed layout (relative to the prefix, /usr in the package):
#   bin/penrova                          the application (fonts built in as resources)
#   lib/penrova/libpenrova_cvio.so       the camera module, found from the executable's
#                                        own path (foundation/install_layout.h)
#   share/applications, icons/hicolor, metainfo, man/man1, doc/penrova
# Every user's data stays in that user's ~/.penrova/, which the package never touches.
if(NOT (UNIX AND NOT APPLE))
  return()
endif()

set(PENROVA_PROJECT_LICENSE "LicenseRef-proprietary" CACHE STRING
  "SPDX expression of the application's licence, for the AppStream metadata")
set(PENROVA_SCREENSHOT_BASE_URL "https://ostrel.example/screenshots" CACHE STRING
  "Where the screenshots named in the AppStream metadata are published")
set(PENROVA_PACKAGE_MAINTAINER "Ostrel GradeBook developers <gradebook@ostrel.example>" CACHE STRING
  "Maintainer field of the Debian package")
# The day PROJECT_VERSION was released; packaging/changelog names the same version.
set(PENROVA_RELEASE_DATE "2026-12-21")
# Must match install_layout::PRIVATE_LIBRARY_DIR.
set(PENROVA_PRIVATE_LIBDIR "lib/penrova")

# `make install` and cpack install what is built and build nothing: the package
# test packs the tree the test command already built, and the package command
# builds the application alone first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(PENROVA_DATA_FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(TARGETS penrova RUNTIME DESTINATION bin)
# A module is opened, never executed: read-only like every shared library.
install(TARGETS penrova_cvio LIBRARY DESTINATION ${PENROVA_PRIVATE_LIBDIR} PERMISSIONS ${PENROVA_DATA_FILE_PERMISSIONS})

set(PENROVA_PACKAGING_SRC ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(PENROVA_PACKAGING_OUT ${CMAKE_CURRENT_BINARY_DIR}/packaging)
install(FILES ${PENROVA_PACKAGING_SRC}/ostrel-gradebook.desktop DESTINATION share/applications)
install(FILES ${PENROVA_PACKAGING_SRC}/icons/ostrel-gradebook.svg DESTINATION share/icons/hicolor/scalable/apps)
# The PNG sizes are rendered from the SVG and kept in the repository (packaging/README.md).
foreach(size 48 128 256)
  install(FILES ${PENROVA_PACKAGING_SRC}/icons/ostrel-gradebook-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ostrel-gradebook.png)
endforeach()
configure_file(${PENROVA_PACKAGING_SRC}/org.ostrel.GradeBook.metainfo.xml.in
  ${PENROVA_PACKAGING_OUT}/org.ostrel.GradeBook.metainfo.xml @ONLY)
install(FILES ${PENROVA_PACKAGING_OUT}/org.ostrel.GradeBook.metainfo.xml DESTINATION share/metainfo)

# Debian wants manual pages and changelogs compressed, without a name or time in
# the gzip header so the package is the same from one build to the next.
configure_file(${PENROVA_PACKAGING_SRC}/penrova.1 ${PENROVA_PACKAGING_OUT}/penrova.1 @ONLY)
foreach(pair "${PENROVA_PACKAGING_OUT}/penrova.1|penrova.1.gz" "${PENROVA_PACKAGING_SRC}/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 plain)
  list(GET pair 1 packed)
  execute_process(COMMAND gzip -9nc ${plain} OUTPUT_FILE ${PENROVA_PACKAGING_OUT}/${packed} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PENROVA_PACKAGING_SRC}/changelog)
install(FILES ${PENROVA_PACKAGING_OUT}/penrova.1.gz DESTINATION share/man/man1)
install(FILES ${PENROVA_PACKAGING_SRC}/copyright ${PENROVA_PACKAGING_OUT}/changelog.gz DESTINATION share/doc/penrova)
# MuPDF is linked in statically, so its copyright travels with the program.
find_file(PENROVA_MUPDF_COPYRIGHT copyright PATHS /usr/share/doc/libmupdf-dev NO_DEFAULT_PATH REQUIRED)
install(FILES ${PENROVA_MUPDF_COPYRIGHT} DESTINATION share/doc/penrova RENAME copyright.mupdf)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME penrova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ostrel GradeBook developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PENROVA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "grade students' written work with an AI vision model")
set(CPACK_PACKAGE_DESCRIPTION "Ostrel GradeBook is a desktop application for classroom teachers.
Students' papers are photographed or loaded from image, PDF and Word files,
and an OpenAI-compatible vision model transcribes and grades each one against
a rubric or an answer key. Every graded paper is kept as a history entry, a
Word report in the student's folder and a score in the gradebook.")
# The libraries the programs link are found by dpkg-shlibdeps. Qt opens its
# display plugins (xcb, wayland) at run time, so no linked library names them;
# libcurl is opened on the first request (http_client.cpp), and 7.85 is the
# first with CURLOPT_PROTOCOLS_STR.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libcurl4 (>= 7.85.0)")
# Chinese students' names, and opening folders and addresses in the desktop's programs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, xdg-utils")
include(CPack)

# The package of the tree just built, checked with Debian's own tools. Only the
# Release build is the one packaged (the sanitizer build is not).
if(PENROVA_BUILD_TESTS AND CMAKE_BUILD_TYPE STREQUAL "Release")
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME Package.DebianPackageIsCompleteAndClean
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/check_package.py
        --build-dir ${CMAKE_BINARY_DIR} --source-dir ${CMAKE_CURRENT_SOURCE_DIR} --version ${PROJECT_VERSION})
    set_tests_properties(Package.DebianPackageIsCompleteAndClean PROPERTIES LABELS package TIMEOUT 600)
  endif()
endif()
