# The test bridge: the real page and back end served on 127.0.0.1, its sockets on the system's
# side (posix/ or win32/). Built by the Linux build for the browser tests and by the Windows
# build, which proves it compiles there.
file(GLOB E2E_BRIDGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${TOLVARIS_PLATFORM_SYSTEM}/*.cpp)
add_executable(tolvaris_test_bridge ${E2E_BRIDGE_SOURCES})
target_link_libraries(tolvaris_test_bridge PRIVATE tolvaris_core)
if(WIN32)
  target_link_libraries(tolvaris_test_bridge PRIVATE ws2_32)
endif()
target_compile_definitions(tolvaris_test_bridge PRIVATE
  TOLVARIS_UI_DIR="${PROJECT_SOURCE_DIR}/ui"
  TOLVARIS_CSP_FILE="${PROJECT_SOURCE_DIR}/config/csp.txt"
  TOLVARIS_TEST_HOOK="${PROJECT_SOURCE_DIR}/tests/e2e/page/test_hook.js")
