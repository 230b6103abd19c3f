// Five-character fixed-point text for dose values: digits are cut, never rounded.
#pragma once

// s holds at least 6 characters. 0 <= number < 10000 gives d.ddd, dd.dd,
// ddd.d or dddd.; larger values show "9999.", negative values and NaN "0.000".
void fixftoa(float number, char* s);
