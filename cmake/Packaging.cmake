# CPack: `cpack -G DEB` in the build directory makes one Debian package of everything that
# Install.cmake installs (library, headers, CMake and pkg-config files, the velandrix tool with
# its manual pages and completion, the Python binding, the guides, and the bridge's sample
# configuration, systemd unit and system user) under /usr.
set(CPACK_PACKAGE_NAME velandrix)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "The exact bytes of PTZ camera control commands (Pelco-D, \
Pelco-P, VISCA and some twenty vendor protocols) from protocol definition texts: a C library with \
a C++ wrapper and a Python binding, and the velandrix command-line tool.")
set(CPACK_PACKAGE_CONTACT "Velandrix developers" CACHE STRING
    "The Maintainer of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Depends from the libraries that the binaries link (dpkg-shlibdeps), a shlibs file for packages
# built against this one, and an ldconfig trigger for the SONAME link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3")

include(CPack)
