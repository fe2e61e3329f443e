# A Simple MAPI provider for the end-to-end tests (tests/e2e/run registers
# it as the prefix's default mail client): records what the tool hands to
# the mail program and copies the attachments.
add_library(test_mail_provider SHARED ${CMAKE_SOURCE_DIR}/tests/tools/test_mail_provider.cpp)
set_target_properties(test_mail_provider PROPERTIES PREFIX "")
target_include_directories(test_mail_provider PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(test_mail_provider PRIVATE ${QR_WARNINGS})
# mapi32.dll looks the entries up by their plain names, also in the 32-bit build.
target_link_options(test_mail_provider PRIVATE -Wl,--kill-at)
