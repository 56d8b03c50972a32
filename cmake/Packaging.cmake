# The release packages, made by CPack from the install rules:
#   Windows (win64 cross-build): lithara-outer-glow-<version>-win64.zip, one folder holding the
#     module, the tool, an install note, the licence, the notices of what the MinGW build links
#     in, the reference (docs/, as CRLF text) and a SHA-256 list of those files;
#   Linux: lithara-outer-glow-<version>-linux-<arch>.tar.gz of the install layout, and a .deb
#     (lithara-outer-glow_<version>_<arch>.deb, a native package) installing into /usr, whose
#     dependencies dpkg-shlibdeps computes. Both hold the manual page outer-glow(1), written by
#     help2man from the built tool's --help and the tool's reference (docs/tool.md), the bash
#     completion, and the Debian copyright and changelog, made from docs/changelog.md
#     (cmake/packaging/LinuxReleaseFiles.cmake).
# The same sources give the same package bytes: cmake/Reproducible.cmake keeps paths and time
# stamps out of the binaries; cmake/packaging/StagePackage.cmake gives every packaged file and
# folder the last commit's time and fixed permissions; cmake/packaging/CPackEnvironment.cmake
# sets SOURCE_DATE_EPOCH, which CPack's archives read (gzip then writes no time of its own).
include_guard(GLOBAL)
include(ReleaseInfo)

set(_og_packaging ${PROJECT_SOURCE_DIR}/cmake/packaging)
# Folders that install makes get these permissions whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  configure_file(${_og_packaging}/INSTALL-windows.txt.in ${PROJECT_BINARY_DIR}/packaging/INSTALL.txt @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/INSTALL.txt DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${_og_packaging}/THIRD-PARTY-NOTICES.txt DESTINATION .)
  # The reference (docs/*.md) as text for Windows, which INSTALL.txt points at: CRLF line endings,
  # the links between the pages leading to their .txt names. The pages keep within 80 columns,
  # which ReleaseFiles.DocsFitEightyColumns checks, and cmake/check-zip.sh checks in the zip.
  file(GLOB _og_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
  foreach(_og_doc IN LISTS _og_docs)
    get_filename_component(_og_name ${_og_doc} NAME_WE)
    file(READ ${_og_doc} _og_text)
    string(REGEX REPLACE "([A-Za-z0-9_-]+)[.]md([)#])" "\\1.txt\\2" _og_text "${_og_text}")
    string(REPLACE "\n" "\r\n" _og_text "${_og_text}")
    set(_og_page ${PROJECT_BINARY_DIR}/packaging/docs/${_og_name}.txt)
    file(WRITE ${_og_page}.new "${_og_text}")
    file(COPY_FILE ${_og_page}.new ${_og_page} ONLY_IF_DIFFERENT)
    file(REMOVE ${_og_page}.new)
    install(FILES ${_og_page} DESTINATION docs)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${OG_PACKAGE_NAME}-${PROJECT_VERSION}-win64")
else()
  include(${_og_packaging}/LinuxReleaseFiles.cmake)
  og_install_debian_docs(${OG_PACKAGE_NAME})
  og_install_manual_and_completion()
  set(CPACK_GENERATOR TGZ DEB)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" _og_system)
  set(CPACK_PACKAGE_FILE_NAME "${OG_PACKAGE_NAME}-${PROJECT_VERSION}-${_og_system}")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The maker gives no mail address, which Debian's Maintainer field and changelog trailer ask
  # for: lintian's malformed-contact and bogus-mail-host-in-debian-changelog, the only tags
  # that .ci/run lets pass.
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OG_MAKER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # CPack's Debian generator writes a postinst and a postrm that run ldconfig for any shared object
  # in a folder of /usr/lib, as the frei0r filter in /usr/lib/frei0r-1 is; the filter is a plug-in
  # that no linker looks up, and lintian flags the calls (maintscript-calls-ldconfig). Naming
  # scripts of those names among the control files stops the generator writing them; as the
  # files do not exist, it adds none (warning that each is missing), and the package keeps having
  # no maintainer scripts.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${PROJECT_BINARY_DIR}/packaging/no-maintainer-scripts/postinst
      ${PROJECT_BINARY_DIR}/packaging/no-maintainer-scripts/postrm)
  # The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; CPack puts it before this text.
  file(READ ${_og_packaging}/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
  # Where the .deb is made per component (CPACK_DEB_COMPONENT_INSTALL), the package of the rules
  # that name no component keeps this name and text.
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME ${OG_PACKAGE_NAME})
  set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
