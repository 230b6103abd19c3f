# The firmware's measure sources the probe links, as they are (no copies),
# with the globals of shared.cpp; the display link and beeper are stubbed
# in probe_common.cpp. Each measurement revision has its own probe, of its
# own arithmetic, beside the areas of the code both share.
include(${ORVANE_ROOT}/cmake/orvane_revision.cmake)
orvane_for_revision(CROSSCHECK_FIRMWARE_SOURCES
  shared.cpp
  measure/fixftoa.cpp
  measure/history.cpp
  REV_A
  measure/dose.cpp
  measure/measurement.cpp
  measure/screen.cpp
  REV_B
  rev_b/dose.cpp
  rev_b/dead_time.cpp
  rev_b/windows.cpp
  rev_b/screen.cpp
  rev_b/measurement.cpp
)
list(TRANSFORM CROSSCHECK_FIRMWARE_SOURCES PREPEND "${ORVANE_ROOT}/firmware/")
orvane_for_revision(CROSSCHECK_PROBE_SOURCES probe_common.cpp REV_A probe.cpp REV_B probe_rev_b.cpp)
list(TRANSFORM CROSSCHECK_PROBE_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
