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
# The cross libc's folder first, where qemu finds the dynamic loader.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/usr/aarch64-linux-gnu)
