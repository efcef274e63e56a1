# Browser tests: the test bridge (the real page and back end on 127.0.0.1) and one ctest entry per
# tests/e2e/*.test.js, run by `node --test`. They skip themselves when Chromium or the npm
# packages are missing.
option(TOLVARIS_E2E "Build the browser-test bridge and register the browser tests" ON)

if(TOLVARIS_E2E)
  set(E2E_DIR ${CMAKE_CURRENT_LIST_DIR})
  include(${E2E_DIR}/bridge/bridge.cmake)

  find_program(TOLVARIS_NODE node)
  if(TOLVARIS_NODE)
    file(GLOB E2E_TESTS CONFIGURE_DEPENDS ${E2E_DIR}/*.test.js)
    foreach(test_file ${E2E_TESTS})
      get_filename_component(test_name ${test_file} NAME)
      string(REGEX REPLACE "\\.test\\.js$" "" test_name ${test_name})
      add_test(NAME e2e.${test_name}
        COMMAND ${TOLVARIS_NODE} --test --test-reporter=tap ${test_file}
        WORKING_DIRECTORY ${E2E_DIR})
      set_tests_properties(e2e.${test_name} PROPERTIES
        TIMEOUT 600
        LABELS e2e
        PROCESSORS 1
        SKIP_REGULAR_EXPRESSION "E2E-SKIP:"
        ENVIRONMENT "TOLVARIS_E2E_BRIDGE=$<TARGET_FILE:tolvaris_test_bridge>;TOLVARIS_E2E_WORK=${CMAKE_BINARY_DIR}/e2e-work")
    endforeach()
  else()
    message(STATUS "node not found: browser tests not registered")
  endif()
endif()
