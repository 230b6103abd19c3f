// The display's command set as the long-run check knows it.
#include <gtest/gtest.h>

#include "longrun/command_forms.h"

// Sends each row's text through matchCommand and compares the form and number it returns with the
// row. A command that gets a new argument, colour or text layout needs a row here, as the match is
// on the exact wording.
TEST(CommandForms, EveryFormTheFirmwareSendsIsKnown)
{
    // value is the number the matcher takes out of the text, or -1 for a form that reports none. A
    // time comes back as minutes of the day, so "23:59" gives 23 * 60 + 59 = 1439. A decimal
    // reading such as "0.118" is checked for its shape only and gives -1, while the whole number
    // in cpsVal gives 0.
    static const struct {
        const char* text;
        Form form;
        long value;
    } known[] = {
        {"rest", Form::Rest, -1},
        {"page 3", Form::Page, 3},
        {"item7.bco=65535", Form::ItemColour, 7},
        {"item0.bco=64520", Form::ItemColour, 0},
        {"time.txt=\"23:59\"", Form::TimeText, 23 * 60 + 59},
        {"batmeter.val=100", Form::BatteryValue, 100},
        {"batmeter.bco=64520", Form::BatteryColour, -1},
        {"cpsVal.txt=\"0\"", Form::CountsText, 0},
        {"mainVal.txt=\"0.118\"", Form::MainText, -1},
        {"avgVal.txt=\"9999.\"", Form::AverageText, -1},
        {"xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\"", Form::AlarmBox, -1},
        {"xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"\"", Form::AlarmBox, -1},
        {"xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"12.34\"", Form::DoseText, -1},
        {"xstr 220,162,95,30,5,33808,WHITE,1,1,1,\"uSv\"", Form::UnitText, -1},
        {"xstr 6,195,100,30,5,BLUE,WHITE,0,1,1,\"x100\"", Form::ScaleText, 100},
        {"add 2,0,255", Form::GraphPoint, 255},
        {"addt 2,0,278", Form::GraphTransfer, 278},
        {"addt 2,0,0", Form::GraphTransfer, 0},
        {"cle 2,0", Form::GraphClear, -1},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the text printed
    // with it tells which row failed.
    for (const auto& k : known) {
        FormMatch m = matchCommand(k.text);
        EXPECT_TRUE(m.ok) << k.text << ": " << m.problem;
        EXPECT_EQ(m.form, k.form) << k.text;
        EXPECT_EQ(m.value, k.value) << k.text;
    }
}

// The counterpart for texts that must be refused: besides ok being false, the reason has to fit
// the defect, so a row can't pass by being rejected for something else.
TEST(CommandForms, MalformedCommandsSayWhatIsWrong)
{
    // Several rows sit one step past a limit: page 4, item8, 101 percent, graph point 256, 279
    // bytes, 24:00. Their last valid neighbours, such as 255 and 278, are in the table of known
    // forms.
    static const struct {
        const char* text;
        const char* problem;
    } bad[] = {
        {"mainVal.txt=\"10.000\"", "number text longer than five characters"},
        {"xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"123456\"", "number text longer than five characters"},
        {"avgVal.txt=\"05.00\"", "not a number text"},   // a leading zero before dd.dd
        {"avgVal.txt=\"1.2.3\"", "not a number text"},
        {"mainVal.txt=\"0.12\"", "not a number text"},   // four characters
        {"time.txt=\"24:00\"", "time out of range"},
        {"time.txt=\"0:05\"", "not a time"},
        {"page 4", "out of range"},
        {"item8.bco=65535", "out of range"},
        {"batmeter.val=101", "out of range"},
        {"add 2,0,256", "out of range"},
        {"addt 2,0,279", "out of range"},
        {"add 2,0,07", "not a whole number"},
        {"cpsVal.txt=\"-1\"", "not a whole number"},
        {"cpsVal.txt=\"123456\"", "out of range"},
        {"item3.bco=12345", "not a known command"},
        {"page 1 ", "not a whole number"},
        {"rest\xff", "unprintable byte \\xff"},
        {"time.txt=\"00:0\x01\"", "unprintable byte \\x01"},
        {"", "not a known command"},
        {"xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm!\"", "not a known command"},
    };
    for (const auto& b : bad) {
        FormMatch m = matchCommand(b.text);
        EXPECT_FALSE(m.ok) << b.text;
        // problem is only a fragment to be found in the message, so wording around it may change
        // freely. Form and value are not compared for a refused text.
        EXPECT_NE(m.problem.find(b.problem), std::string::npos) << b.text << " gave: " << m.problem;
    }
}
