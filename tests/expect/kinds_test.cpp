// What each kind of expectation holds on, on both backends: the alarm box
// as the screen keeps it against "Alarm" drawn at all; a text exactly or by
// a pattern; clicks, heard when muted, and no beep of them.
#include <gtest/gtest.h>

#include <string>

#include "expect_runs.h"

namespace {

struct Case {
    std::string line;
    int status;
    std::string says;  // in the failure's line, when it fails
};

// Each line in a run of its own, with the detector's options.
void checkEachWith(const std::string& events, const std::vector<Case>& cases, const std::string& options,
                   const std::string& detector)
{
    for (const std::string& backend : backends()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(backend + ": " + c.line);
            SimRun r = runEvents("kind.events", events + c.line + "\n", options + backend, detector);
            EXPECT_EQ(r.status, c.status) << r.err;
            if (c.status != 0) {
                EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            }
        }
    }
}

// The same with exact counts per cycle.
void checkEach(const std::string& events, const std::vector<Case>& cases, const std::string& options,
               const std::string& counts)
{
    checkEachWith(events, cases, options, "--window-counts " + counts);
}

}  // namespace

// At 0.5 uSv/h (63 counts a cycle) the first level's check draws "Alarm"
// and the second's, just after it, draws the box blank: the screen keeps
// no "Alarm", though one is drawn in every cycle. At 5 uSv/h every check
// draws it and it stays. With no pulses, none does.
TEST(ExpectKinds, AlarmIsWhatTheBoxKeepsAndAlarmDrawnIsEveryDraw)
{
    checkEach("",
              {
                  {"40s expect no alarm for 15s", 0, ""},
                  {"40s expect alarm within 2s", 1, "expected alarm within 2s; seen no \"Alarm\" in the alarm box"},
                  {"40s expect alarm drawn within 1.1s", 0, ""},
                  {"40s expect no alarm drawn for 2s", 1, "expected no alarm drawn for 2s; seen \"Alarm\" drawn at 4"},
              },
              "--for 60s", "63*60");
    checkEach("",
              {
                  {"40s expect alarm within 0s", 0, ""},
                  {"40s expect no alarm for 1s", 1, "at 40000.000 ms: expected no alarm for 1s; seen \"Alarm\" already shown"},
                  {"40s expect alarm drawn within 1.1s", 0, ""},
              },
              "--for 45s", "628*50");
    // With no pulses every check draws the box blank.
    checkEach("",
              {
                  {"3s expect no alarm drawn for 5s", 0, ""},
                  {"3s expect alarm drawn within 5s", 1, "at 8000.000 ms: expected alarm drawn within 5s; seen no \"Alarm\" drawn"},
              },
              "--for 9s", "0");
}

// A page drawn anew clears the box until the next cycle draws into it
// (over the menu's page too); the display's rail off clears it, and what is
// sent to a display without power shows nothing.
TEST(ExpectKinds, APageOrTheRailOffClearsTheAlarm)
{
    checkEach("30s press menu 500ms\n",
              {
                  {"29s expect alarm within 0s", 0, ""},
                  // The page is loaded by 30.4 s, the box drawn again after 30.8 s.
                  {"30.42s expect no alarm for 0.35s", 0, ""},
                  {"30.42s expect alarm within 1s", 0, ""},
              },
              "--for 32s", "628*50");
    checkEach("30s press power 500ms\n",
              {
                  {"30.6s expect pin display_powered low", 0, ""},
                  {"30.6s expect no alarm for 3s", 0, ""},
                  {"30.6s expect no alarm drawn for 3s", 0, ""},
              },
              "--for 34s", "628*50");
}

// mainVal shows "0.000" with no pulses: a text holds only whole, a pattern
// wherever it is found in the text, anchored with ^ and $.
TEST(ExpectKinds, ATextMatchesWholeAndAPatternAsSearched)
{
    checkEach("",
              {
                  {"3s expect text mainVal \"0.000\"", 0, ""},
                  {"3s expect text mainVal \"0.00\"", 1, "expected text mainVal \"0.00\"; seen mainVal showing '0.000'"},
                  {"3s expect text mainVal \"0.0000\"", 1, "seen mainVal showing '0.000'"},
                  {"3s expect text mainVal \"\"", 1, "seen mainVal showing '0.000'"},
                  {"3s expect text mainVal matching \"^0\\.0+$\"", 0, ""},
                  {"3s expect text mainVal matching \"00\"", 0, ""},
                  {"3s expect text mainVal matching \"^0\\.00$\"", 1,
                   "expected text mainVal matching \"^0\\.00$\"; seen mainVal showing '0.000'"},
                  {"2s expect text mainVal matching \"^1\" within 2s", 1, "at 4000.000 ms: expected text mainVal matching"},
                  // The word itself, quoted, is a text.
                  {"3s expect text mainVal \"matching\"", 1, "seen mainVal showing '0.000'"},
              },
              "--for 5s", "0");
}

// Each counted pulse clicks, muted or not; a beep is no click, nor a click a
// beep.
TEST(ExpectKinds, ClicksAreHeardApartFromBeeps)
{
    checkEach("",
              {
                  {"3s expect click within 1s", 0, ""},
                  {"3s expect no click for 1s", 1, "expected no click for 1s; seen a click at 3"},
                  {"3s expect no beep for 9s", 0, ""},
              },
              "--for 12s", "3*20");
    checkEach("4s switch off\n",
              {
                  // The power-on beep, the switch-off beeps and the standby beep.
                  {"0.5s expect no click for 7s", 0, ""},
                  {"4s expect beep within 2s", 0, ""},
                  {"0.5s expect click within 7s", 1, "at 7500.000 ms: expected click within 7s; seen no click"},
              },
              "--for 8s", "0");
    // Muted: the alarm checks' beeps stop, the clicks go on.
    checkEach("5s press down 500ms\n",
              {
                  {"6s expect no beep for 5s", 0, ""},
                  {"6s expect click within 1s", 0, ""},
                  {"6s expect no click for 5s", 1, "seen a click at 6"},
              },
              "--for 12s", "75*20");
    // After a beep the pin rests low, and a pulse's click is one rise: known
    // as a click from the quiet after it, up to the run's end.
    std::string pulses = "--pulses " + tempFile("pulses.txt", "3\n");
    checkEachWith("",
                  {
                      {"2.9s expect click within 0.2s", 0, ""},
                      {"2.9s expect no click for 0.2s", 1, "seen a click at 3000.0"},
                      {"3.1s expect no click for 0.3s", 0, ""},
                  },
                  "--for 3.5s", pulses);
}
