# The browser build, configured by scripts/web.sh with Debian's Emscripten and the libraries
# built from Debian's sources (scripts/deps.sh web). Only the game and the replay tool are
# built for it: the tests run on the desktop, and in a browser against the game built here.

# The game throws its start-up errors to main, and a turn's to the loop's driver: without
# this Emscripten would abort rather than catch them. WebAssembly's own exceptions, not
# Emscripten's older ones, which send every call that may throw out through JavaScript and
# back, at a cost in play the bench sees. (The page checks for them, and for the other later
# parts of WebAssembly used below.)
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions "SHELL:-s ALLOW_MEMORY_GROWTH=1")

# After the targets: what each needs to run where it runs.
function(murkwane_web_targets)
  # Copies and fills with WebAssembly's own instructions (see the file), and pictures
  # blended, copied and scaled four pixels at a time (draw.cpp's vectors, on SIMD; its
  # blending written for SSE2, which Emscripten carries over to SIMD).
  target_sources(murkwane_lib PRIVATE src/platform/os/web_memory.cpp)
  set_source_files_properties(src/platform/os/web_memory.cpp PROPERTIES COMPILE_OPTIONS -mbulk-memory)
  set_source_files_properties(src/platform/draw.cpp PROPERTIES COMPILE_OPTIONS "-msimd128;-msse2")
  # The page (web/index.html) loads murkwane.js, which loads murkwane.wasm and the pictures
  # and sounds as one preloaded package, put where the game looks for them (SDL's base path
  # in a browser is the root).
  set_target_properties(murkwane PROPERTIES SUFFIX .js)
  target_link_options(murkwane PRIVATE
    "SHELL:-s ENVIRONMENT=web"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/"
    "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/LICENSE"
    "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/.gitkeep"
    # SDL's web audio calls two helpers that Emscripten adds only for its own port of SDL.
    "SHELL:-s DEFAULT_LIBRARY_FUNCS_TO_INCLUDE=$autoResumeAudioContext,$dynCall")
  # The replay tool under node, reading and writing the machine's files as they are. Its
  # module is read from the disk and compiled at once, before main: Emscripten 3.1.6 loads
  # it with fetch wherever there is one, and node has had one since 18, which takes no
  # file's path; the failed fetch ends the program.
  target_link_options(murkwane_replay_tool PRIVATE
    "SHELL:-s ENVIRONMENT=node" "SHELL:-s NODERAWFS=1" "SHELL:-s EXIT_RUNTIME=1"
    "SHELL:-s WASM_ASYNC_COMPILATION=0"
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/tools/web/node_pre.js")
  set_target_properties(murkwane_replay_tool PROPERTIES SUFFIX .js)
endfunction()
