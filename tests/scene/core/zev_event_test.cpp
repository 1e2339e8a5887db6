/*
 * Checks how event classes get their type ids and how an emitter delivers events to the handlers
 * it owns. An event's name is turned into an id by the registry, a handler reports the id it
 * wants, and Emit runs the handlers whose id equals that of the event. Handlers write to logs and
 * counters that live in the test body, so those are declared before the emitter, whose destructor
 * still destroys handlers. Ownership passes to the emitter only when AddHandler succeeds.
 */
#include "scene/core/zev_emitter.h"
#include "scene/core/zev_event.h"

#include "failing_hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class NodeMoved : public ZevEvent<NodeMoved> {
public:
    explicit NodeMoved(int distance) : distance(distance) {}
    // The registry ties the id to this text, so two event classes with the same name would share
    // an id.
    static const char* EventName() { return "TestNodeMoved"; }
    int distance;
};

class NodeRenamed : public ZevEvent<NodeRenamed> {
public:
    static const char* EventName() { return "TestNodeRenamed"; }
};

// Records each call and each destruction in shared logs.
template <typename E>
class LoggingHandler : public ZevEventHandler {
public:
    // The log and the counter are borrowed and must outlive the handler, including its destruction
    // by the emitter.
    LoggingHandler(std::vector<int>* calls, int tag, int* destroyed) : mCalls(calls), mTag(tag), mDestroyed(destroyed)
    {
    }
    ~LoggingHandler() override { ++*mDestroyed; }
    // This id decides which events reach the handler, so the same class can log either event type.
    int GetHandlerEventType() const override { return E::StaticTypeId(); }
    void FunctionHandler(const ZevEventBase&) override { mCalls->push_back(mTag); }

private:
    std::vector<int>* mCalls;
    int mTag;
    int* mDestroyed;
};

// The returned handler belongs to the caller until an emitter accepts it.
template <typename E>
LoggingHandler<E>* NewLogger(std::vector<int>* calls, int tag, int* destroyed)
{
    return ZevCreateEventHandler<LoggingHandler<E>>(calls, tag, destroyed);
}

