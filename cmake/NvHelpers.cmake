# Shared helpers for the Notevander build.

# Source and resource folders as compile definitions, so tests and developer
# builds find shipped data without installing it.
set(NV_RESOURCE_DIR "${CMAKE_SOURCE_DIR}/resources")
set(NV_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/tests/data")

# nv_add_gtest(<name> LABEL <label> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest binary, its tests registered with CTest under the label.
find_package(GTest REQUIRED)
include(GoogleTest)
function(nv_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    NV_TEST_DATA_DIR="${NV_TEST_DATA_DIR}" NV_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    NV_RESOURCE_DIR="${NV_RESOURCE_DIR}")
  # Tests never see the user's own settings, data or running program: the
  # XDG folders point into the build tree.
  set(scratch "${CMAKE_BINARY_DIR}/test-home")
  file(MAKE_DIRECTORY "${scratch}/runtime")
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABEL}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${scratch}/config;XDG_DATA_HOME=${scratch}/data;XDG_RUNTIME_DIR=${scratch}/runtime;HOME=${scratch}"
    DISCOVERY_TIMEOUT 30)
endfunction()