endif()

set(CPACK_PACKAGE_NAME ${OG_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR ${OG_MAKER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${OG_SUMMARY}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# CPack's .tar.gz and .zip take a plain package's entries in the order the staging folder
# lists them, which is the file system's; a component's entries are its installed files
# sorted by path. So the archives are built from components, all in one package.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified)  # the component of every install rule that names none
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)  # one folder, named as the package
set(CPACK_PRE_BUILD_SCRIPTS ${_og_packaging}/StagePackage.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${_og_packaging}/CPackEnvironment.cmake)
set(CPACK_OG_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# The Python module (src/python), where it is built: its own component, which the tarball holds
# with the rest and the Linux packages ship as python3-lithara-outer-glow, so that numpy is that
# package's dependency and not the tool's. It loads the effect module of the tool's package, in
# the plug-ins folder of the same prefix. CPackEnvironment.cmake gives the DEB generator one
# package per component; the tool's keeps its name.
if(TARGET lithara_outer_glow AND NOT WIN32)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-${OG_PACKAGE_NAME})
  og_install_debian_docs(${CPACK_DEBIAN_PYTHON_PACKAGE_NAME} COMPONENT python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # (CPack puts the project's summary line first.)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "The Python 3 module lithara_outer_glow renders the effect on numpy arrays
(H x W x 4, uint8, RGBA) through the effect module and the stand-in host of
the lithara-outer-glow package, as the outer-glow tool renders it on PNG files.")
  # The module is built for this Python's ABI; dpkg-shlibdeps adds the C and C++ runtimes.
  string(CONCAT CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${OG_PYTHON_VERSION}), python3 (<< ${OG_PYTHON_VERSION}.99~), python3-numpy, "
    "${OG_PACKAGE_NAME} (= ${PROJECT_VERSION})")
endif()
# The GEGL operation (src/gegl), where it is built: its own component, shipped as
# lithara-outer-glow-gegl, so that GEGL is that package's dependency and not the tool's. It is
# installed into the folder GEGL scans and loads the effect module of the tool's package.
if(TARGET og_gegl AND NOT WIN32)
  list(APPEND CPACK_COMPONENTS_ALL gegl)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_GEGL_PACKAGE_NAME ${OG_PACKAGE_NAME}-gegl)
  og_install_debian_docs(${CPACK_DEBIAN_GEGL_PACKAGE_NAME} COMPONENT gegl)
  # (CPack puts the project's summary line first.)
  set(CPACK_DEBIAN_GEGL_DESCRIPTION "The GEGL operation lithara:outer-glow applies the effect in GIMP 2.10
(Tools > GEGL Operation) and GEGL's command line, through the effect module
and the stand-in host of the lithara-outer-glow package, with the pixels
the outer-glow tool writes.")
  # dpkg-shlibdeps adds GEGL, babl and the C and C++ runtimes.
  set(CPACK_DEBIAN_GEGL_PACKAGE_DEPENDS "${OG_PACKAGE_NAME} (= ${PROJECT_VERSION})")
endif()
# A source package (the package_source target) holds the sources, not a build or the history.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/[.]git$" "/build/" "/build-[^/]*/")
include(CPack)

if(WIN32)
  # The last install rule: the checksums of every file installed before it.
  install(CODE "set(OG_CHECKSUM_LIST SHA256SUMS.txt)\ninclude(\"${_og_packaging}/WriteChecksums.cmake\")")
endif()
