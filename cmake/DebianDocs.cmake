# The files Debian expects beside a package's contents, made at configure time.

# gzip_file(INPUT OUTPUT): compressed as Debian wants documentation, at the highest level
# and without the name and time stamp, so the same input always gives the same bytes.
function(gzip_file input output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
  execute_process(COMMAND gzip -9n -c "${input}" OUTPUT_FILE "${output}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Cannot compress ${input} with gzip")
  endif()
endfunction()

# dep5_license(NAME FILE OUT_VAR): a standalone License paragraph of a machine-readable
# copyright file, holding FILE's text: each line indented by one space, an empty line
# written as a lone dot.
function(dep5_license name file out_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(READ "${file}" text)
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  # Twice, as a run of empty lines shares its line breaks between neighbouring matches.
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  set(${out_var} "License: ${name}\n${text}" PARENT_SCOPE)
endfunction()
