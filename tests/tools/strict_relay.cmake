# Whole sends through the Windows TCP client and SChannel to relays that
# enforce greeting and command order: Exim (unpacked from Debian's package)
# and the scripted relay that greets late after a reset.
if(CMAKE_CROSSCOMPILING_EMULATOR AND TARGET win_tests)
  add_test(NAME win_send_to_strict_relays
           COMMAND ${CMAKE_SOURCE_DIR}/tests/relay/run_win_strict_relays.sh
                   ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:trust_test_root>
                   $<TARGET_FILE:win_tests>)
  set_tests_properties(win_send_to_strict_relays PROPERTIES LABELS win TIMEOUT 300)
endif()
