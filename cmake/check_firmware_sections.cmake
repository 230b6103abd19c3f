cmake_minimum_required(VERSION 3.25)
# Every writable variable of the firmware must sit in orvane_data or
# orvane_bss, or a virtual power-on would not reset it.
execute_process(COMMAND ${OBJDUMP} -h ${IMAGE} OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${IMAGE}")
endif()
string(REGEX MATCHALL "[ \t]\\.(data|bss|tdata|tbss)[^ \t\n]*" stray "${sections}")
if(INSTRUMENTED)
  # The sanitizers and gcov keep their own descriptors there; they are not
  # firmware state.
  list(FILTER stray EXCLUDE REGEX "\\.data\\.rel")
endif()
if(stray)
  message(FATAL_ERROR "firmware data outside orvane_data/orvane_bss: ${stray}")
endif()
