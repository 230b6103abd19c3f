// The measuring half of the once-a-second cycle, from the count to the graph.
#pragma once

// Count rate and estimates, a new counting window, accumulated dose, the
// alarms, the history push, the main-screen values and the graph, in that
// order.
void measureAndShow(char* buffer, char* numStr);
