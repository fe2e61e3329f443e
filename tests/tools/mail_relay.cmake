# A send through the Windows TCP client to a real SMTP server (aiosmtpd on
# 127.0.0.1), checked from outside with Python's email package.
if(CMAKE_CROSSCOMPILING_EMULATOR AND TARGET win_tests)
  add_test(NAME win_send_to_aiosmtpd
           COMMAND ${CMAKE_SOURCE_DIR}/tests/relay/run_win_send.sh
                   ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:win_tests>)
  set_tests_properties(win_send_to_aiosmtpd PROPERTIES LABELS win TIMEOUT 180)
endif()
