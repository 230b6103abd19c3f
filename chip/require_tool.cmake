# Stops a flashing target with a clear message when its tool is missing.
if(NOT TOOL OR TOOL MATCHES "-NOTFOUND$")
  message(FATAL_ERROR "${NAME} not found: install Debian's ${PACKAGE} package and configure again")
endif()
