# Test programs. Host: tests/unit under the sanitizers. Windows: tests/win,
# run under wine64 through CMAKE_CROSSCOMPILING_EMULATOR.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
include(GoogleTest)

set(QR_FIXTURES_DIR "${CMAKE_SOURCE_DIR}/tests/fixtures")

# Paths handed to the tests in the system's own form: backslashes, and under
# Wine the Z: drive that maps the host's root.
function(qr_system_path out path)
  string(REPLACE "/" "\\\\" p "${path}")
  if(WIN32)
    set(p "Z:${p}")
  endif()
  set(${out} "${p}" PARENT_SCOPE)
endfunction()
qr_system_path(QR_FIXTURES_DIR_SYS "${QR_FIXTURES_DIR}")

# tests/support: what the test programs share. Its posix/ and win32/ folders
# hold what only the host's or only the Windows tests use, built only there.
file(GLOB QR_TEST_SUPPORT CONFIGURE_DEPENDS tests/support/*.cpp tests/support/${QR_SYSTEM}/*.cpp)

# Tests that need what a dedicated ctest entry gives them (a time zone, a
# running relay) run only through that entry (tests/tools/*.cmake).
set(QR_DEDICATED_TESTS
    "WindowsUtilitiesTest.TimeZoneOffsetMatchesTheZone:WinRealRelayTest.*:WinStrictRelayTest.*")
# Tests that need their window to be the active one (focus, painting) run one
# at a time with the other programs that show windows.
set(QR_WINDOW_TESTS "Win32MainWindowTest.*:WinShellWaitTest.WindowKeepsPainting*")

function(qr_add_gtest_program name label)
  add_executable(${name} ${ARGN} ${QR_TEST_SUPPORT})
  target_link_libraries(${name} PRIVATE quillon_core GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QR_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    "QR_FIXTURES_DIR=L\"${QR_FIXTURES_DIR_SYS}\""
    "QR_SOURCE_DIR_NATIVE=\"${CMAKE_SOURCE_DIR}\"")
  # Discovery at test time, so the build itself never starts Wine. The
  # 32-bit build has nothing to run its tests with: compiled only.
  if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         TEST_FILTER "-${QR_DEDICATED_TESTS}:${QR_WINDOW_TESTS}"
                         PROPERTIES LABELS ${label} TIMEOUT 300
                                    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                           TEST_FILTER "${QR_WINDOW_TESTS}"
                           PROPERTIES LABELS ${label} TIMEOUT 300 RESOURCE_LOCK quillon_main_window
                                      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endif()
  endif()
endfunction()

if(WIN32)
  if(CMAKE_CROSSCOMPILING)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
  file(GLOB QR_WIN_TESTS CONFIGURE_DEPENDS tests/win/*.cpp)
  if(QR_WIN_TESTS)
    qr_add_gtest_program(win_tests win ${QR_WIN_TESTS})
    target_link_libraries(win_tests PRIVATE quillon_shell)
  endif()
  # The shipped exe must import Windows system DLLs only.
  add_test(NAME exe_imports_system_dlls_only
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DEXE=$<TARGET_FILE:QuillonReport>
                   -P ${CMAKE_SOURCE_DIR}/cmake/CheckImports.cmake)
  set_tests_properties(exe_imports_system_dlls_only PROPERTIES LABELS imports)
  file(GLOB QR_WIN_TOOLS CONFIGURE_DEPENDS tests/tools/*.cmake)
  foreach(tool ${QR_WIN_TOOLS})
    include(${tool})
  endforeach()
  # The same groups for the runs without ctest in the 32-bit guest (tests/guest).
  list(JOIN QR_TIME_ZONES " " qr_zones)
  file(WRITE ${CMAKE_BINARY_DIR}/win_test_groups.sh
       "dedicated_tests='${QR_DEDICATED_TESTS}'\nwindow_tests='${QR_WINDOW_TESTS}'\n"
       "time_zones='${qr_zones}'\n")
else()
  find_package(GTest REQUIRED)
  # Each folder of the code includes only the folders it uses (stack.txt).
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME include_layers
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${CMAKE_SOURCE_DIR})
  # The check itself, over a tree with one planted violation per rule.
  add_test(NAME include_layers_self_test
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py --self-test)
  # The check and the compiler refuse the same includes: the views this
  # build compiles each folder against show what the check allows.
  add_test(NAME include_layers_match_the_build
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py
                   --views ${CMAKE_BINARY_DIR}/floors)
  set_tests_properties(include_layers include_layers_self_test include_layers_match_the_build
                       PROPERTIES LABELS unit)
  # scripts/test's clean-up: a background job stopped with all it started.
  add_test(NAME scripts_stop_process_tree COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/process_tree_test)
  set_tests_properties(scripts_stop_process_tree PROPERTIES LABELS unit TIMEOUT 60)
  file(GLOB QR_UNIT_TESTS CONFIGURE_DEPENDS tests/unit/*.cpp)
  qr_add_gtest_program(unit_tests unit ${QR_UNIT_TESTS})
  # mdbtools' libmdb: the tests' independent Jet reader, never the tool's.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBMDB REQUIRED IMPORTED_TARGET libmdb)
  target_link_libraries(unit_tests PRIVATE PkgConfig::LIBMDB)
endif()
