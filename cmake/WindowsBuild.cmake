# The Windows build (scripts/windows.sh): the game as a GUI program with its icon and
# version, the download made of it, and the tests that run under Wine.

enable_language(RC)

# murkwane_windows_executable(TARGET): a GUI program (no console window), with the game's
# icon, made at build time from the package's 256-pixel PNG (stored as PNG inside the
# .ico, as Windows reads it since Vista), and its version in a VERSIONINFO resource.
macro(murkwane_windows_executable target)
  find_program(MURKWANE_ICOTOOL icotool)
  if(NOT MURKWANE_ICOTOOL)
    message(FATAL_ERROR "The Windows build needs icotool, from Debian's icoutils")
  endif()
  set(MURKWANE_ICON "${CMAKE_BINARY_DIR}/windows/murkwane.ico")
  add_custom_command(OUTPUT "${MURKWANE_ICON}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/windows"
    COMMAND ${MURKWANE_ICOTOOL} -c -o "${MURKWANE_ICON}" "--raw=${PROJECT_SOURCE_DIR}/packaging/murkwane.png"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/murkwane.png"
    COMMENT "Making the game's icon" VERBATIM)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/murkwane.rc.in"
                 "${CMAKE_BINARY_DIR}/windows/murkwane.rc" @ONLY)
  set_source_files_properties("${CMAKE_BINARY_DIR}/windows/murkwane.rc" PROPERTIES
                              OBJECT_DEPENDS "${MURKWANE_ICON}")
  target_sources(${target} PRIVATE "${CMAKE_BINARY_DIR}/windows/murkwane.rc")
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endmacro()

# murkwane_windows_package(): the `murkwane_zip` target, which makes
# murkwane-VERSION-windows-x64.zip in the build directory: one folder with the game, the
# DLLs it loads (found beside the prefixes' libraries), its pictures and sounds, every
# licence and a README.txt. MURKWANE_WINDOWS_LICENSES names a folder of the libraries'
# licences, which go in as they are.
macro(murkwane_windows_package)
  set(MURKWANE_WINDOWS_LICENSES "" CACHE PATH "Folder of the libraries' licence files for the download")
  set(MURKWANE_WINDOWS_NAME murkwane-${PROJECT_VERSION}-windows-x64)
  set(dll_dirs "")
  foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND dll_dirs "${prefix}/bin")
  endforeach()
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in"
                 "${CMAKE_BINARY_DIR}/windows/README.txt" @ONLY NEWLINE_STYLE CRLF)
  add_custom_target(murkwane_zip
    COMMAND ${CMAKE_COMMAND} "-DEXE=$<TARGET_FILE:murkwane>" "-DSTRIP=${CMAKE_STRIP}"
            "-DOBJDUMP=${CMAKE_OBJDUMP}" "-DDLL_DIRS=${dll_dirs}" "-DSOURCE=${PROJECT_SOURCE_DIR}"
            "-DREADME=${CMAKE_BINARY_DIR}/windows/README.txt"
            "-DLICENSES=${MURKWANE_WINDOWS_LICENSES}"
            "-DFOLDER=${CMAKE_BINARY_DIR}/${MURKWANE_WINDOWS_NAME}"
            -P "${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake"
    DEPENDS murkwane
    COMMENT "Making ${MURKWANE_WINDOWS_NAME}.zip" VERBATIM)
endmacro()

# murkwane_windows_tests(): the tests that need neither X, PulseAudio nor POSIX tools, built
# for Windows and run by CTest through Wine (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR),
# with GoogleTest built here from Debian's source of it (libgtest-dev's /usr/src/googletest).
macro(murkwane_windows_tests)
  set(MURKWANE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source, built for Windows")
  set(MURKWANE_BUILD_TESTS OFF)
  if(MURKWANE_TESTS AND EXISTS "${MURKWANE_GTEST_SOURCE_DIR}/CMakeLists.txt")
    set(MURKWANE_BUILD_TESTS ON)
  elseif(MURKWANE_TESTS STREQUAL "ON")
    message(FATAL_ERROR "The Windows tests need GoogleTest's source, from Debian's libgtest-dev")
  elseif(MURKWANE_TESTS)
    message(STATUS "Tests left out: they need the Debian package libgtest-dev")
  endif()
  if(MURKWANE_BUILD_TESTS)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory("${MURKWANE_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    # The tests and tools find the libraries' DLLs beside them, as the game does in its folder.
    foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
      file(GLOB dlls "${prefix}/bin/*.dll")
      if(dlls)
        file(COPY ${dlls} DESTINATION "${CMAKE_BINARY_DIR}")
        file(COPY ${dlls} DESTINATION "${CMAKE_BINARY_DIR}/tests")
      endif()
    endforeach()
    enable_testing()
    add_subdirectory(tests)
  endif()
endmacro()
