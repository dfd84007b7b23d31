// SPDX-License-Identifier: MIT
// The tuner's history read back as it was added: after every entry of long
// random sessions (on either side of the checkpoints) the registers and the
// settings, and for each revert and the defaults what they said differs.
// Changes whose own value is all the settings changed, changes with side
// effects on other settings (and an own value the record then does not
// hold), and arrivals that changed several settings are mixed.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "history.h"

namespace {

using tool::DeviceOptions;
using tool::History;
using tool::Pair;
using tool::Setting;

// In these sessions a change's field is a Setting::Field and its value is x
// and y, as the tuner's own values would give them.
DeviceOptions OwnChange(const History::Entry& e) {
    Setting s;
    s.field = static_cast<Setting::Field>(e.field);
    s.x = e.x;
    s.y = e.y;
    return tool::ChangeOf(s);
}

// A whole set of settings, as a record gives them.
DeviceOptions Held(std::mt19937& random) {
    DeviceOptions o;
    for (uint8_t f = 1; f <= Setting::kFields; ++f) {
        Setting s;
        s.field = static_cast<Setting::Field>(f);
        s.x = static_cast<int32_t>(random() % 2000) - 1000;
        s.y = static_cast<int32_t>(random() % 2000) - 1000;
        tool::Assign(o, s.field, s);
    }
    return o;
}

// Every setting, comparable.
std::vector<std::optional<Setting>> All(const DeviceOptions& o) {
    std::vector<std::optional<Setting>> all;
    for (uint8_t f = 1; f <= Setting::kFields; ++f) all.push_back(tool::SettingIn(o, static_cast<Setting::Field>(f)));
    return all;
}

struct Kept {
    History::After after;
    History::Arrival arrival;
};

class HistoryTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(HistoryTest, ReadsBackEveryEntryAsItWasAdded) {
    std::mt19937 random(GetParam());
    History::After start{{}, Held(random)};
    for (uint8_t& r : start.registers) r = static_cast<uint8_t>(random());
    History history(start, OwnChange);
    std::vector<Kept> kept = {{start, {}}};
    for (size_t i = 1; i <= 3 * History::kCheckpointEvery + 7; ++i) {
        History::After after = kept.back().after;
        // Some registers altered, sometimes none, sometimes many.
        const unsigned altered = random() % 5 == 0 ? 0 : random() % 5 == 0 ? 200 : random() % 6;
        for (unsigned n = 0; n < altered; ++n) after.registers[random() % 256] = static_cast<uint8_t>(random());
        History::Entry entry;
        History::Arrival arrival;
        const unsigned kind = random() % 10;
        if (kind < 7) {
            // A change of one setting to its value; often with another
            // setting changed beside it, now and then its own value not
            // held afterwards.
            entry.field = static_cast<uint8_t>(1 + random() % Setting::kFields);
            entry.x = static_cast<int32_t>(random() % 100);
            entry.y = static_cast<int32_t>(random() % 100);
            Setting own;
            own.field = static_cast<Setting::Field>(entry.field);
            own.x = kind == 6 ? entry.x + 1 : entry.x;
            own.y = entry.y;
            tool::Assign(after.held, own.field, own);
            if (kind >= 4) {
                Setting other;
                other.field = static_cast<Setting::Field>(1 + random() % Setting::kFields);
                other.x = static_cast<int32_t>(random());
                other.y = static_cast<int32_t>(random());
                if (other.field != own.field) tool::Assign(after.held, other.field, other);
            }
        } else {
            // A revert or the defaults: any settings, and what differs.
            entry.field = kind == 9 ? History::kDefaults : History::kRevert;
            entry.x = static_cast<int32_t>(random() % i);
            if (random() % 2 == 0) after.held = Held(random);
            for (unsigned n = random() % 3; n > 0; --n) arrival.differs.push_back(static_cast<uint8_t>(random()));
            arrival.settings = static_cast<uint16_t>(random() % 3 == 0 ? random() & 0xFFFE : 0);
        }
        entry.result = random() % 2 == 0;
        history.Add(entry, after, arrival);
        kept.push_back({after, arrival});
        ASSERT_EQ(history.size(), i);
        EXPECT_EQ(history.entry(i).field, entry.field);
        EXPECT_EQ(history.entry(i).result, entry.result);
        EXPECT_EQ(All(history.held()), All(after.held));
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE("after entry " + std::to_string(i));
        const History::After after = history.AfterEntry(i);
        EXPECT_EQ(after.registers, kept[i].after.registers);
        EXPECT_EQ(All(after.held), All(kept[i].after.held));
        if (i == 0 || !history.entry(i).arrival()) continue;
        const History::Arrival arrival = history.ArrivalOf(i);
        EXPECT_EQ(arrival.differs, kept[i].arrival.differs);
        EXPECT_EQ(arrival.settings, kept[i].arrival.settings);
    }
    EXPECT_EQ(history.start().registers, start.registers);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HistoryTest, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
