# A child for the process-runner tests under Wine (see handle_probe.cpp).
if(TARGET win_tests)
  add_executable(handle_probe tests/tools/handle_probe.cpp)
  target_compile_options(handle_probe PRIVATE ${QR_WARNINGS})
  target_link_options(handle_probe PRIVATE -municode)
  add_dependencies(win_tests handle_probe)
  qr_system_path(QR_HANDLE_PROBE_SYS "${CMAKE_BINARY_DIR}/handle_probe.exe")
  target_compile_definitions(win_tests PRIVATE "QR_HANDLE_PROBE=L\"${QR_HANDLE_PROBE_SYS}\"")
endif()
