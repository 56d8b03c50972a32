# og_frei0r_copy: a frei0r filter that only copies its frames (CopyFilter.cpp), the tests' witness
# of what a host does with frames by itself and the floor of the filter's benchmark
# (bench/tool_scaling.py); built as og_copy.so into <build>/tests/frei0r/copy-filter, the folder
# a host's FREI0R_PATH names.
if(NOT TARGET og_frei0r_copy)
  add_library(og_frei0r_copy MODULE ${CMAKE_CURRENT_LIST_DIR}/CopyFilter.cpp)
  set_target_properties(og_frei0r_copy PROPERTIES PREFIX "" OUTPUT_NAME og_copy
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/frei0r/copy-filter)
  target_include_directories(og_frei0r_copy PRIVATE ${PROJECT_SOURCE_DIR}/src/frei0r)
  og_warnings(og_frei0r_copy)
endif()