// Runs in a process of its own so that no other test has asked for ids yet.
TEST(ZevEventTypeRegistryDeathTest, IdsStartAtTwoInOrderOfFirstRequest)
{
    // The threadsafe style starts the test program afresh for the child process. A plain fork
    // would copy the ids that earlier tests had already taken.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int first = ZevEventTypeRegistry::GetTypeId("First");
            const int again = ZevEventTypeRegistry::GetTypeId("First");
            const int second = ZevEventTypeRegistry::GetTypeId("Second");
            const int empty = ZevEventTypeRegistry::GetTypeId(nullptr);
            std::exit(first == 2 && again == 2 && second == 3 && empty == 4 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ZevEventTest, EventClassesKeepDistinctIds)
{
    const NodeMoved moved(3);
    const NodeRenamed renamed;
    // Only the lower bound is fixed here, because the exact id depends on which names were
    // requested earlier in the process.
    EXPECT_GE(moved.GetTypeId(), 2);
    EXPECT_NE(moved.GetTypeId(), renamed.GetTypeId());
    EXPECT_EQ(moved.GetTypeId(), ZevEventTypeRegistry::GetTypeId("TestNodeMoved"));
    EXPECT_STREQ(renamed.GetEventName(), "TestNodeRenamed");
}

TEST(ZevEmitterTest, EmitReachesMatchingHandlersInTheOrderAdded)
{
    std::vector<int> calls;
    int destroyed = 0;
    {
        ZevEmitter emitter;
        emitter.Emit(NodeMoved(1)); // no list yet: nothing happens
        ASSERT_TRUE(emitter.AddHandler(NewLogger<NodeMoved>(&calls, 1, &destroyed)));
        ASSERT_TRUE(emitter.AddHandler(NewLogger<NodeRenamed>(&calls, 2, &destroyed)));
        ASSERT_TRUE(emitter.AddHandler(NewLogger<NodeMoved>(&calls, 3, &destroyed)));
        EXPECT_EQ(emitter.GetHandlerCount(), 3);

        emitter.Emit(NodeMoved(5));
        // Tag 2 listens for the other event and is passed over, which leaves 1 and 3 in the order
        // they were added.
        EXPECT_EQ(calls, (std::vector<int>{1, 3}));
        calls.clear();
        emitter.Emit(NodeRenamed());
        EXPECT_EQ(calls, (std::vector<int>{2}));
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 3); // the emitter owned all three
}

TEST(ZevEmitterTest, RemoveHandlerDestroysOnlyAHandlerInTheList)
{
    std::vector<int> calls;
    int destroyed = 0;
    ZevEmitter emitter;
    auto* kept = NewLogger<NodeMoved>(&calls, 1, &destroyed);
    auto* removed = NewLogger<NodeMoved>(&calls, 2, &destroyed);
    ASSERT_TRUE(emitter.AddHandler(kept));
    ASSERT_TRUE(emitter.AddHandler(removed));

    auto* stranger = NewLogger<NodeMoved>(&calls, 3, &destroyed);
    // A handler outside the list is left alone: it is not destroyed and the count stays at 2.
    emitter.RemoveHandler(stranger);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(emitter.GetHandlerCount(), 2);
    // The refusal does not hand the handler back, as the list it is already in still owns it.
    EXPECT_FALSE(emitter.AddHandler(removed)); // already in a list

    emitter.RemoveHandler(removed);
    EXPECT_EQ(destroyed, 1);
    emitter.Emit(NodeMoved(0));
    EXPECT_EQ(calls, (std::vector<int>{1}));

    // No emitter took this handler, so the test ends it by hand: first the destructor, then
    // ZevFree for its memory, in place of delete.
    stranger->~LoggingHandler();
    ZevFree(stranger);
}

// A handler that removes itself from its emitter when it first runs.
class OneShotHandler : public ZevEventHandler {
public:
    OneShotHandler(ZevEmitter* emitter, int* runs) : mEmitter(emitter), mRuns(runs) {}
    int GetHandlerEventType() const override { return NodeMoved::StaticTypeId(); }
    void FunctionHandler(const ZevEventBase&) override
    {
        // The counter is raised first, and removal is the last statement, so no member is used
        // after the emitter has been told to let go of the handler.
        ++*mRuns;
        mEmitter->RemoveHandler(this);
    }

private:
    ZevEmitter* mEmitter;
    int* mRuns;
};

TEST(ZevEmitterTest, HandlerMayRemoveItselfWhileRunning)
{
    std::vector<int> calls;
    int destroyed = 0;
    int runs = 0;
    ZevEmitter emitter;
    ASSERT_TRUE(emitter.AddHandler(ZevCreateEventHandler<OneShotHandler>(&emitter, &runs)));
    ASSERT_TRUE(emitter.AddHandler(NewLogger<NodeMoved>(&calls, 7, &destroyed)));
    // The first Emit must go on to the second handler although the list changes during the walk.
    // The second Emit finds only that handler, hence one run and two 7s.
    emitter.Emit(NodeMoved(1));
    emitter.Emit(NodeMoved(1));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(calls, (std::vector<int>{7, 7}));
    EXPECT_EQ(emitter.GetHandlerCount(), 1);
}

TEST(ZevEmitterTest, HandlerStaysWithTheCallerWhenTheListCannotBeMade)
{
    std::vector<int> calls;
    int destroyed = 0;
    ZevEmitter emitter;
    auto* handler = NewLogger<NodeMoved>(&calls, 1, &destroyed);
    {
        // The handler is created before this block, so the hooks affect only the attempt to add
        // it.
        FailingHooks hooks(0);
        EXPECT_FALSE(emitter.AddHandler(handler));
    }
    EXPECT_EQ(emitter.GetHandlerCount(), 0);
    // The failed attempt must leave the handler unattached; otherwise it would be refused here as
    // already being in a list.
    ASSERT_TRUE(emitter.AddHandler(handler)); // memory is back
    emitter.Emit(NodeMoved(2));
    EXPECT_EQ(calls, (std::vector<int>{1}));
}

TEST(ZevEmitterTest, CallbackHandlerGetsTheTypedEvent)
{
    int total = 0;
    ZevEmitter emitter;
    using Handler = ZevCallbackEventHandler<NodeMoved>;
    // The lambda captures nothing and gets its state through the data pointer, which must stay
    // valid while the handler is registered. The rename event does not reach it, so the total is 4
    // + 5 = 9.
    ASSERT_TRUE(emitter.AddHandler(ZevCreateEventHandler<Handler>(
        [](void* data, const NodeMoved& event) { *static_cast<int*>(data) += event.distance; }, &total)));
    emitter.Emit(NodeMoved(4));
    emitter.Emit(NodeRenamed());
    emitter.Emit(NodeMoved(5));
    EXPECT_EQ(total, 9);
}

}  // namespace
