// Tests of signals and slots: connection order, disconnection from either side, moves, and slots that
// change the signal while it emits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "components/events/signal.h"

namespace
{
TEST(CSignal, ASlotReceivesTheArgument)
{
    CSignal<void(int)> signal;
    int value = 0;
    CSignalConnection connection = signal.Connect([&](int v) { value = v; });
    signal(5);
    EXPECT_EQ(value, 5);
}

TEST(CSignal, DestroyedConnectionsStopTheirSlots)
{
    auto signal = std::make_unique<CSignal<void()>>();
    int counts[3] = {};
    auto a = std::make_unique<CSignalConnection>(signal->Connect([&] { ++counts[0]; }));
    auto b = std::make_unique<CSignalConnection>(signal->Connect([&] { ++counts[1]; }));
    auto c = std::make_unique<CSignalConnection>(signal->Connect([&] { ++counts[2]; }));
    signal->Emit();
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 1);
    a.reset();
    b.reset();
    signal->Emit();
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 2);
    // The signal first, then the connection: nothing is called, nothing breaks.
    signal.reset();
    EXPECT_FALSE(c->IsConnected());
    c.reset();
    EXPECT_EQ(counts[2], 2);
}

TEST(CSignal, AMovedFromSignalEmitsNothing)
{
    auto a = std::make_unique<CSignal<void()>>();
    int count = 0;
    auto connection = std::make_unique<CSignalConnection>(a->Connect([&] { ++count; }));
    a->Emit();
    EXPECT_EQ(count, 1);
    CSignal<void()> b(std::move(*a));
    a->Emit();
    EXPECT_EQ(count, 1);
    b.Emit();
    EXPECT_EQ(count, 2);
    a.reset();
    b.Emit();
    EXPECT_EQ(count, 3);
    connection.reset();
    b.Emit();
    EXPECT_EQ(count, 3);

    // Move assignment drops the target's own slots first.
    CSignal<void()> c;
    int other = 0;
    CSignalConnection own = c.Connect([&] { ++other; });
    CSignalConnection taken = b.Connect([&] { ++count; });
    c = std::move(b);
    EXPECT_FALSE(own.IsConnected());
    c.Emit();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(count, 4);
}

TEST(CSignal, ACallableKeepsItsOwnStateAndWritesThroughReferences)
{
    CSignal<void(int&)> signal;
    int captured = 7;
    CSignalConnection connection = signal.Connect([counter = 0, captured](int& out) mutable {
        out = ++counter;
        captured = 0;
    });
    int value = 0;
    signal.Emit(value);
    EXPECT_EQ(value, 1);
    signal.Emit(value);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(captured, 7);
}

TEST(CSignal, SlotsThatDisconnectDuringTheEmission)
{
    CSignal<void()> signal;
    int self_calls = 0;
    int victim_calls = 0;
    int last_calls = 0;
    CSignalConnection self;
    CSignalConnection victim;
    self = signal.Connect([&] {
        ++self_calls;
        self.Disconnect();
        victim.Disconnect();
    });
    victim = signal.Connect([&] { ++victim_calls; });
    CSignalConnection last = signal.Connect([&] { ++last_calls; });
    signal.Emit();
    signal.Emit();
    EXPECT_EQ(self_calls, 1) << "a slot that disconnects itself runs once";
    EXPECT_EQ(victim_calls, 0) << "disconnected by an earlier slot of the same emission";
    EXPECT_EQ(last_calls, 2);
    EXPECT_EQ(signal.GetSlotCount(), 1u);
}

TEST(CSignal, SlotsConnectedDuringTheEmissionRunFromTheNextOne)
{
    CSignal<void()> signal;
    std::vector<CSignalConnection> connections;
    connections.reserve(64);
    int added_calls = 0;
    int adder_calls = 0;
    connections.push_back(signal.Connect([&] {
        ++adder_calls;
        if (adder_calls <= 3)
            connections.push_back(signal.Connect([&] { ++added_calls; }));
    }));
    signal.Emit();
    EXPECT_EQ(added_calls, 0);
    signal.Emit();
    EXPECT_EQ(added_calls, 1);
    signal.Emit();
    EXPECT_EQ(added_calls, 3);
    EXPECT_EQ(signal.GetSlotCount(), 4u);
}

TEST(CSignal, EmittingFromInsideASlotTouchesNoFreedSlot)
{
    // The inner emission happens while the outer walks the list, and slots connected meanwhile wait;
    // the sanitizer build checks that nothing freed is touched.
    CSignal<void(int)> signal;
    std::vector<CSignalConnection> connections;
    connections.reserve(256);
    int calls = 0;
    connections.push_back(signal.Connect([&](int depth) {
        ++calls;
        for (int i = 0; i < 20; ++i)
            connections.push_back(signal.Connect([&](int) { ++calls; }));
        if (depth < 2)
            signal(depth + 1);
    }));
    signal(0);
    EXPECT_GE(calls, 3);
    const int before = calls;
    signal(5);
    EXPECT_EQ(calls, before + 1 + 60);
}

TEST(CSignal, MovedConnectionsKeepControl)
{
    CSignal<void()> signal;
    int count = 0;
    CSignalConnection first = signal.Connect([&] { ++count; });
    CSignalConnection moved(std::move(first));
    EXPECT_FALSE(first.IsConnected());
    first.Disconnect(); // an unlinked connection: nothing
    signal.Emit();
    EXPECT_EQ(count, 1);
    CSignalConnection other = signal.Connect([&] { count += 10; });
    other = std::move(moved); // drops the +10 slot, takes over the first
    signal.Emit();
    EXPECT_EQ(count, 2);
    other.Disconnect();
    signal.Emit();
    EXPECT_EQ(count, 2);
}
} // namespace
