# The unit tests of the Windows build, run under wine here through ctest's emulator
# (scripts/wine-run). A test file is listed once its fixtures and answers hold on Windows; what
# wine cannot show faithfully is skipped there with a notice naming the difference.
set(WINDOWS_UNIT_TESTS
  unit/adware_audit_test.cpp
  unit/app_leftovers_test.cpp
  unit/apps_commands_test.cpp
  unit/apps_test.cpp
  unit/args_test.cpp
  unit/blake3_test.cpp
  unit/browser_extensions_test.cpp
  unit/browser_traces_test.cpp
  unit/cleanup_commands_test.cpp
  unit/cleanup_scan_test.cpp
  unit/command_table_test.cpp
  unit/data_dir_test.cpp
  unit/data_file_writers_test.cpp
  unit/disk_test.cpp
  unit/dispatcher_test.cpp
  unit/duplicate_commands_test.cpp
  unit/duplicates_look_again_test.cpp
  unit/duplicates_test.cpp
  unit/env_roots_test.cpp
  unit/exclusions_fail_closed_test.cpp
  unit/exclusions_test.cpp
  unit/file_scan_commands_test.cpp
  unit/folder_scan_test.cpp
  unit/folder_sizes_test.cpp
  unit/frame_test.cpp
  unit/health_score_test.cpp
  unit/histories_test.cpp
  unit/hosts_adblock_test.cpp
  unit/images_test.cpp
  unit/json_read_test.cpp
  unit/json_writer_test.cpp
  unit/junk_catalogue_test.cpp
  unit/layers_test.cpp
  unit/library_scans_test.cpp
  unit/mail_devices_test.cpp
  unit/maintenance_tools_test.cpp
  unit/memory_test.cpp
  unit/nul_values_test.cpp
  unit/odd_image_files_test.cpp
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
  unit/registry_orphans_test.cpp
  unit/removal_checks_test.cpp
  unit/removal_failures_test.cpp
  unit/removal_test.cpp
  unit/scan_state_test.cpp
  unit/scan_walk_test.cpp
  unit/security_checkup_test.cpp
  unit/security_commands_test.cpp
  unit/security_report_test.cpp
  unit/similar_images_test.cpp
  unit/smart_care_test.cpp
  unit/space_map_test.cpp
  unit/startup_entries_test.cpp
  unit/storage_breakdown_test.cpp
  unit/system_commands_test.cpp
  unit/text_case_test.cpp
  unit/text_test.cpp
  unit/thumbnails_test.cpp
  unit/tray_test.cpp
  unit/updates_test.cpp
  unit/walker_test.cpp
  unit/windows_names_test.cpp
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
# - unit/locks_and_claim_test.cpp: fork, inotify, Unix sockets, another user.
# - unit/single_instance_test.cpp: fork, the socket file, fixture.h (win32/instance_claim_test.cpp).
# - unit/single_instance_clients_test.cpp: raw Unix sockets (win32/instance_claim_test.cpp's
#   silent connections).
# - unit/removal_mounts_test.cpp, unit/removal_property_test.cpp: the freedesktop trash fixture,
#   mount namespaces, chmod, rlimits (win32/thread_and_trash_test.cpp, skipped under wine).
# - unit/unreadable_is_not_none_test.cpp: a mount namespace with an unreadable mount table.
# - unit/unique_fd_test.cpp: the POSIX side's own descriptor owner (platform/posix/unique_fd.h).
# - In unit/removal*_test.cpp, smart_care_test.cpp, space_map_test.cpp,
#   exclusions_fail_closed_test.cpp, data_dir_test.cpp and data_file_writers_test.cpp, the cases
#   with links, descriptors and their limit, names that are not UTF-8, mounts, FIFOs, flock,
#   mkostemp's names, forked writers and the freedesktop trash's own folder stay POSIX's
#   (#ifndef _WIN32).
list(TRANSFORM WINDOWS_UNIT_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_executable(tolvaris_windows_tests ${WINDOWS_UNIT_TESTS})
target_sources(tolvaris_windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support/win32/system.cpp)
target_include_directories(tolvaris_windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tolvaris_windows_tests PRIVATE tolvaris_core GTest::gtest GTest::gtest_main
  advapi32)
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
# Every file call under wine is a round trip to its server: the walks over the wide test trees
# take tens of seconds there alone, and several at once on a busy machine take minutes.
gtest_discover_tests(tolvaris_windows_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 300 LABELS windows)
