# Read by mpg123's CMake port (ports/cmake) right after its project() call, through
# CMAKE_PROJECT_INCLUDE: the port calls check_type_size() but never includes the module that
# defines it.
include(CheckTypeSize)
