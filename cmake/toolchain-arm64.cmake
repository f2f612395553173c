# Cross building for arm64 (AArch64) with Debian's cross compiler and the arm64 libraries
# installed through multiarch (scripts/bootstrap-arm64):
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
# Programs built this way run here under qemu's user-mode emulator, which is how CTest starts
# the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch keeps the arm64 libraries under /usr/lib/aarch64-linux-gnu beside this machine's,
# and their headers in /usr/include: the architecture's own folder is the one searched.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "")
# The programs run with multiarch's arm64 C library (libc6:arm64, beside the other arm64
# libraries), its loader and its libc.so.6 together. Never with -L /usr/aarch64-linux-gnu: its
# loader is the cross compiler's own C library, another build of it, and a loader from one build
# with the libc.so.6 of another (which ld.so.cache names) corrupts the thread stacks' list: the
# first pthread_create loops for ever.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/)
