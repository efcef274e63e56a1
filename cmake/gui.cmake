# The desktop program `tolvaris`: GTK 3 + WebKitGTK 4.1 window, ayatana tray, and the page files
# and shell settings compiled in at build time.
if(TOLVARIS_GUI)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
  pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

  set(TOLVARIS_UI_DIR "${CMAKE_CURRENT_SOURCE_DIR}/ui" CACHE PATH "Folder of the page files to embed")
  set(TOLVARIS_CONFIG_DIR "${CMAKE_CURRENT_SOURCE_DIR}/config")

  # Build-time generator: page files (Brotli) and settings into one C++ source.
  add_executable(tolvaris_embed_assets cmake/embed_assets.cpp)
  target_link_libraries(tolvaris_embed_assets PRIVATE PkgConfig::BROTLI PkgConfig::GIO)

  # The page's modules live in sub-folders of ui/; each is an entry of its own.
  file(GLOB_RECURSE TOLVARIS_PAGE_FILES CONFIGURE_DEPENDS
    ${TOLVARIS_UI_DIR}/*.html ${TOLVARIS_UI_DIR}/*.js ${TOLVARIS_UI_DIR}/*.css
    ${TOLVARIS_UI_DIR}/*.svg)
  set(TOLVARIS_CONFIG_FILES
    ${TOLVARIS_CONFIG_DIR}/window.json ${TOLVARIS_CONFIG_DIR}/csp.txt
    ${TOLVARIS_CONFIG_DIR}/permissions.txt)
  set(embed_args)
  foreach(f IN LISTS TOLVARIS_PAGE_FILES)
    file(RELATIVE_PATH rel ${TOLVARIS_UI_DIR} ${f})
    list(APPEND embed_args --asset "/${rel}=${f}")
  endforeach()
  foreach(f IN LISTS TOLVARIS_CONFIG_FILES)
    get_filename_component(name ${f} NAME)
    list(APPEND embed_args --config "${name}=${f}")
  endforeach()
  set(TOLVARIS_EMBEDDED_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_files.cpp)
  add_custom_command(
    OUTPUT ${TOLVARIS_EMBEDDED_CPP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND tolvaris_embed_assets ${TOLVARIS_EMBEDDED_CPP} ${embed_args}
    DEPENDS tolvaris_embed_assets ${TOLVARIS_PAGE_FILES} ${TOLVARIS_CONFIG_FILES}
    COMMENT "Embedding the page files and shell settings"
    VERBATIM)

  # The embedded files and their reader, apart, so that a test (tests/gui/) reads the very
  # tables the program carries.
  add_library(tolvaris_embedded STATIC ${TOLVARIS_EMBEDDED_CPP} src/shell/embedded.cpp)
  target_include_directories(tolvaris_embedded PUBLIC src)
  target_link_libraries(tolvaris_embedded PUBLIC PkgConfig::BROTLI)

  # The start-up wiring (src/app/, the top floor) and the shell it starts.
  file(GLOB TOLVARIS_SHELL_SOURCES CONFIGURE_DEPENDS src/app/*.cpp src/shell/*.cpp)
  list(REMOVE_ITEM TOLVARIS_SHELL_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/embedded.cpp)
  add_executable(tolvaris ${TOLVARIS_SHELL_SOURCES})
  target_link_libraries(tolvaris PRIVATE tolvaris_core tolvaris_embedded PkgConfig::GTK3
    PkgConfig::WEBKIT PkgConfig::APPINDICATOR PkgConfig::BROTLI PkgConfig::X11)
  # The program sits at the top of the build folder, where scripts/run looks for it.
  set_target_properties(tolvaris PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

  # Smoke test of the real program on a private X server; only where Xvfb exists.
  find_program(XVFB Xvfb)
  if(XVFB)
    enable_testing()
    add_test(NAME gui_smoke
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/gui/smoke.sh $<TARGET_FILE:tolvaris>
              ${CMAKE_CURRENT_BINARY_DIR}/gui-smoke)
    # Alone, so the timings of a loaded machine (the browser tests) cannot starve it.
    set_tests_properties(gui_smoke PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL ON
      LABELS slow)

    # The tray, under a stand-in notification area on a private session bus.
    find_program(DBUS_RUN_SESSION dbus-run-session)
    find_program(GDBUS gdbus)
    if(DBUS_RUN_SESSION AND GDBUS)
      add_executable(tolvaris_fake_tray_host tests/gui/fake_tray_host.c)
      target_link_libraries(tolvaris_fake_tray_host PRIVATE PkgConfig::GIO)
      add_test(NAME gui_tray
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/gui/tray.sh $<TARGET_FILE:tolvaris>
                $<TARGET_FILE:tolvaris_fake_tray_host> ${CMAKE_CURRENT_BINARY_DIR}/gui-tray)
      set_tests_properties(gui_tray PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL ON
        LABELS slow)
    endif()
  endif()
endif()
