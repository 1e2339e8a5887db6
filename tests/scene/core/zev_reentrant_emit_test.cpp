// Handlers and message emitters that change the list they are called from
// while it is being walked.

#include "scene/core/zev_emitter.h"
#include "scene/core/zev_event.h"
#include "scene/core/zev_log_msg.h"
#include "scene/core/zev_message_emitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Both handler classes here answer GetHandlerEventType with this event's StaticTypeId, which is
// what ties them to the Emit(Pinged()) calls in the tests.
class Pinged : public ZevEvent<Pinged> {
public:
    static const char* EventName() { return "TestReentrantPinged"; }
};

// Logs its tag; when given a victim, removes it from the emitter (and,
// optionally, itself) the first time it runs.
class MeddlingHandler : public ZevEventHandler {
public:
    MeddlingHandler(ZevEmitter* emitter, std::vector<int>* calls, int tag, int* destroyed)
        : mEmitter(emitter), mCalls(calls), mTag(tag), mDestroyed(destroyed)
    {
    }
    // The counter lives outside the handler, so a test can still read it once the handler is gone.
    ~MeddlingHandler() override { ++*mDestroyed; }
    int GetHandlerEventType() const override { return Pinged::StaticTypeId(); }
    void FunctionHandler(const ZevEventBase&) override
    {
        mCalls->push_back(mTag);
        // The member list is emptied before anything is removed. A second run then finds no
        // victims and does not pass on pointers to handlers that are already destroyed.
        std::vector<ZevEventHandler*> victims;
        victims.swap(mVictims);
        for (ZevEventHandler* victim : victims)
            mEmitter->RemoveHandler(victim);
        if (mRemoveSelf) {
            // The flag is cleared before the call because RemoveHandler may destroy this object;
            // no member is touched after it.
            mRemoveSelf = false;
            mEmitter->RemoveHandler(this);
        }
    }

    std::vector<ZevEventHandler*> mVictims;
    bool mRemoveSelf = false;

private:
    ZevEmitter* mEmitter;
    std::vector<int>* mCalls;
    int mTag;
    int* mDestroyed;
};

struct EmitterFixture {
    std::vector<int> calls;
    int destroyed = 0;
    // Members are destroyed in reverse order, so the emitter goes first, while the calls and
    // destroyed members that its handlers point to still exist.
    ZevEmitter emitter;

    // The returned pointer is only for wiring up victims. It must not be used once that handler
    // has been removed.
    MeddlingHandler* Add(int tag)
    {
        auto* handler = ZevCreateEventHandler<MeddlingHandler>(&emitter, &calls, tag, &destroyed);
        EXPECT_TRUE(emitter.AddHandler(handler));
        return handler;
    }
};

