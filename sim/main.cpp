#include <stdio.h>
#include "virtual_board/virtual_board.h"
int main() {
  vb::reset();
  vb::stopAfterCycles(5);
  vb::setWindowCounts({7});
  vb::run();
  for (auto& t : vb::transfers()) printf("%llu %s\n", (unsigned long long)t.time/32, t.raw ? "raw" : t.bytes.c_str());
  for (auto& f : vb::faults()) printf("fault %s\n", f.c_str());
}
