# The files a package needs beside the program, their installation, and the Debian
# package made by `cpack -G DEB`. Everything here gives the same bytes on every build
# of the same tree: gzip without name or time, timestamps from SOURCE_DATE_EPOCH.

include(GNUInstallDirs)

# The latest changelog entry gives the package's revision and, by Debian's custom,
# the default SOURCE_DATE_EPOCH.
set(changelog "${PROJECT_SOURCE_DIR}/packaging/changelog")
file(STRINGS "${changelog}" changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^kestrune \\(([^-)]+)-([^)]+)\\)")
  message(FATAL_ERROR "${changelog}: the first line names no version: ${changelog_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${changelog}: its latest entry is for ${CMAKE_MATCH_1}, the project "
                      "is at ${PROJECT_VERSION}: add an entry for this version")
endif()
set(KESTRUNE_PACKAGE_REVISION "${CMAKE_MATCH_2}")
list(FILTER changelog_lines INCLUDE REGEX "^ -- ")
list(GET changelog_lines 0 changelog_trailer)
string(REGEX REPLACE "^.*>  " "" changelog_date "${changelog_trailer}")
execute_process(COMMAND date -u -d "${changelog_date}" +%s
                OUTPUT_VARIABLE KESTRUNE_CHANGELOG_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0)
  message(FATAL_ERROR "${changelog}: the date '${changelog_date}' of its latest entry does not read")
endif()

# The machine-readable copyright: the licence's own text from LICENSE, indented as
# a paragraph of the control format (an empty line becomes " .").
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" license_lines)
set(KESTRUNE_LICENSE_PARAGRAPH "")
set(in_license_text FALSE)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(KESTRUNE_COPYRIGHT "${CMAKE_MATCH_1}")
    set(in_license_text TRUE)
  elseif(in_license_text AND line STREQUAL "")
    if(NOT KESTRUNE_LICENSE_PARAGRAPH STREQUAL "")
      string(APPEND KESTRUNE_LICENSE_PARAGRAPH " .\n")
    endif()
  elseif(in_license_text)
    string(APPEND KESTRUNE_LICENSE_PARAGRAPH " ${line}\n")
  endif()
endforeach()
string(STRIP "${KESTRUNE_LICENSE_PARAGRAPH}" KESTRUNE_LICENSE_PARAGRAPH)
set(KESTRUNE_LICENSE_PARAGRAPH " ${KESTRUNE_LICENSE_PARAGRAPH}")
configure_file(packaging/copyright.in copyright @ONLY)

