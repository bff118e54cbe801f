# Shared helpers for the Notevander build.

# Source and resource folders as compile definitions, so tests and developer
# builds find shipped data without installing it.
set(NV_RESOURCE_DIR "${CMAKE_SOURCE_DIR}/resources")
set(NV_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/tests/data")

# nv_add_gtest(<name> LABEL <label> [SHARDS <n>] SOURCES <files...> [LIBS <libs...>])
# One GoogleTest binary, registered with CTest under the label as a few
# shards (GoogleTest splits the cases between them): one process per shard
# instead of one per test case keeps the start-up cost of sanitized,
# Qt-linked binaries out of the run time, and shards still run in parallel.
# Binaries whose cases run long (whole pages recognised) ask for more shards,
# so that no single process comes near the time limit on a small machine.
set(NV_TEST_SHARDS 2 CACHE STRING "CTest shards per test binary")
find_package(GTest REQUIRED)
set(NV_TEST_SANDBOX_DIR "${CMAKE_BINARY_DIR}/test-home")
function(nv_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL;SHARDS" "SOURCES;LIBS" ${ARGN})
  set(shards ${NV_TEST_SHARDS})
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    NV_TEST_DATA_DIR="${NV_TEST_DATA_DIR}" NV_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    NV_RESOURCE_DIR="${NV_RESOURCE_DIR}" NV_TEST_SANDBOX_DIR="${NV_TEST_SANDBOX_DIR}")
  # The test main points the home and XDG folders into the build tree.
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE 0 ${last})
    add_test(NAME ${name}.${shard} COMMAND ${name})
    set_tests_properties(${name}.${shard} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 300
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()
