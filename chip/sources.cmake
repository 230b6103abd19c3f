# The chip layer's register-level sources, shared by the image and by the
# host tests (which swap register_map.cpp and core_instructions.cpp for fakes).
set(CHIP_LAYER_SOURCES
  adc.cpp
  clock_tree.cpp
  delay.cpp
  exti.cpp
  gpio.cpp
  nvic.cpp
  pwr.cpp
  rcc.cpp
  rcc_clocks.cpp
  system_init.cpp
  tim.cpp
  usart.cpp
)
list(TRANSFORM CHIP_LAYER_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