# The manual page and the changelog gzipped at the highest level, as Debian ships
# them; -n keeps the file's name and time out of the bytes.
find_program(KESTRUNE_GZIP gzip REQUIRED)
function(kestrune_gzipped source name)
  add_custom_command(
    OUTPUT ${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${name}
    COMMAND ${KESTRUNE_GZIP} -9nf ${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
endfunction()
kestrune_gzipped(docs/kestrune.1 kestrune.1)
kestrune_gzipped(packaging/changelog changelog.Debian)
add_custom_target(kestrune_gzipped_docs ALL DEPENDS kestrune.1.gz changelog.Debian.gz)

# cmake --install: the program, its manual page, the systemd units, and the
# documentation with the copyright, the changelog, the example board and the crontab
# line. Directories made on the way get the usual modes whatever the umask.
# Everything is in the component "program"; the lintian override, which belongs to
# the package only, is in "package", which cmake --install leaves out. cpack installs
# the two one by one, so the lists it writes are install_manifest_program.txt and
# install_manifest_package.txt, and install_manifest.txt stays the list of what
# cmake --install installed, for the uninstall.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The folders that cmake --install makes (those not there before it, but the
# documentation's own, which the uninstall finds by name), deepest first,
# in install_folders.txt beside install_manifest.txt, for the uninstall to remove once
# they are empty. The code is in a component of its own, which cpack leaves out, so
# that building the package leaves the list alone.
install(CODE "
  set(kestrune_made \"\")
  foreach(kestrune_dir ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 lib/systemd/system
                       ${CMAKE_INSTALL_DATAROOTDIR}/doc)
    while(NOT kestrune_dir STREQUAL \".\" AND NOT kestrune_dir STREQUAL \"\")
      set(kestrune_path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${kestrune_dir}\")
      if(NOT EXISTS \"\${kestrune_path}\")
        list(APPEND kestrune_made \"\${kestrune_path}\")
      endif()
      get_filename_component(kestrune_dir \"\${kestrune_dir}\" DIRECTORY)
    endwhile()
  endforeach()
  if(NOT EXISTS \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    list(APPEND kestrune_made \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  endif()
  list(REMOVE_DUPLICATES kestrune_made)
  list(SORT kestrune_made ORDER DESCENDING)
  list(JOIN kestrune_made \"\\n\" kestrune_lines)
  if(kestrune_lines)
    string(APPEND kestrune_lines \"\\n\")
  endif()
  file(WRITE \"${PROJECT_BINARY_DIR}/install_folders.txt\" \"\${kestrune_lines}\")"
  COMPONENT folders)
install(TARGETS kestrune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# --strip (and the package) also drops the compiler's .comment section, as Debian's
# own stripping does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kestrune\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${PROJECT_BINARY_DIR}/kestrune.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
configure_file(packaging/install-units.cmake.in install-units.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/install-units.cmake)
install(FILES README.md ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs PATTERN kestrune.1 EXCLUDE)
install(DIRECTORY examples/board DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES examples/crontab DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES examples/logrotate/kestrune DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/logrotate)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME kestrune COMPONENT package EXCLUDE_FROM_ALL)

# The dependency on libarchive's package that dpkg-shlibdeps would give the program
# where it linked the library. From the symbols file of the package that holds the
# library: its dependency for the soname ("libarchive13 #MINVER#") with the newest
# version among those that brought the functions the program calls (the list in
# src/host/libarchive_library.h); where there is none, or it lacks one of them, from
# its shlibs file ("libarchive 13 libarchive13 (>= 3.6.2)").
function(kestrune_libarchive_dependency into)
  set(${into} "" PARENT_SCOPE)
  execute_process(COMMAND dpkg-query --search "${libarchive_file}"
                  OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+(:[^:, ]+)?): ")
    message(WARNING "the package depends on no libarchive: no Debian package holds "
                    "${libarchive_file}")
    return()
  endif()
  set(owner "${CMAKE_MATCH_1}")
  kestrune_dependency_from_symbols("${owner}" dependency)
  if(NOT dependency)
    kestrune_dependency_from_shlibs("${owner}" dependency)
  endif()
  if(NOT dependency)
    message(WARNING "the package depends on no libarchive: ${owner} says of no dependency "
                    "for ${libarchive_soname}")
    return()
  endif()
  message(STATUS "the package depends on ${dependency}, for ${libarchive_soname}")
  set(${into} "${dependency}" PARENT_SCOPE)
endfunction()

# The lines of a control file of the package `owner` (symbols, shlibs).
function(kestrune_control_lines owner file into)
  execute_process(COMMAND dpkg-query --control-show "${owner}" ${file}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(text "")
  endif()
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${into} "${lines}" PARENT_SCOPE)
endfunction()

function(kestrune_dependency_from_symbols owner into)
  set(${into} "" PARENT_SCOPE)
  kestrune_control_lines("${owner}" symbols lines)
  file(READ "${PROJECT_SOURCE_DIR}/src/host/libarchive_library.h" header)
  string(REGEX MATCHALL "X\\(archive_[a-z0-9_]+\\)" calls "${header}")
  list(TRANSFORM calls REPLACE "^X\\((.+)\\)$" "\\1")
  set(template "")
  set(newest "0")
  set(found 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) (.*#MINVER#.*)$")
      # A library's first line: the one of the soname, or another library's.
      set(ours FALSE)
      if(CMAKE_MATCH_1 STREQUAL libarchive_soname)
        set(ours TRUE)
        set(template "${CMAKE_MATCH_2}")
      endif()
    elseif(ours AND line MATCHES "^ ([a-z0-9_]+)@[^ ]+ ([^ ]+)")
      if(CMAKE_MATCH_1 IN_LIST calls)
        math(EXPR found "${found} + 1")
        if(CMAKE_MATCH_2 VERSION_GREATER newest)
          set(newest "${CMAKE_MATCH_2}")
        endif()
      endif()
    endif()
  endforeach()
  list(LENGTH calls wanted)
  if(template AND wanted GREATER 0 AND found EQUAL wanted)
    string(REPLACE "#MINVER#" "(>= ${newest})" dependency "${template}")
    set(${into} "${dependency}" PARENT_SCOPE)
  endif()
endfunction()

function(kestrune_dependency_from_shlibs owner into)
  set(${into} "" PARENT_SCOPE)
  if(NOT libarchive_soname MATCHES "^(.+)\\.so\\.(.+)$")
    return()
  endif()
  set(key "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ")
  kestrune_control_lines("${owner}" shlibs lines)
  foreach(line IN LISTS lines)
    string(FIND "${line}" "${key}" at)
    if(at EQUAL 0)
      string(LENGTH "${key}" key_length)
      string(SUBSTRING "${line}" ${key_length} -1 dependency)
      set(${into} "${dependency}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# cpack -G DEB: one Debian package of both components under /usr, stripped, its
# library dependencies computed by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program package)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VENDOR "the kestrune developers")
set(CPACK_PACKAGE_CONTACT "${KESTRUNE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sorts the file listings of a bulletin board's file areas")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KESTRUNE_PACKAGE_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libarchive is loaded while the program runs, not linked, so dpkg-shlibdeps does not
# see it: the package declares it, as dpkg-shlibdeps would give it.
if(KESTRUNE_ARCHIVES)
  kestrune_libarchive_dependency(CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
configure_file(packaging/cpack-options.cmake.in cpack-options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-options.cmake)
include(CPack)
