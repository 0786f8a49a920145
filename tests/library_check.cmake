# Fails when the game's library defines anything only the tests and tools call (they live
# in murkwane_testing), or no longer defines the functions murkwane_testing counts by the
# names it wraps them under.
#   cmake -DNM=nm -DLIBRARY=libmurkwane_lib.a "-DWRAPPED=name name" -P library_check.cmake
execute_process(COMMAND "${NM}" --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE mangled RESULT_VARIABLE failed)
execute_process(COMMAND "${NM}" --defined-only -C "${LIBRARY}"
                OUTPUT_VARIABLE demangled RESULT_VARIABLE failed_demangling)
if(failed OR failed_demangling)
  message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()

set(test_only push_event push_key_repeat window_resize window_present_count
    virtual_pad_attach virtual_pad_set_axis virtual_pad_set_button virtual_pad_detach
    image_load_count image_save_png image_from_pixels pointer_move audio_streaming
    music_position)
set(found "")
foreach(name IN LISTS test_only)
  if(demangled MATCHES "mw::${name}\\(")
    list(APPEND found ${name})
  endif()
endforeach()
if(found)
  list(JOIN found ", " found)
  message(FATAL_ERROR "The game's library defines what only tests and tools call: ${found}")
endif()

separate_arguments(WRAPPED)
foreach(name IN LISTS WRAPPED)
  string(FIND "${mangled}" " T ${name}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The game's library defines no ${name}, which murkwane_testing "
                        "wraps to count its calls: give CMakeLists.txt the function's new name")
  endif()
endforeach()
message(STATUS "${LIBRARY}: no test hooks; the counted functions are where they are wrapped")
