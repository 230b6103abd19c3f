// The instruction interpreter as a table: instructions before, the one under
// test, what it answers in the default return mode (failures only), and the
// state it leaves.
#include <string>
#include <vector>

#include "display/display_fixture.h"

namespace {

namespace code = vd::answer;

// "page", "OBJECT.txt", "OBJECT.val", "OBJECT.bco" or "wave": the state as text.
std::string probe(const vd::Display& d, const std::string& what)
{
    // "page" and "wave" have no dot and are matched first. The rest is split at the dot, and an
    // attribute other than txt or val ends up at the background colour.
    if (what == "page") {
        return std::to_string(d.page());
    }
    if (what == "wave") {
        std::string points;
        // A null waveform gives "(none)" and a waveform without points gives an empty string, so a
        // row can tell the two apart.
        if (const vd::Waveform* w = d.waveform()) {
            for (uint8_t p : w->points(0)) {
                // The comma goes before each point except the first, so points 1 and 255 give
                // "1,255". The bytes are printed as numbers, not as characters.
                points += (points.empty() ? "" : ",") + std::to_string(p);
            }
        } else {
            points = "(none)";
        }
        return points;
    }
    size_t dot = what.find('.');
    // Without a dot, find gives npos, and npos + 1 wraps to 0. Object and attribute are then both
    // the whole string, and no exception is thrown.
    std::string object = what.substr(0, dot), attribute = what.substr(dot + 1);
    if (attribute == "txt") {
        return d.text(object).value_or("(none)");
    }
    if (attribute == "val") {
        auto v = d.value(object);
        return v ? std::to_string(*v) : "(none)";
    }
    auto b = d.background(object);
    return b ? std::to_string(*b) : "(none)";
}

// One row of the table: send what is in before, forget its answers, send instruction, compare the
// answers, then compare the probe with expected.
struct Case {
    std::vector<std::string> before;
    std::string instruction;
    // Empty means that no answer at all may come, which is what a success gives in the default
    // return mode.
    std::vector<int> answers;  // first code of each answer
    std::string what;          // a probe, or empty
    std::string expected;
};

// Names the case in test output by what it sends, not by its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
    // Case. The row that goes from page 3 to page 0 prints as "page 3" then "page 0", each in
    // quotes.
    for (const std::string& b : c.before) {
        *os << '"' << b << "\" then ";
    }
    *os << '"' << c.instruction << '"';
}

// Has to stand above kCases, whose initializer reads it: within one source file, such objects are
// initialized in the order of their definitions.
const std::string kLongName(30, 'a');

