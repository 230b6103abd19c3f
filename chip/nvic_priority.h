// The NVIC priority byte for a pre-emption priority and a sub-priority
// under a given grouping (AIRCR.PRIGROUP). The part implements the upper
// four bits of each byte; PRIGROUP n leaves 7 - n bits of the byte to the
// pre-emption priority, so groupings 0..3 (the reset value among them)
// give all four bits to it and none to the sub-priority.
#pragma once

#include <stdint.h>

constexpr uint8_t nvicPriorityByte(uint32_t priorityGroup, uint8_t preemption, uint8_t sub) {
    const uint32_t group = priorityGroup & 7;
    const uint32_t preemptionBits = group <= 3 ? 4 : 7 - group;
    const uint32_t subBits = 4 - preemptionBits;
    const uint32_t value = ((preemption & ((1u << preemptionBits) - 1)) << subBits) |
                           (sub & ((1u << subBits) - 1));
    return uint8_t(value << 4);
}
