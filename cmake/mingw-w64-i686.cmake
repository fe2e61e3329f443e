# The shipped 32-bit build. Nothing here can run it (the kernel has no i386
# support), so there is no emulator: it is compiled and linked only.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
