# The Windows build: the core library on the floor's Win32 side, the unit tests that run on
# Windows, through ctest's emulator (scripts/wine-run) here, and the browser tests' bridge. The
# desktop shell stays with the Linux build: its web view and tray are not here.
set(TOLVARIS_PLATFORM_SYSTEM win32)
# Paths cross the Win32 calls as UTF-16; the ANSI forms are never used.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# The header-only JSON reader, copied out of the build machine's include folder so that nothing
# else of it is seen by the cross compiler.
file(COPY /usr/include/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/third_party)
add_library(tolvaris_json INTERFACE)
target_include_directories(tolvaris_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third_party)

file(GLOB CORE_SOURCES CONFIGURE_DEPENDS
  src/lib/*.cpp src/cleanup/*.cpp src/files/*.cpp src/system/*.cpp src/security/*.cpp
  src/commands/*.cpp src/tray/*.cpp src/platform/*.cpp src/platform/win32/*.cpp)
add_library(tolvaris_core STATIC ${CORE_SOURCES})
target_include_directories(tolvaris_core PUBLIC src)
target_link_libraries(tolvaris_core PUBLIC tolvaris_json ntdll ole32 shell32 uuid windowscodecs oleaut32)
target_compile_definitions(tolvaris_core PUBLIC TOLVARIS_VERSION="${PROJECT_VERSION}")

# GoogleTest from Debian's sources, built by the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Its own code, not ours: built without our warning flags.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "-w")

enable_testing()
include(${CMAKE_CURRENT_LIST_DIR}/../tests/windows.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/e2e/bridge/bridge.cmake)
