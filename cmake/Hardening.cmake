# Debian's hardening flags, for everything this tree builds: what `dpkg-buildflags` gives a
# package that asks for every hardening feature (stack protector, _FORTIFY_SOURCE, format
# checks, full RELRO with immediate binding, PIE, which Debian's compilers build by default),
# taken from dpkg-buildflags itself so that they follow the system they are built on. A
# package built from this tree ships the same executable the tests ran, so the everyday
# build is hardened too.
#
# Left to the build type: optimisation and debug information (dpkg-buildflags' -g -O2) and
# the source path mapping, which only matters to a reproducible package.

# murkwane_harden(): adds the flags as compile and link options of the current directory.
function(murkwane_harden)
  find_program(MURKWANE_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT MURKWANE_DPKG_BUILDFLAGS)
    message(STATUS "Not hardened: dpkg-buildflags (Debian's dpkg-dev) is not installed")
    return()
  endif()

  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${MURKWANE_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-g|^-O|^-f(file|debug|macro)-prefix-map=")
    set(${kind} ${flags})
  endforeach()

  # glibc's fortified functions need the optimiser, and without it warn in every file: a
  # Debug build goes without.
  set(fortify ${CPPFLAGS})
  list(FILTER fortify INCLUDE REGEX "^-D_FORTIFY_SOURCE=")
  list(FILTER CPPFLAGS EXCLUDE REGEX "^-D_FORTIFY_SOURCE=")

  # Probing the stack as it grows a page at a time, so that no large frame can step over
  # the guard page into other memory: newer Debian asks for it on most architectures, and
  # it costs a compare in functions with big frames.
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-fstack-clash-protection MURKWANE_HAS_STACK_CLASH_PROTECTION)
  if(MURKWANE_HAS_STACK_CLASH_PROTECTION AND NOT "-fstack-clash-protection" IN_LIST CXXFLAGS)
    list(APPEND CXXFLAGS -fstack-clash-protection)
  endif()

  list(JOIN CPPFLAGS " " shown_cpp)
  list(JOIN CXXFLAGS " " shown_cxx)
  list(JOIN LDFLAGS " " shown_ld)
  message(STATUS "Hardened: ${shown_cpp} ${shown_cxx} and, but in a Debug build, ${fortify}; "
                 "linked with ${shown_ld}")
  add_compile_options(${CPPFLAGS} ${CXXFLAGS})
  if(fortify)
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${fortify}>")
  endif()
  add_link_options(${LDFLAGS})
endfunction()

# murkwane_harden_windows(): what mingw-w64 allows of the same, for the Windows build: the
# stack protector and _FORTIFY_SOURCE (both served by libssp, linked statically with the
# rest of the runtime), and an image that Windows loads at a random address, high-entropy
# included, with data never executable (ASLR and DEP).
function(murkwane_harden_windows)
  message(STATUS "Hardened: -fstack-protector-strong and, but in a Debug build, "
                 "-D_FORTIFY_SOURCE=2; linked with --dynamicbase --high-entropy-va --nxcompat")
  add_compile_options(-fstack-protector-strong "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
  add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
endfunction()