// Rows that fail probe the state to show it is untouched: after batmeter.bco=65536 the colour is
// still 65535, the value the page starts with. Successful rows show what was stored: eleven
// characters are cut to ten, and a point of 300 keeps its low byte, 300 - 256 = 44. Component 3
// gives kInvalidWaveform but 99 gives kInvalidComponent, so the two failures must stay apart.
// Where the probe is "page", the row checks only that the page is the expected one.
const Case kCases[] = {
    // Pages.
    {{}, "page 1", {}, "page", "1"},
    {{}, "page menu", {}, "page", "1"},
    {{"page 3"}, "page 0", {}, "page", "0"},
    {{}, "page 4", {code::kInvalidPage}, "page", "0"},
    {{}, "page x", {code::kInvalidPage}, "page", "0"},
    {{}, "page", {code::kWrongParameterCount}, "page", "0"},
    {{}, "page 1,2", {code::kWrongParameterCount}, "page", "0"},
    // Text assignments.
    {{}, "cpsVal.txt=\"257\"", {}, "cpsVal.txt", "257"},
    {{}, "main.cpsVal.txt=\"7\"", {}, "cpsVal.txt", "7"},
    {{}, "cpsVal.txt=\"a\\\"b\\\\c\"", {}, "cpsVal.txt", "a\"b\\c"},
    {{}, "cpsVal.txt=\"a\\qb\"", {}, "cpsVal.txt", "a b"},
    {{}, "cpsVal.txt=257", {code::kInvalidOperation}, "cpsVal.txt", "0"},
    {{}, "cpsVal.txt=\"12\"3\"", {code::kInvalidOperation}, "cpsVal.txt", "0"},
    {{}, "cpsVal.txt=\"12345678901\"", {}, "cpsVal.txt", "1234567890"},
    {{}, "cpsVal.val=5", {code::kInvalidVariable}, "cpsVal.txt", "0"},
    {{}, "cpsVal.font=1", {code::kInvalidVariable}, "cpsVal.txt", "0"},
    {{}, "cpsVal=5", {code::kInvalidVariable}, "cpsVal.txt", "0"},
    {{}, "nothere.txt=\"1\"", {code::kInvalidVariable}, "page", "0"},
    {{}, "menu.item0.bco=1", {code::kInvalidVariable}, "page", "0"},
    {{}, kLongName + ".txt=\"1\"", {code::kNameTooLong}, "page", "0"},
    {{"page 1"}, "cpsVal.txt=\"257\"", {code::kInvalidVariable}, "page", "1"},
    // The charge bar.
    {{}, "batmeter.val=85", {}, "batmeter.val", "85"},
    {{}, "batmeter.val=100", {}, "batmeter.val", "100"},
    {{}, "batmeter.val=101", {code::kInvalidOperation}, "batmeter.val", "0"},
    {{}, "batmeter.val=-1", {code::kInvalidOperation}, "batmeter.val", "0"},
    {{}, "batmeter.val=\"5\"", {code::kInvalidOperation}, "batmeter.val", "0"},
    {{}, "batmeter.bco=64520", {}, "batmeter.bco", "64520"},
    {{}, "batmeter.bco=RED", {}, "batmeter.bco", "63488"},
    {{}, "batmeter.bco=65536", {code::kInvalidOperation}, "batmeter.bco", "65535"},
    {{}, "batmeter.txt=\"1\"", {code::kInvalidVariable}, "batmeter.val", "0"},
    // Menu items name the items of the page shown.
    {{"page 1"}, "item0.bco=64520", {}, "item0.bco", "64520"},
    {{"page 1"}, "item5.bco=64520", {code::kInvalidVariable}, "item4.bco", "65535"},
    {{"page 2"}, "item7.bco=64520", {}, "item7.bco", "64520"},
    {{"page 3"}, "item7.bco=65535", {code::kInvalidVariable}, "page", "3"},
    {{}, "item0.bco=64520", {code::kInvalidVariable}, "page", "0"},
    // The waveform, component 2 of page 0.
    {{}, "add 2,0,100", {}, "wave", "100"},
    {{}, "add graph,0,7", {}, "wave", "7"},
    {{"add 2,0,1"}, "add 2,0,255", {}, "wave", "1,255"},
    {{}, "add 2,0,300", {}, "wave", "44"},
    {{}, "add 2,1,5", {code::kInvalidWaveform}, "wave", ""},
    {{}, "add 3,0,5", {code::kInvalidWaveform}, "wave", ""},
    {{}, "add 99,0,5", {code::kInvalidComponent}, "wave", ""},
    {{}, "add nothere,0,5", {code::kInvalidComponent}, "wave", ""},
    {{}, "add 2,0", {code::kWrongParameterCount}, "wave", ""},
    {{}, "add 2,0,x", {code::kInvalidVariable}, "wave", ""},
    {{"page 1"}, "add 2,0,5", {code::kInvalidWaveform}, "page", "1"},
    {{"add 2,0,1", "add 2,0,2"}, "cle 2,0", {}, "wave", ""},
    {{"add 2,0,1"}, "cle 2,255", {}, "wave", ""},
    {{"add 2,0,1"}, "cle graph,0", {code::kInvalidVariable}, "wave", "1"},
    {{"add 2,0,1"}, "cle 2,3", {code::kInvalidWaveform}, "wave", "1"},
    {{"add 2,0,1"}, "cle 2", {code::kWrongParameterCount}, "wave", "1"},
    {{}, "addt 2,0,x", {code::kInvalidVariable}, "wave", ""},
    {{}, "addt 2,0,2000", {code::kInvalidOperation}, "wave", ""},
    {{}, "addt 5,0,3", {code::kInvalidWaveform}, "wave", ""},
    // Drawing text.
    {{}, "xstr 0,30,50,30,1,RED,WHITE,1,1,1,\"a\"", {}, "page", "0"},
    {{}, "xstr 0,30,50,30,9,RED,WHITE,1,1,1,\"a\"", {code::kInvalidFont}, "page", "0"},
    {{}, "xstr 0,30,50,30,1,RED,WHITE,1,1,\"a\"", {code::kWrongParameterCount}, "page", "0"},
    {{}, "xstr 0,30,50,30,1,PINK,WHITE,1,1,1,\"a\"", {code::kInvalidVariable}, "page", "0"},
    {{}, "xstr 0,30,50,30,1,RED,WHITE,1,1,1,a", {code::kInvalidOperation}, "page", "0"},
    {{}, "xstr 0,30,50,30,1,RED,WHITE,3,1,1,\"a\"", {code::kInvalidOperation}, "page", "0"},
    {{}, "xstr 0,30,50,30,1,RED,WHITE,1,1,1,\"a", {code::kInvalidInstruction}, "page", "0"},
    // Anything else.
    {{}, "", {code::kInvalidInstruction}, "page", "0"},
    {{}, "foo", {code::kInvalidInstruction}, "page", "0"},
    {{}, "PAGE 1", {code::kInvalidInstruction}, "page", "0"},
    {{}, "rest 1", {code::kWrongParameterCount}, "page", "0"},
    // Return modes: 3 answers successes too, 0 nothing.
    {{"bkcmd 3"}, "page 1", {code::kSuccess}, "page", "1"},
    {{"bkcmd=1"}, "page 9", {}, "page", "0"},
    {{"bkcmd 0"}, "page 9", {}, "page", "0"},
    {{}, "bkcmd 4", {code::kInvalidOperation}, "page", "0"},
};

