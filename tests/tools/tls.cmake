# The TLS session and whole sends by each RelayTls mode under Wine against
# real TLS relays: the test program, the tool that makes the prefix trust
# the test root, and the script that runs both around the relays.
add_executable(trust_test_root ${CMAKE_SOURCE_DIR}/tests/tools/trust_test_root.cpp)
target_compile_options(trust_test_root PRIVATE ${QR_WARNINGS})
target_link_options(trust_test_root PRIVATE -municode)
target_link_libraries(trust_test_root PRIVATE crypt32)

file(GLOB QR_WIN_TLS_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/tls/*.cpp)
add_executable(win_tls_tests ${QR_WIN_TLS_TESTS} ${CMAKE_SOURCE_DIR}/tests/support/test_connection.cpp
                             ${CMAKE_SOURCE_DIR}/tests/support/temp_dir.cpp)
target_link_libraries(win_tls_tests PRIVATE quillon_core GTest::gtest_main)
target_include_directories(win_tls_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(win_tls_tests PRIVATE ${QR_WARNINGS})

if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME win_tls_session
           COMMAND ${CMAKE_SOURCE_DIR}/tests/relay/run_win_tls.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
                   $<TARGET_FILE:trust_test_root> $<TARGET_FILE:win_tls_tests>)
  set_tests_properties(win_tls_session PROPERTIES LABELS win TIMEOUT 300)
endif()
