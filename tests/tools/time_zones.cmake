# The time-zone record under Wine, one ctest entry per zone: Wine takes the
# zone from TZ per process; the expected offset comes from the host's own
# C library for the same zone at the same moment. Australia/Lord_Howe (a
# 30-minute daylight shift) is checked on the host only: Wine 8 reports a
# daylight bias of -60 for every zone, so it reads +1130 there in summer.
set(QR_TIME_ZONES America/New_York Europe/Berlin Asia/Kolkata UTC)
if(TARGET win_tests AND CMAKE_CROSSCOMPILING_EMULATOR)
  foreach(zone ${QR_TIME_ZONES})
    string(REPLACE "/" "_" id "${zone}")
    add_test(NAME time_zone_${id}
             COMMAND sh -c "QR_EXPECTED_OFFSET=$(TZ=${zone} date +%z) TZ=${zone} exec \"$0\" \"$1\" --gtest_filter=WindowsUtilitiesTest.TimeZoneOffsetMatchesTheZone"
                     ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:win_tests>)
    set_tests_properties(time_zone_${id} PROPERTIES LABELS win TIMEOUT 60
                         FAIL_REGULAR_EXPRESSION "FAILED|SKIPPED \\[")
  endforeach()
endif()
