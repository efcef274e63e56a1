# The unit tests of the Windows build, run under wine here through ctest's emulator
# (scripts/wine-run). A test file is listed once its fixtures and answers hold on Windows; what
# wine cannot show faithfully is skipped there with a notice naming the difference.
set(WINDOWS_UNIT_TESTS
  unit/json_writer_test.cpp
  unit/ordered_pipeline_test.cpp
  unit/platform_floor_test.cpp
  unit/quantity_test.cpp
  win32/reparse_rules_test.cpp
  win32/paths_rules_test.cpp
  win32/env_mounts_test.cpp
  unit/text_test.cpp
  unit/text_case_test.cpp
  unit/json_read_test.cpp
  unit/args_test.cpp
  unit/blake3_test.cpp
  unit/page_layers_test.cpp
  unit/record_json_test.cpp
  unit/scan_state_test.cpp
  unit/layers_test.cpp
)
list(TRANSFORM WINDOWS_UNIT_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_executable(tolvaris_windows_tests ${WINDOWS_UNIT_TESTS})
target_sources(tolvaris_windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support/win32/system.cpp)
target_include_directories(tolvaris_windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tolvaris_windows_tests PRIVATE tolvaris_core GTest::gtest GTest::gtest_main)
target_compile_definitions(tolvaris_windows_tests PRIVATE
  TOLVARIS_FAKES_DIR="${CMAKE_CURRENT_LIST_DIR}/fakes"
  TOLVARIS_SOURCE_DIR="${PROJECT_SOURCE_DIR}/src"
  TOLVARIS_UI_DIR="${PROJECT_SOURCE_DIR}/ui")
include(GoogleTest)
gtest_discover_tests(tolvaris_windows_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 120 LABELS windows)
