/*
 * Turns events into timed callbacks on the device. A file in time order is read in batches, each
 * full one scheduling the reading of the next, so one batch of events is read ahead at a time;
 * other files and in-memory lists are scheduled whole.
 */
#include "sim/scenario/schedule.h"

static void scheduleEvent(Device& device, const Event& e)
{
    switch (e.kind) {
    case Event::Kind::Press: {
        // One bit per key, so a key listed twice counts once: keys 0 and 3 give 1 | 8 = 9. The
        // mask is captured by value because the event object is reused before the callbacks run.
        uint8_t keys = 0;
        for (vb::Key k : e.keys) keys |= uint8_t(1u << static_cast<int>(k));
        auto press = [&device, keys](bool down) {
            for (int k = 0; k < 5; k++) {
                if (keys & (1u << k)) device.setKey(static_cast<vb::Key>(k), down);
            }
        };
        device.at(e.time, [press] { press(true); });
        device.at(e.time + e.duration, [press] { press(false); });
        break;
    }
    case Event::Kind::Switch:
        device.at(e.time, [&device, on = e.on] { device.setPowerSwitch(on); });
        break;
    case Event::Kind::Wake:
        device.at(e.time, [&device] { device.wakeUp(); });
        break;
    case Event::Kind::Battery:
        device.at(e.time, [&device, mv = e.millivolts] { device.setBatteryMillivolts(mv); });
        break;
    case Event::Kind::Charger:
        device.at(e.time, [&device, c = e.charger] { device.setCharger(c); });
        break;
    case Event::Kind::Rate:
        device.at(e.time, [&device, rate = e.rate] { device.changePulseRate(rate); });
        break;
    }
}

static void scheduleBatch(Device& device, const std::shared_ptr<EventsFile>& events)
{
    constexpr int kBatch = 1024;
    Event e;
    int n = 0;
    // The count is tested first: the other way round, a full batch would read one more event and
    // lose it.
    while (n < kBatch && events->next(e)) {
        scheduleEvent(device, e);
        n++;
    }
    // After exactly 1024 events in all, the next batch reads none and the chain ends. The captured
    // pointer keeps the file open until then.
    if (n == kBatch) {
        // Events at this same time further on come after the ones now
        // scheduled, as they come after them in the file.
        device.at(e.time, [&device, events] { scheduleBatch(device, events); });
    }
}

void scheduleEvents(Device& device, const std::shared_ptr<EventsFile>& events)
{
    if (!events) {
        return;
    }
    if (events->inTimeOrder()) {
        scheduleBatch(device, events);
        return;
    }
    // A later line may hold an earlier time, so everything is read before the run can pass it.
    for (Event e; events->next(e);) {
        scheduleEvent(device, e);
    }
}

void scheduleEvents(Device& device, const std::vector<Event>& events)
{
    for (const Event& e : events) {
        scheduleEvent(device, e);
    }
}
