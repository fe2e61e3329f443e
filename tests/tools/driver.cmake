# The Win32 driver of the main window: drives the real QuillonReport.exe and
# reads it back through the Win32 API. Runs under wine64 with a display; the
# cases share one window class and one instance mutex, so they run one at a time.
# Its sources: tests/tools/driver/ (main.cpp, the cases, the script verbs and
# the window helpers they share).
file(GLOB QR_DRIVER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/tools/driver/*.cpp)
add_executable(quillon_driver ${QR_DRIVER_SOURCES})
target_include_directories(quillon_driver PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(quillon_driver PRIVATE ${QR_WARNINGS})
target_link_options(quillon_driver PRIVATE -municode)
target_link_libraries(quillon_driver PRIVATE user32 gdi32)

if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
  qr_system_path(QR_EXE_SYS "${CMAKE_BINARY_DIR}/QuillonReport.exe")
  foreach(case layouts wrong_codes unlock close_and_send configured_codes icon_files
               single_instance)
    add_test(NAME gui_driver_${case} COMMAND quillon_driver ${case} "${QR_EXE_SYS}")
    set_tests_properties(gui_driver_${case} PROPERTIES
      LABELS gui TIMEOUT 120 RESOURCE_LOCK quillon_main_window)
  endforeach()
  qr_system_path(QR_ICON_SYS "${CMAKE_SOURCE_DIR}/tests/fixtures/main_window/green.ico")
  set_tests_properties(gui_driver_icon_files PROPERTIES
    ENVIRONMENT "QUILLON_ICON_FILE=${QR_ICON_SYS}")

  # The same window driven by real X input events, with screenshots kept in
  # gui-artefacts/ of the build folder.
  find_program(QR_XDOTOOL xdotool)
  if(QR_XDOTOOL)
    # The script's output goes through a file: a Wine service started after
    # one of its server restarts keeps whatever output it was given open, and
    # ctest would wait on that pipe until the time-out.
    add_test(NAME gui_xdotool
             COMMAND bash -c [[bash "$0" "$1" "$2" >"$2.log" 2>&1; rc=$?; cat "$2.log"; exit $rc]]
                     ${CMAKE_SOURCE_DIR}/tests/gui/run ${CMAKE_BINARY_DIR}
                     ${CMAKE_BINARY_DIR}/gui-artefacts)
    # Alone: its server restarts end every other program of the prefix
    # (a TLS test running beside it died with no word).
    set_tests_properties(gui_xdotool PROPERTIES
      LABELS gui TIMEOUT 600 RESOURCE_LOCK quillon_main_window RUN_SERIAL TRUE)
  endif()
endif()
