# Cross build for the STM32L151 (Cortex-M3, Thumb, no FPU) with Debian's
# arm-none-eabi toolchain.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
# A bare-metal executable cannot link without our start-up code and script.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# C library: picolibc, with its integer-only printf (the firmware formats
# only %d, %02d and %s). Measured against newlib-nano it gives the smaller
# image, and its string printf needs no heap: newlib-nano's links malloc,
# which fails here for want of sbrk. The define selects the printf variant
# at link time.
set(libc_flags "--specs=picolibc.specs -DPICOLIBC_INTEGER_PRINTF_SCANF")

# The compile flags also reach the link line, so the C library's specs are
# given once, here. Software floating point is the Cortex-M3 default; it is
# said anyway so that no multilib with other assumptions is picked. The
# stack-usage and call-graph files feed the stack-depth report.
set(cpu_flags "-mcpu=cortex-m3 -mthumb -mfloat-abi=soft")
set(common_flags "${cpu_flags} ${libc_flags} -ffunction-sections -fdata-sections -fstack-usage -fcallgraph-info=su")
set(CMAKE_C_FLAGS_INIT "${common_flags}")
set(CMAKE_CXX_FLAGS_INIT "${common_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_ASM_FLAGS_INIT "${cpu_flags}")
# Nothing of the C++ library is used (no exceptions, RTTI or heap), so C++
# executables are linked by the C driver, which does not add libstdc++: that
# library is not needed, and Debian builds it for newlib, not picolibc.
set(CMAKE_EXE_LINKER_FLAGS_INIT "${cpu_flags} -nostartfiles -Wl,--gc-sections")
set(CMAKE_CXX_LINK_EXECUTABLE
    "arm-none-eabi-gcc <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
