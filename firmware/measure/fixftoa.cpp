/*
 * Writes a dose value as exactly five characters and a terminator, choosing the decimal point's
 * place by size and filling in digits from the right.
 */
#include "measure/fixftoa.h"

#include <stdint.h>
#include <string.h>

void fixftoa(float number, char* s)
{
    // Outside the field's range the digit loop would need a sixth position.
    if (!(number >= 0.0f)) {
        strcpy(s, "0.000");
        return;
    }
    if (number >= 10000.0f) {
        strcpy(s, "9999.");
        return;
    }

    // The digit loop stops at the leading digit, so small values rely on this prefill: 0.05 gives
    // n = 50, which writes only the last two places of 0.050.
    s[0] = '0';
    s[1] = '.';
    s[2] = '0';
    s[3] = '0';
    s[4] = '0';

    int32_t whole = (int32_t)number;
    uint16_t n;
    uint8_t point;
    if (whole <= 9) {
        n = (uint16_t)(int32_t)(number * 1000.0);
        point = 1;
    } else if (whole <= 99) {
        n = (uint16_t)(int32_t)(number * 100.0);
        point = 2;
    } else if (whole <= 999) {
        n = (uint16_t)(int32_t)(number * 10.0);
        point = 3;
    } else {
        n = (uint16_t)whole;
        point = 4;
    }

    int8_t i = 4;
    for (;;) {
        if (i == point) {
            s[i] = '.';
            i--;
        }
        s[i] = (char)('0' + n % 10);
        i--;
        if (n <= 9) {
            break;
        }
        n = n / 10;
    }
    s[5] = 0;
}
