# Runs the host probe and the Cortex-M3 probe under qemu and fails unless
# both print the same digest.
cmake_minimum_required(VERSION 3.25)

if(NOT ARM_CXX OR NOT QEMU)
  message(FATAL_ERROR "The Cortex-M3 check needs the packages gcc-arm-none-eabi, "
    "picolibc-arm-none-eabi and qemu-system-arm (scripts/install-dependencies installs them); "
    "reconfigure the build afterwards.")
endif()

execute_process(COMMAND ${HOST_PROBE}
  OUTPUT_VARIABLE host_out ERROR_VARIABLE host_err RESULT_VARIABLE host_rc TIMEOUT 120)
# Semihosting carries the probe's output to a file of its own (qemu's board
# model prints notes on the console) and its exit status to qemu's; a probe
# that faults or hangs ends at the timeout.
set(chip_file ${OUTPUT}_chip.txt)
file(REMOVE ${chip_file})
execute_process(COMMAND ${QEMU} -M lm3s6965evb -cpu cortex-m3 -nographic -monitor none -serial none
                        -chardev file,id=probe,path=${chip_file}
                        -semihosting-config enable=on,target=native,chardev=probe
                        -kernel ${CHIP_PROBE}
  OUTPUT_VARIABLE chip_console ERROR_VARIABLE chip_err RESULT_VARIABLE chip_rc TIMEOUT 120)
set(chip "")
if(EXISTS ${chip_file})
  file(READ ${chip_file} chip)
endif()
set(host "${host_out}")
file(WRITE ${OUTPUT}_host.txt "${host}")

set(problems "")
if(NOT host_rc STREQUAL "0")
  string(APPEND problems "host probe: exit status ${host_rc}\n${host_err}\n")
endif()
if(NOT chip_rc STREQUAL "0")
  string(APPEND problems "qemu: exit status ${chip_rc}\n${chip_err}\n")
endif()
if(NOT host MATCHES "\nend\n$")
  string(APPEND problems "host probe: no complete digest\n")
endif()
if(NOT chip MATCHES "\nend\n$")
  string(APPEND problems "Cortex-M3 probe: no complete digest\n")
endif()
if(NOT host STREQUAL chip)
  string(REPLACE "\n" ";" host_lines "${host}")
  string(REPLACE "\n" ";" chip_lines "${chip}")
  list(LENGTH host_lines n_host)
  list(LENGTH chip_lines n_chip)
  set(n ${n_host})
  if(n_chip GREATER n)
    set(n ${n_chip})
  endif()
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    set(h "")
    set(c "")
    if(i LESS n_host)
      list(GET host_lines ${i} h)
    endif()
    if(i LESS n_chip)
      list(GET chip_lines ${i} c)
    endif()
    if(NOT h STREQUAL c)
      string(APPEND problems "host:      ${h}\nCortex-M3: ${c}\n")
    endif()
  endforeach()
  string(APPEND problems "digests differ (both kept in ${OUTPUT}_host.txt and ${OUTPUT}_chip.txt)\n")
endif()

if(problems)
  # Printed as is: an error message would reflow the columns.
  message("${problems}")
  message(FATAL_ERROR "The Cortex-M3 probe and the host probe disagree.")
endif()
message("${host}")