TEST(ZevEmitterReentryTest, HandlerRemovingOthersWhileRunningSkipsThemSafely)
{
    struct Case {
        const char* name;
        std::vector<int> victims; // tags removed by handler 1
        bool removeSelf;
        std::vector<int> firstEmit;
        std::vector<int> secondEmit;
    };
    // In "itself and the next", handler 1 logs its tag before removing 2 and itself, so the first
    // emit gives 0, 1, 3, 4 and the second 0, 3, 4. In "one already called", tag 0 was logged
    // before its removal and is missing only from the second emit.
    const Case cases[] = {
        {"the next one", {2}, false, {0, 1, 3, 4}, {0, 1, 3, 4}},
        {"the next two", {2, 3}, false, {0, 1, 4}, {0, 1, 4}},
        {"itself and the next", {2}, true, {0, 1, 3, 4}, {0, 3, 4}},
        {"the last one", {4}, false, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"one already called", {0}, false, {0, 1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmitterFixture fixture;
        std::vector<MeddlingHandler*> handlers;
        for (int tag = 0; tag < 5; ++tag)
            handlers.push_back(fixture.Add(tag));
        // Handlers are added in tag order, so a tag is also the index of its handler.
        for (int victim : c.victims)
            handlers[1]->mVictims.push_back(handlers[victim]);
        handlers[1]->mRemoveSelf = c.removeSelf;

        fixture.emitter.Emit(Pinged());
        EXPECT_EQ(fixture.calls, c.firstEmit);
        // Read while the fixture is alive, so only removals made during the emit count: two for
        // "itself and the next", one for "the last one".
        EXPECT_EQ(fixture.destroyed, static_cast<int>(c.victims.size()) + (c.removeSelf ? 1 : 0));
        fixture.calls.clear();
        fixture.emitter.Emit(Pinged());
        EXPECT_EQ(fixture.calls, c.secondEmit);
        EXPECT_EQ(fixture.emitter.GetHandlerCount(), static_cast<int>(c.secondEmit.size()));
    }
}

// Emits again from inside a handler and removes the handler the outer walk
// would visit next.
class NestingHandler : public ZevEventHandler {
public:
    NestingHandler(ZevEmitter* emitter, std::vector<int>* calls) : mEmitter(emitter), mCalls(calls) {}
    int GetHandlerEventType() const override { return Pinged::StaticTypeId(); }
    void FunctionHandler(const ZevEventBase& event) override
    {
        mCalls->push_back(100);
        // Only the outermost run sees depth 0. The nested Emit calls this handler again at depth
        // 1, where it just logs, so the recursion ends at two levels.
        if (mDepth++ == 0) {
            mEmitter->Emit(event);
            // The removal comes after the nested Emit has returned, so the inner walk still
            // reaches the victim and only the outer one misses it.
            mEmitter->RemoveHandler(victim);
        }
        --mDepth;
    }
    // Set after construction, because the victim is added to the emitter later than this handler.
    ZevEventHandler* victim = nullptr;

private:
    ZevEmitter* mEmitter;
    std::vector<int>* mCalls;
    int mDepth = 0;
};

TEST(ZevEmitterReentryTest, NestedEmitAndRemovalKeepBothWalksValid)
{
    EmitterFixture fixture;
    auto* nesting = ZevCreateEventHandler<NestingHandler>(&fixture.emitter, &fixture.calls);
    ASSERT_TRUE(fixture.emitter.AddHandler(nesting));
    MeddlingHandler* second = fixture.Add(2);
    fixture.Add(3);
    nesting->victim = second;

    fixture.emitter.Emit(Pinged());
    // Outer 100, inner 100 2 3, then the outer walk goes on after the removed 2.
    EXPECT_EQ(fixture.calls, (std::vector<int>{100, 100, 2, 3, 3}));
    // The nesting handler and tag 3 are left.
    EXPECT_EQ(fixture.emitter.GetHandlerCount(), 2);
}

// Adds more emitters to the list the first time a message reaches it.
class GrowingEmitter : public ZevMessageEmitter {
public:
    GrowingEmitter(ZevMessageEmitterList& list, std::vector<std::string>& log, std::vector<ZevMessageEmitter*> extra)
        : mList(list), mLog(log), mExtra(std::move(extra))
    {
    }
    void Emit(ZevMessage*) override
    {
        mLog.push_back("grow");
        std::vector<ZevMessageEmitter*> extra;
        // Taking the list out of the member first means that a second message would add nothing.
        extra.swap(mExtra);
        for (ZevMessageEmitter* emitter : extra)
            mList.Add(emitter);
    }

private:
    ZevMessageEmitterList& mList;
    std::vector<std::string>& mLog;
    std::vector<ZevMessageEmitter*> mExtra;
};

class TagEmitter : public ZevMessageEmitter {
public:
    TagEmitter(std::vector<std::string>& log, std::string tag) : mLog(log), mTag(std::move(tag)) {}
    void Emit(ZevMessage*) override { mLog.push_back(mTag); }

private:
    std::vector<std::string>& mLog;
    std::string mTag;
};

TEST(ZevMessageEmitterListReentryTest, EmitterAddedWhileEmittingDoesNotInvalidateTheWalk)
{
    std::vector<std::string> log;
    std::vector<std::unique_ptr<TagEmitter>> added;
    std::vector<ZevMessageEmitter*> extra;
    for (int i = 0; i < 40; ++i) {
        added.push_back(std::make_unique<TagEmitter>(log, "t" + std::to_string(i)));
        // Growth of the added vector moves the unique_ptrs but not the emitters they own, so these
        // raw pointers stay valid.
        extra.push_back(added.back().get());
    }
    ZevMessageEmitterList list;
    TagEmitter first(log, "first");
    GrowingEmitter grower(list, log, extra);
    list.Add(&grower);
    list.Add(&first);

    list.Emit(ZevLogMsg::CreateInfo("x", ""));
    // The walk follows the list as it is now: the newcomers hear this message too.
    std::vector<std::string> expected{"grow", "first"};
    for (int i = 0; i < 40; ++i)
        expected.push_back("t" + std::to_string(i));
    EXPECT_EQ(log, expected);
    // Two emitters from the start plus the forty that grower adds.
    EXPECT_EQ(list.GetCount(), 42);
}

} // namespace
