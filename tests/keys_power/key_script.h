// Inputs placed relative to what the firmware sends, so that a press lands
// where the loop is free to see it (a measurement cycle blocks the loop for
// a few hundred milliseconds) and a script stays in step with the cycles.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/board_fixture.h"

class KeyScript : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        listen();
    }

    // A fresh board again, for a test that replays a run it has just probed.
    void resetBoard()
    {
        vb::reset();
        triggers_.clear();
        listen();
    }

    // Runs `action` `delay` after the n-th command starting with `prefix`
    // (counted from the first power-on) has been written to the link.
    void afterCommand(const std::string& prefix, uint32_t n, std::function<void()> action,
                      vb::Cycles delay = vb::milliseconds(50))
    {
        triggers_.push_back({prefix, n, delay, std::move(action), 0});
    }

    // After the n-th measurement cycle has sent its graph point.
    void afterCycle(uint32_t n, std::function<void()> action, vb::Cycles delay = vb::milliseconds(50))
    {
        afterCommand("add 2,0,", n, std::move(action), delay);
    }

    // Keys down together for `hold`, then released. `pressedAt`, when
    // given, receives the time of the press.
    static std::function<void()> press(std::vector<vb::Key> keys, vb::Cycles hold = vb::milliseconds(100),
                                       vb::Cycles* pressedAt = nullptr)
    {
        return [keys, hold, pressedAt] {
            if (pressedAt) {
                *pressedAt = vb::now();
            }
            for (vb::Key k : keys) {
                vb::setKey(k, true);
            }
            vb::at(vb::now() + hold, [keys] {
                for (vb::Key k : keys) {
                    vb::setKey(k, false);
                }
            });
        };
    }

    static std::function<void()> tap(vb::Key key) { return press({key}); }

    static bool isKeyCommand(const std::string& c)
    {
        return c.rfind("page ", 0) == 0 || c.rfind("item", 0) == 0;
    }

    // The commands of the key handler, in order.
    static std::vector<std::string> keyCommands(vb::Cycles from = 0, vb::Cycles to = vb::kNever)
    {
        std::vector<std::string> out;
        for (const std::string& c : commands(from, to)) {
            if (isKeyCommand(c)) {
                out.push_back(c);
            }
        }
        return out;
    }

    // Rising edges of the beeper pin in [from, to).
    static int beeperPeriods(vb::Cycles from, vb::Cycles to)
    {
        int n = 0;
        for (const vb::Edge& e : edgesOf('B', 3)) {
            n += e.level == 1 && e.time >= from && e.time < to;
        }
        return n;
    }

    // Time of the first command equal to `text` at or after `from`.
    static vb::Cycles firstCommand(const std::string& text, vb::Cycles from = 0)
    {
        for (const vb::Transfer& t : vb::transfers()) {
            if (!t.raw && t.time >= from && t.bytes == text) {
                return t.time;
            }
        }
        return vb::kNever;
    }

private:
    struct Trigger {
        std::string prefix;
        uint32_t n;
        vb::Cycles delay;
        std::function<void()> action;
        uint32_t seen;
    };

    void listen()
    {
        vb::onTransfer([this](const vb::Transfer& t) {
            if (t.raw) {
                return;
            }
            for (Trigger& tr : triggers_) {
                if (t.bytes.rfind(tr.prefix, 0) == 0 && ++tr.seen == tr.n) {
                    vb::at(vb::now() + tr.delay, tr.action);
                }
            }
        });
    }

    std::vector<Trigger> triggers_;
};
