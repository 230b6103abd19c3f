# The firmware's measure sources the probe links, as they are (no copies),
# with the globals of shared.cpp; the display link and beeper are stubbed
# in probe.cpp.
set(CROSSCHECK_FIRMWARE_SOURCES
  shared.cpp
  measure/dose.cpp
  measure/fixftoa.cpp
  measure/history.cpp
  measure/measurement.cpp
  measure/screen.cpp
)
list(TRANSFORM CROSSCHECK_FIRMWARE_SOURCES PREPEND "${ORVANE_ROOT}/firmware/")
