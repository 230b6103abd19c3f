// The main screen's values, refreshed by the measurement cycle.
#pragma once

// "time.txt" with the hour and minute of Time.
void sendTimeText(char* buffer);
// Counts per second, main and average value, and outside the menu the
// accumulated dose with its unit.
void refreshMainScreen(char* buffer, char* numStr);
