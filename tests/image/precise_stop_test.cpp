// A stop inside a translated block (an event due there, a breakpoint) must
// land on the instruction boundary the block's cycles say and change nothing
// of the run: no instruction may run uncharged past it. The engine does not
// count an instruction of an IT block whose condition fails, and a stop that
// splits a pipelined pair of loads must keep the pair's discount.
#include <algorithm>

#include "image_fixture.h"
#include "sim/scenario/inputs.h"

namespace {

struct RunRecord {
    std::vector<vb::Transfer> transfers;
    std::vector<vb::Edge> edges;
    vb::Cycles end = 0;
    std::vector<std::string> faults;
};

// Ticks, a key held across a cycle and exact counts: every tick handler and
// every key read pass through the instructions the cases stop at.
RunRecord runScenario(const std::function<void()>& extra)
{
    image();
    emu::reset();
    emu::setWindowRuns(parseWindowCounts("40*3"));
    emu::at(vb::milliseconds(2500), [] { emu::setKey(vb::Key::Down, true); });
    emu::at(vb::milliseconds(2800), [] { emu::setKey(vb::Key::Down, false); });
    emu::stopAfterCycles(3);
    extra();
    emu::run();
    return {emu::transfers(), emu::edges(), emu::now(), emu::faults()};
}

void expectSameRun(const RunRecord& a, const RunRecord& b)
{
    EXPECT_TRUE(b.faults.empty()) << b.faults.front();
    ASSERT_EQ(a.transfers.size(), b.transfers.size());
    for (size_t i = 0; i < a.transfers.size(); i++) {
        EXPECT_EQ(a.transfers[i].time, b.transfers[i].time) << a.transfers[i].bytes;
    }
    ASSERT_EQ(a.edges.size(), b.edges.size());
    for (size_t i = 0; i < a.edges.size(); i++) {
        EXPECT_EQ(a.edges[i].time, b.edges[i].time);
    }
    EXPECT_EQ(a.end, b.end);
}

struct ItBlock {
    uint32_t it = 0, after = 0;
};

// The n-th IT instruction in a function's code, and the address after its block.
ItBlock itBlock(const std::string& function, int n)
{
    uint32_t start = emu::symbolAddress(function) & ~1u, end = start + emu::symbolSize(function);
    for (uint32_t a = start; a + 2 <= end;) {
        uint32_t hw = emu::readMemory(a, 2);
        if ((hw & 0xFF00) == 0xBF00 && (hw & 0xF) != 0) {
            unsigned count = 4 - static_cast<unsigned>(__builtin_ctz(hw & 0xF));
            uint32_t b = a + 2;
            for (unsigned i = 0; i < count; i++) {
                uint32_t h = emu::readMemory(b, 2);
                b += (h >> 11) >= 0x1D ? 4 : 2;
            }
            if (n-- == 0) {
                return {a, b};
            }
        }
        a += (hw >> 11) >= 0x1D ? 4 : 2;
    }
    ADD_FAILURE() << "too few IT blocks in " << function;
    return {};
}

TEST(PreciseStops, InsideAndAfterAnItBlockLandOnItsEndAndLoseNoCycle)
{
    RunRecord plain = runScenario([] {});
    ASSERT_GE(plain.transfers.size(), 20u);
    struct Case {
        const char* function;
        int n;
        const char* what;
    } cases[] = {
        // ite ne; movne; moveq; bx lr: one of the two never runs.
        {"_Z21GPIO_ReadInputDataBitP12GPIO_TypeDeft", 0, "ite after a test"},
        // it eq: runs unless a key is down.
        {"TIM4_IRQHandler", 0, "the tick handler's first IT block"},
        // ittt ne with a literal load inside: its condition fails at most
        // ticks.
        {"TIM4_IRQHandler", 2, "the tick handler's ittt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItBlock block = itBlock(c.function, c.n);
        // Breakpoints on the IT instruction and on the one after its block:
        // the second is a stop right after instructions that may not run.
        std::vector<vb::Cycles> atIt, atAfter;
        RunRecord withBreakpoints = runScenario([&] {
            emu::atAddress(block.it, [&] { atIt.push_back(emu::now()); });
            emu::atAddress(block.after, [&] { atAfter.push_back(emu::now()); });
        });
        expectSameRun(plain, withBreakpoints);
        ASSERT_GE(atIt.size(), 40u);
        ASSERT_EQ(atAfter.size(), atIt.size());
        // Events due at each cycle from the IT instruction to past its
        // block, one pass each: each stops at the first boundary at or after
        // its time, never inside the block, and the run stays the same.
        struct Stop {
            vb::Cycles due;
            vb::Cycles at;
            uint32_t pc;
        };
        std::vector<Stop> stops;
        const size_t kOffsets = 12;
        RunRecord withEvents = runScenario([&] {
            for (size_t k = 0; k < kOffsets; k++) {
                vb::Cycles due = atIt[10 + 2 * k] + k;
                emu::at(due, [&stops, due] { stops.push_back({due, emu::now(), emu::coreRegister(15)}); });
            }
        });
        expectSameRun(plain, withEvents);
        ASSERT_EQ(stops.size(), kOffsets);
        for (size_t k = 0; k < kOffsets; k++) {
            const Stop& s = stops[k];
            vb::Cycles it = atIt[10 + 2 * k], after = atAfter[10 + 2 * k];
            SCOPED_TRACE(k);
            EXPECT_GE(s.at, s.due);
            if (k == 0) {
                EXPECT_EQ(s.pc, block.it);
                EXPECT_EQ(s.at, it);
            } else if (s.due <= after) {
                EXPECT_EQ(s.pc, block.after);
                EXPECT_EQ(s.at, after);
            } else {
                EXPECT_TRUE(s.pc < block.it || s.pc >= block.after) << std::hex << s.pc;
            }
        }
    }
}

// ldr r6, [pc, #n]; ldr r7, [pc, #m] at the tick handler's start pipeline:
// a breakpoint on the second splits them, and the pair must keep its cycle.
TEST(PreciseStops, BetweenTwoPipelinedLoadsKeepTheirDiscount)
{
    RunRecord plain = runScenario([] {});
    uint32_t start = emu::symbolAddress("TIM4_IRQHandler") & ~1u, end = start + emu::symbolSize("TIM4_IRQHandler");
    uint32_t second = 0;
    for (uint32_t a = start; a + 4 <= end; a += 2) {
        uint32_t h0 = emu::readMemory(a, 2), h1 = emu::readMemory(a + 2, 2);
        bool literal0 = (h0 & 0xF800) == 0x4800, literal1 = (h1 & 0xF800) == 0x4800;
        if (literal0 && literal1) {
            second = a + 2;
            break;
        }
    }
    ASSERT_NE(second, 0u) << "no pair of literal loads in the tick handler";
    uint64_t hits = 0;
    RunRecord split = runScenario([&] { emu::atAddress(second, [&] { hits++; }); });
    EXPECT_GT(hits, 100u);
    expectSameRun(plain, split);
}

}  // namespace