// GoogleTest makes a new fixture object for each row, so no row sees what another left behind and
// their order is free. A row that needs an earlier state has to build it in its own before list.
class Interpreter : public DisplayTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Interpreter, AnswersAndLeavesTheState)
{
    const Case& c = GetParam();
    for (const std::string& b : c.before) {
        send(b);
    }
    // Only the answers to the instruction under test count. Without this, an answer to a line of
    // before would be compared with the row's list.
    answers.clear();
    send(c.instruction);
    EXPECT_EQ(answerCodes(), c.answers) << c.instruction;
    for (const vd::Answer& a : answers) {
        EXPECT_EQ(a.instruction, c.instruction);
        // The fixture's clock stands at the arrival of the last byte when send returns, so an
        // answer given late or early would show here.
        EXPECT_EQ(a.time, now) << "answered when the terminator arrived";
        // An answer is one code byte and three terminator bytes. The check has to stop the test,
        // since reading bytes[1] of a shorter vector is undefined.
        ASSERT_EQ(a.bytes.size(), 4u);
        EXPECT_EQ(a.bytes[1], 0xFF);
    }
    // It is what, not expected, that turns the probe off: an empty expected is a real value, that
    // of a waveform without points.
    if (!c.what.empty()) {
        EXPECT_EQ(probe(display, c.what), c.expected) << c.instruction;
    }
}

// The rows become tests numbered from 0 in table order, so a row put in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Table, Interpreter, ::testing::ValuesIn(kCases));

using InterpreterEdges = DisplayTest;

// The table already checks that ten of the eleven digits are kept and that no answer is sent. The
// cut shows only as an incident, which this test reads.
TEST_F(InterpreterEdges, ATextCutToItsLongestIsReported)
{
    send("cpsVal.txt=\"12345678901\"");
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_NE(incidents[0].text.find("cut"), std::string::npos);
}

// Leaving a page drops what was set on it, both on page 0 and on a menu page. The values expected
// after the return are the starting values the table's failing rows also see.
TEST_F(InterpreterEdges, APageChangeShowsThePageAsDesigned)
{
    send("cpsVal.txt=\"257\"");
    send("batmeter.val=40");
    send("add 2,0,9");
    send("page 1");
    send("item3.bco=64520");
    send("page 0");
    EXPECT_EQ(probe(display, "cpsVal.txt"), "0");
    EXPECT_EQ(probe(display, "batmeter.val"), "0");
    EXPECT_EQ(probe(display, "wave"), "");
    // Back to page 1 first, because the probe looks names up on the page shown.
    send("page 1");
    EXPECT_EQ(probe(display, "item3.bco"), "65535");
}

TEST_F(InterpreterEdges, AnInstructionWithoutItsTerminatorWaitsForIt)
{
    // sendBytes adds nothing to what it is given, while send adds the terminator. Two of its three
    // bytes must change nothing, and the third alone completes the instruction.
    sendBytes("page 1\xFF\xFF");
    EXPECT_EQ(display.page(), 0);
    sendBytes("\xFF");
    EXPECT_EQ(display.page(), 1);
    // A lone 0xFF inside the text does not end it.
    sendBytes("page\xFF 2\xFF\xFF\xFF");
    // The 0xFF stays part of the text, so the first word is no longer "page" and the instruction
    // is unknown. The list has one entry because the successful "page 1" before it answered
    // nothing.
    EXPECT_EQ(answerCodes(), std::vector<int>{code::kInvalidInstruction});
}

TEST_F(InterpreterEdges, AnEndlessInstructionOverflowsTheBuffer)
{
    // 1024 bytes without a terminator give exactly one answer. The bytes collected are dropped
    // with it: were they kept, "page 2" would be read as the tail of a long unknown instruction.
    sendBytes(std::string(1024, 'a'));
    EXPECT_EQ(answerCodes(), std::vector<int>{code::kBufferOverflow});
    answers.clear();
    send("page 2");
    EXPECT_EQ(display.page(), 2) << "the next instruction starts afresh";
}

}  // namespace
