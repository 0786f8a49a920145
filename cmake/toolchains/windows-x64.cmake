# Cross-compiling for 64-bit Windows with Debian's mingw-w64. The -posix compilers are the
# ones whose C++ library has std::thread and std::mutex.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-x64.cmake \
#         -DCMAKE_PREFIX_PATH="$(scripts/deps.sh windows)"
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${MINGW_TRIPLE}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${MINGW_TRIPLE}-objdump CACHE FILEPATH "")

# Libraries, headers, CMake packages and pkg-config files come only from mingw's own folder
# and from the prefixes given in CMAKE_PREFIX_PATH (the one scripts/deps.sh builds), never
# from the host's /usr; programs run during the build are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(_murkwane_pkg_config_dirs /usr/${MINGW_TRIPLE}/lib/pkgconfig)
foreach(_prefix IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND _murkwane_pkg_config_dirs ${_prefix}/lib/pkgconfig ${_prefix}/share/pkgconfig)
endforeach()
string(REPLACE ";" ":" _murkwane_pkg_config_dirs "${_murkwane_pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_murkwane_pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")

# Tests and other built programs run under Wine when it is installed.
find_program(MURKWANE_WINE wine NO_CMAKE_FIND_ROOT_PATH)
if(MURKWANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MURKWANE_WINE})
endif()
