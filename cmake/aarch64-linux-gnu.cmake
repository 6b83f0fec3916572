# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu and the :arm64 multiarch
# packages of the libraries (headers in /usr/include, libraries in /usr/lib/aarch64-linux-gnu).
# Programs the build runs (the catalogue embedder, the metadata serializer) and the test discovery
# run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Only the arm64 libraries and package files may be found; programs come from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/include/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The dynamic loader and C library of the cross toolchain live under /usr/aarch64-linux-gnu.
find_program(WD_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WD_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
