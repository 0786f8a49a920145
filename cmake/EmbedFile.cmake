# embed_file(INPUT OUTPUT SYMBOL) writes a C++ source that defines
#   extern const unsigned char SYMBOL[]; extern const std::size_t SYMBOL_size;
# holding the bytes of INPUT. Done at configure time with CMake alone.
function(embed_file input output symbol)
  if(NOT EXISTS "${input}")
    message(FATAL_ERROR "Cannot embed ${input}: no such file (is fonts-dejavu-core installed?)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
  if(EXISTS "${output}" AND "${output}" IS_NEWER_THAN "${input}")
    return()
  endif()
  file(READ "${input}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  file(WRITE "${output}"
    "// Generated from ${input}; do not edit.\n"
    "#include <cstddef>\n"
    "extern const unsigned char ${symbol}[];\n"
    "extern const std::size_t ${symbol}_size;\n"
    "const unsigned char ${symbol}[] = {\n${bytes}\n};\n"
    "const std::size_t ${symbol}_size = ${size};\n")
endfunction()
