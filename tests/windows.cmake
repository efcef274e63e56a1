# The unit tests of the Windows build, run under wine here through ctest's emulator
# (scripts/wine-run). A test file is listed once its fixtures and answers hold on Windows; what
# wine cannot show faithfully is skipped there with a notice naming the difference.
set(WINDOWS_UNIT_TESTS
  unit/args_test.cpp
  unit/blake3_test.cpp
  unit/disk_test.cpp
  unit/dispatcher_test.cpp
  unit/duplicates_look_again_test.cpp
  unit/duplicates_test.cpp
  unit/folder_scan_test.cpp
  unit/frame_test.cpp
  unit/health_score_test.cpp
  unit/histories_test.cpp
  unit/images_test.cpp
  unit/json_read_test.cpp
  unit/json_writer_test.cpp
  unit/layers_test.cpp
  unit/memory_test.cpp
  unit/nul_values_test.cpp
  unit/ordered_pipeline_test.cpp
  unit/page_invoke_test.cpp
  unit/page_layers_test.cpp
  unit/page_message_test.cpp
  unit/platform_files_test.cpp
  unit/platform_floor_test.cpp
  unit/powershell_scripts_test.cpp
  unit/process_test.cpp
  unit/processes_test.cpp
  unit/programs_and_tables_test.cpp
  unit/quantity_test.cpp
  unit/reclaimable_test.cpp
  unit/record_json_test.cpp
  unit/record_keys_test.cpp
  unit/recycle_bin_test.cpp
  unit/scan_state_test.cpp
  unit/security_checkup_test.cpp
  unit/system_commands_test.cpp
  unit/text_case_test.cpp
  unit/text_test.cpp
  unit/tray_test.cpp
  unit/walker_test.cpp
  win32/data_files_test.cpp
  win32/env_mounts_test.cpp
  win32/instance_claim_test.cpp
  win32/names_and_inside_test.cpp
  win32/paths_rules_test.cpp
  win32/pictures_wic.cpp
  win32/process_win32_test.cpp
  win32/reparse_rules_test.cpp
  win32/thread_and_trash_test.cpp
)
# Left out, with the Windows test that stands for each where the module is the floor's:
# - unit/platform_data_files_test.cpp: flock, stat's modes, mkfifo, symbolic links and POSIX's
#   error texts (win32/data_files_test.cpp).
# - unit/data_dir_test.cpp, unit/data_file_writers_test.cpp: fixture.h's TempDir and EnvGuard
#   (mkdtemp, setenv), flock, utimensat, fork; lib/data_dir.cpp needs env's Win32 side too.
# - unit/locks_and_claim_test.cpp: fork, inotify, Unix sockets, another user.
# - unit/single_instance_test.cpp: fork, the socket file, fixture.h (win32/instance_claim_test.cpp).
# - unit/single_instance_clients_test.cpp: raw Unix sockets (win32/instance_claim_test.cpp's
#   silent connections).
# - unit/removal*_test.cpp, unit/recycle_bin_test.cpp: fixture.h, the freedesktop trash fixture,
#   mount namespaces, chmod, rlimits (win32/thread_and_trash_test.cpp, skipped under wine).
list(TRANSFORM WINDOWS_UNIT_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_executable(tolvaris_windows_tests ${WINDOWS_UNIT_TESTS})
target_sources(tolvaris_windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support/win32/system.cpp)
target_include_directories(tolvaris_windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tolvaris_windows_tests PRIVATE tolvaris_core GTest::gtest GTest::gtest_main)
target_compile_definitions(tolvaris_windows_tests PRIVATE
  TOLVARIS_FAKES_DIR="${CMAKE_CURRENT_LIST_DIR}/fakes"
  TOLVARIS_SOURCE_DIR="${PROJECT_SOURCE_DIR}/src"
  TOLVARIS_UI_DIR="${PROJECT_SOURCE_DIR}/ui")
# The fake outside programs: one program of ours, which the fixture puts under each program's
# name in the folder the floor takes programs from in the tests (support/win32_fakes.h).
add_executable(tolvaris_fake_program ${CMAKE_CURRENT_LIST_DIR}/fakes/fake_program.cpp)
target_link_options(tolvaris_fake_program PRIVATE -municode)
add_dependencies(tolvaris_windows_tests tolvaris_fake_program)
target_compile_definitions(tolvaris_windows_tests PRIVATE
  TOLVARIS_FAKE_PROGRAM="$<TARGET_FILE:tolvaris_fake_program>")
include(GoogleTest)
gtest_discover_tests(tolvaris_windows_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 120 LABELS windows)
