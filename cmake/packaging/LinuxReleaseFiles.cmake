# The files a Linux package carries beside the binaries, as Debian's tools expect them: for each
# package its DEP-5 copyright and its changelog.gz (made from docs/changelog.md) in
# share/doc/<package>/, and with the tool its manual page (its --help and its reference,
# docs/tool.md) and bash completion. The changelog and the manual are written at build time,
# dated by the release's time (SourceDateEpoch.cmake), by one target, og_release_docs, which
# the package preset builds; a developer build makes them too where it can. Their install
# rules are OPTIONAL, so that a tree built only for the demo still installs the tool; the
# packages' checks (lintian, cmake/check-deb.sh) find a package that lacks them.
# Packaging.cmake calls the functions below, once for each package.
include_guard(GLOBAL)

set(_og_packaging ${CMAKE_CURRENT_LIST_DIR})
option(OG_REQUIRE_MAN_PAGE "Fail the configure step where help2man is missing (release packages)" OFF)

add_custom_target(og_release_docs ALL)

# The licence as the copyright file's License paragraph holds it: every line after the title
# and the copyright notice, indented by one space, an empty line written " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _og_license_lines)
list(FIND _og_license_lines "" _og_first_empty)
list(SUBLIST _og_license_lines ${_og_first_empty} -1 _og_license_lines)
list(FILTER _og_license_lines EXCLUDE REGEX "^Copyright")
set(OG_LICENSE_PARAGRAPHS "")
set(_og_after_text FALSE)
foreach(_og_line IN LISTS _og_license_lines)
  if(_og_line STREQUAL "")
    if(_og_after_text)
      string(APPEND OG_LICENSE_PARAGRAPHS " .\n")
    endif()
    set(_og_after_text FALSE)
  else()
    string(APPEND OG_LICENSE_PARAGRAPHS " ${_og_line}\n")
    set(_og_after_text TRUE)
  endif()
endforeach()
string(REGEX REPLACE " \\.\n$" "" OG_LICENSE_PARAGRAPHS "${OG_LICENSE_PARAGRAPHS}")
string(REGEX REPLACE "\n$" "" OG_LICENSE_PARAGRAPHS "${OG_LICENSE_PARAGRAPHS}")
string(REGEX REPLACE "^Copyright +(\\([cC]\\) +)?" "" OG_COPYRIGHT_HOLDERS "${OG_COPYRIGHT}")

# og_install_debian_docs(PACKAGE [COMPONENT component]): the copyright file and the changelog of
# one package, installed into share/doc/PACKAGE/ with the component that makes that package.
function(og_install_debian_docs package)
  cmake_parse_arguments(ARG "" "COMPONENT" "" ${ARGN})
  if(NOT ARG_COMPONENT)
    set(ARG_COMPONENT Unspecified)  # the component of every install rule that names none
  endif()
  set(docs ${PROJECT_BINARY_DIR}/packaging/${package})
  configure_file(${_og_packaging}/copyright.in ${docs}/copyright @ONLY)
  # The changelog is made from docs/changelog.md by a Python script (WriteChangelog.cmake).
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    if(OG_REQUIRE_MAN_PAGE)
      message(FATAL_ERROR "No Debian changelog for ${package}: python3 is not installed")
    endif()
    message(STATUS "No Debian changelog for ${package}: python3 is not installed")
    install(FILES ${docs}/copyright DESTINATION share/doc/${package} COMPONENT ${ARG_COMPONENT})
    return()
  endif()
  add_custom_target(og_changelog_${package}
    COMMAND ${CMAKE_COMMAND} -DPACKAGE=${package}
            -DVERSION=${PROJECT_VERSION}
            -DMAINTAINER=${OG_MAKER} -DOUTPUT=${docs}/changelog.gz -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DPYTHON=${Python3_EXECUTABLE}
            -P ${_og_packaging}/WriteChangelog.cmake
    BYPRODUCTS ${docs}/changelog.gz
    VERBATIM)
  add_dependencies(og_release_docs og_changelog_${package})
  install(FILES ${docs}/copyright DESTINATION share/doc/${package} COMPONENT ${ARG_COMPONENT})
  install(FILES ${docs}/changelog.gz DESTINATION share/doc/${package} COMPONENT ${ARG_COMPONENT} OPTIONAL)
endfunction()

# og_install_manual_and_completion(): outer-glow(1) and the bash completion, with the tool.
# The manual needs help2man and a tool that runs here; without them a developer build goes on
# without the manual, and the package preset (OG_REQUIRE_MAN_PAGE) stops.
function(og_install_manual_and_completion)
  if(NOT TARGET outer-glow)
    return()
  endif()
  install(FILES ${_og_packaging}/outer-glow.bash-completion
          DESTINATION share/bash-completion/completions RENAME outer-glow)

  find_program(OG_HELP2MAN help2man)
  # The reference's sections of the page are made from docs/tool.md by a Python script.
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT OG_HELP2MAN OR NOT Python3_Interpreter_FOUND OR CMAKE_CROSSCOMPILING)
    set(reason "help2man is not installed")
    if(NOT Python3_Interpreter_FOUND)
      set(reason "python3 is not installed")
    endif()
    if(CMAKE_CROSSCOMPILING)
      set(reason "the tool does not run on the build machine")
    endif()
    if(OG_REQUIRE_MAN_PAGE)
      message(FATAL_ERROR "No manual page for outer-glow: ${reason} (apt-get install help2man python3)")
    endif()
    message(STATUS "No manual page for outer-glow: ${reason}")
    return()
  endif()
  set(manual ${PROJECT_BINARY_DIR}/packaging/outer-glow.1.gz)
  configure_file(${_og_packaging}/outer-glow.h2m ${PROJECT_BINARY_DIR}/packaging/outer-glow.h2m @ONLY)
  add_custom_target(og_manual
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${OG_HELP2MAN} -DTOOL=$<TARGET_FILE:outer-glow>
            "-DNAME=render the Lithara Outer Glow effect on PNG files"
            -DINCLUDE=${PROJECT_BINARY_DIR}/packaging/outer-glow.h2m
            -DOUTPUT=${manual} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DPYTHON=${Python3_EXECUTABLE} -DREFERENCE=${PROJECT_SOURCE_DIR}/docs/tool.md
            -P ${_og_packaging}/WriteManPage.cmake
    BYPRODUCTS ${manual}
    VERBATIM)
  add_dependencies(og_manual outer-glow)
  add_dependencies(og_release_docs og_manual)
  install(FILES ${manual} DESTINATION share/man/man1 OPTIONAL)
endfunction()
