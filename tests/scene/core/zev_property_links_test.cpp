/*
 * Checks the links between properties and objects: making and undoing them, the events their
 * owners receive, and the indexed, filtered and named reads on both sides. An object link joins
 * root properties, and the tests keep such links apart from links to other properties. Recorder
 * objects log the events sent to them and can refuse a request. The later tests compare each
 * filtered read with a simpler answer for the same links, over sides of different lengths and
 * through RandomLinkHistory, which changes one root step by step and calls a check after each
 * step.
 */
#include "scene/core/zev_property.h"

#include "scene/core/zev_connection_by_class.h"
#include "scene/core/zev_connection_query.h"
#include "scene/core/zev_property_table.h"

#include "object_test_world.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using LinksTest = ObjectTestWorld;
using Seen = Recorder::Seen;

// The type stored with the index-th source link of a property.
int StoredSourceType(const ZevProperty& property, int index)
{
    const ZevPropertyHandle& handle = property.GetHandle();
    // Reads the connection record straight from the table. A property without a record of its own
    // gives -1, which no case expects.
    const ZevPropertyConnection* record = handle.GetTable()->GetOwnConnection(handle.GetId());
    return record ? record->point.GetSrcType(index) : -1;
}

TEST_F(LinksTest, ConnectionTypesGetTheirDefaults)
{
    struct Case {
        int given;
        int stored;
    };
    // In these rows 0x2 is added when neither 0x1 nor 0x2 is given, and 0x4 when neither 0x4 nor
    // 0x10 is. So 0 becomes 6, 1 becomes 5, and 0x10 gains only 0x2 and becomes 0x12.
    const Case cases[] = {{0, 6}, {1, 5}, {0x10, 0x12}, {0x3, 0x7}, {0x1c, 0x1e}};
    TestThing* target = Make<TestThing>("target");
    for (const Case& c : cases) {
        ZevObject* source = Make<ZevObject>("source");
        ASSERT_TRUE(target->GetRootProperty().ConnectSrcObject(source, c.given));
        // New links go to the end, so the last index belongs to the source just connected. The
        // target keeps the links of the earlier cases.
        const int index = target->GetRootProperty().GetSrcCount() - 1;
        EXPECT_EQ(StoredSourceType(target->GetRootProperty(), index), c.stored) << c.given;
    }
}

TEST_F(LinksTest, BothOwnersHearEveryStepSourceFirst)
{
    Recorder* source = Make<Recorder>("source");
    Recorder* destination = Make<Recorder>("destination");

    ASSERT_TRUE(destination->GetRootProperty().ConnectSrcObject(source));
    // The first number is the step, 0 to 2 for a connect and 3 to 5 for a disconnect. The second
    // is 0 when the call was made on the destination and 1 when made on the source. Both owners
    // see the same value, whatever their own role.
    const std::vector<Seen> fromDestination = {{0, 0}, {1, 0}, {2, 0}};
    EXPECT_EQ(source->events, fromDestination);
    EXPECT_EQ(destination->events, fromDestination);
    EXPECT_TRUE(destination->GetRootProperty().IsConnectedSrcObject(source));
    EXPECT_TRUE(source->GetRootProperty().IsConnectedDstObject(destination));

    // Cleared so that the comparison below sees the disconnect alone.
    source->events.clear();
    destination->events.clear();
    ASSERT_TRUE(source->GetRootProperty().DisconnectDstObject(destination));
    const std::vector<Seen> fromSource = {{3, 1}, {4, 1}, {5, 1}};
    EXPECT_EQ(source->events, fromSource);
    EXPECT_EQ(destination->events, fromSource);
    EXPECT_EQ(destination->GetRootProperty().GetSrcObjectCount(), 0);
}

// Separate logs cannot show which owner heard an event first, so both loggers append themselves to
// one common list.
TEST_F(LinksTest, EventsReachTheSourceOwnerBeforeTheDestinationOwner)
{
    // Both owners log into one shared list.
    struct Logger : Recorder {
        using Recorder::Recorder;
        bool ConnectNotify(const ZevConnectEvent& event) override
        {
            // Without a list the event is only passed on, which covers events sent before the list
            // is set or after it is taken away.
            if (order)
                order->push_back(this);
            return Recorder::ConnectNotify(event);
        }
        std::vector<ZevObject*>* order = nullptr;
    };
    std::vector<ZevObject*> order;
    Logger* source = ZevNewObject<Logger>(&manager, "source", nullptr);
    Logger* destination = ZevNewObject<Logger>(&manager, "destination", nullptr);
    manager.objects.push_back(source);
    manager.objects.push_back(destination);
    source->order = &order;
    destination->order = &order;

    ASSERT_TRUE(destination->GetRootProperty().ConnectSrcObject(source));
    // Three steps, each heard by the source and then by the destination, make six entries.
    EXPECT_EQ(order, (std::vector<ZevObject*>{source, destination, source, destination, source, destination}));
    // The list dies with this scope; the objects live until the world ends.
    source->order = nullptr;
    destination->order = nullptr;
}

TEST_F(LinksTest, ARefusedRequestChangesNothingAndSendsNothingMore)
{
    struct Case {
        const char* what;
        bool sourceRefuses;
        std::vector<Seen> sourceSees;
        std::vector<Seen> destinationSees;
    };
    // The source is asked first. If it refuses, the destination hears nothing; if the destination
    // refuses, the source has already seen the request but gets no later step.
    const Case cases[] = {
        {"source refuses", true, {{0, 1}}, {}},
        {"destination refuses", false, {{0, 1}}, {{0, 1}}},
    };
    for (const Case& c : cases) {
        Recorder* source = Make<Recorder>("source");
        Recorder* destination = Make<Recorder>("destination");
        (c.sourceRefuses ? source : destination)->refuseRequests = true;
        // Called on the source this time, hence the 1 in the expected events.
        EXPECT_FALSE(source->GetRootProperty().ConnectDstObject(destination)) << c.what;
        EXPECT_EQ(source->events, c.sourceSees) << c.what;
        EXPECT_EQ(destination->events, c.destinationSees) << c.what;
        EXPECT_EQ(source->GetRootProperty().GetDstObjectCount(), 0) << c.what;
        EXPECT_EQ(destination->GetRootProperty().GetSrcObjectCount(), 0) << c.what;
    }
}

TEST_F(LinksTest, NullObjectsAreRefusedWithoutEvents)
{
    Recorder* recorder = Make<Recorder>("recorder");
    ZevProperty& root = recorder->GetRootProperty();
    EXPECT_FALSE(root.ConnectSrcObject(nullptr));
    EXPECT_FALSE(root.ConnectDstObject(nullptr));
    EXPECT_FALSE(root.DisconnectSrcObject(nullptr));
    EXPECT_FALSE(root.DisconnectDstObject(nullptr));
    EXPECT_FALSE(root.IsConnectedSrcObject(nullptr));
    // A property without a table is refused in the same way as a null object.
    EXPECT_FALSE(root.ConnectSrc(ZevProperty()));
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(LinksTest, ObjectAndPropertyReadsSeeOnlyTheirKind)
{
    TestThing* target = Make<TestThing>("target");
    TestThing* other = Make<TestThing>("other");
    ZevObject* plain = Make<ZevObject>("plain");
    ZevProperty& root = target->GetRootProperty();
    ASSERT_TRUE(root.ConnectSrcObject(other));
    ASSERT_TRUE(root.ConnectSrcProperty(other->size));
    ASSERT_TRUE(root.ConnectSrcObject(plain));

    // The raw order is other, the size property, plain. Object and property indexes count only
    // their own kind, so plain is raw link 2 but object 1.
    EXPECT_EQ(root.GetSrcCount(), 3);
    EXPECT_EQ(root.GetSrcObjectCount(), 2);
    EXPECT_EQ(root.GetSrcObject(0), other);
    EXPECT_EQ(root.GetSrcObject(1), plain);
    EXPECT_EQ(root.GetSrcObject(2), nullptr);
    EXPECT_EQ(root.GetSrcObject(-1), nullptr);
    EXPECT_EQ(root.GetSrcPropertyCount(), 1);
    EXPECT_EQ(root.GetSrcProperty(0), other->size);
    EXPECT_FALSE(root.GetSrcProperty(1).IsValid());
    EXPECT_EQ(root.FindSrcProperty("Size"), other->size);

    EXPECT_EQ(root.GetSrcObjectCount(ZevCriteria::ObjectType(TestThing::ClassId)), 1);
    EXPECT_EQ(root.GetSrcObject(ZevCriteria::ObjectType(TestThing::ClassId), 0), other);
    // The strict form leaves out derived classes, so other does not count although it is a
    // ZevObject too.
    EXPECT_EQ(root.GetSrcObjectCount(ZevCriteria::ObjectTypeStrict(ZevObject::ClassId)), 1);

    // The other ends see the links from their side.
    EXPECT_EQ(other->size.GetDstObjectCount(), 1);
    // Seen from the size property, the other end is the target's root property, so the link counts
    // as one to an object.
    EXPECT_EQ(other->size.GetDstObject(0), target);
    EXPECT_EQ(plain->GetRootProperty().GetDstObject(0), target);
}

TEST_F(LinksTest, FindSkipsEntriesBeforeTheStartIndex)
{
    TestThing* target = Make<TestThing>("target");
    const char* names[] = {"Cube", "Sphere", "Cone", "Cube"};
    std::vector<ZevObject*> sources;
    for (const char* name : names) {
        sources.push_back(Make<ZevObject>(name));
        target->GetRootProperty().ConnectSrcObject(sources.back());
    }
    const ZevProperty& root = target->GetRootProperty();
    EXPECT_EQ(root.FindSrcObject("Cube", 0), sources[0]);
    // The start index is a position, not a number of matches: from 2 the search passes Cone and
    // finds the second Cube at 3.
    EXPECT_EQ(root.FindSrcObject("Cube", 2), sources[3]);
    EXPECT_EQ(root.FindSrcObject("cube", 0), nullptr);
    // Cone sits at 2, before the start.
    EXPECT_EQ(root.FindSrcObject("Cone", 3), nullptr);
    EXPECT_EQ(root.FindSrcObject(nullptr, 0), nullptr);
    // The name matches, but the sources are plain objects, so the type rules them out.
    EXPECT_EQ(root.FindSrcObject(ZevCriteria::ObjectType(TestThing::ClassId), "Cube", 0), nullptr);
    EXPECT_EQ(sources[1]->GetRootProperty().FindDstObject("target"), target);
}

TEST_F(LinksTest, DisconnectAllKeepsRefusedLinksAndGoesOn)
{
    TestThing* target = Make<TestThing>("target");
    Recorder* first = Make<Recorder>("first");
    Recorder* stubborn = Make<Recorder>("stubborn");
    Recorder* last = Make<Recorder>("last");
    // The casts give the list one element type, as the three pointers are of different classes.
    for (ZevObject* source : {static_cast<ZevObject*>(first), static_cast<ZevObject*>(stubborn),
                              static_cast<ZevObject*>(last)})
        ASSERT_TRUE(target->GetRootProperty().ConnectSrcObject(source));
    stubborn->refuseRequests = true;

    // One refusal makes the whole answer false, although the other links are gone.
    EXPECT_FALSE(target->GetRootProperty().DisconnectAllSrcObject());
    EXPECT_EQ(target->GetRootProperty().GetSrcObjectCount(), 1);
    EXPECT_EQ(target->GetRootProperty().GetSrcObject(0), stubborn);
    // Walked from the last link to the first.
    EXPECT_EQ(last->events.back(), (Seen{5, 0}));
    // The walk reaches this link only after the refused one, so its final event proves that the
    // refusal did not end the walk.
    EXPECT_EQ(first->events.back(), (Seen{5, 0}));

    stubborn->refuseRequests = false;
    EXPECT_TRUE(target->GetRootProperty().DisconnectAllSrcObject());
    EXPECT_EQ(target->GetRootProperty().GetSrcCount(), 0);
}

TEST_F(LinksTest, DisconnectAllWithCriteriaTouchesOnlyMatches)
{
    TestThing* target = Make<TestThing>("target");
    TestThing* thing = Make<TestThing>("thing");
    ZevObject* plain = Make<ZevObject>("plain");
    ZevProperty& root = target->GetRootProperty();
    root.ConnectSrcObject(thing);
    root.ConnectSrcObject(plain);
    root.ConnectSrcProperty(thing->label);

    // The link to thing's label stays, although its owner has the matching class: this call judges
    // object links only.
    EXPECT_TRUE(root.DisconnectAllSrcObject(ZevCriteria::ObjectType(TestThing::ClassId)));
    EXPECT_EQ(root.GetSrcObjectCount(), 1);
    EXPECT_EQ(root.GetSrcObject(0), plain);
    EXPECT_EQ(root.GetSrcPropertyCount(), 1);

    EXPECT_TRUE(root.DisconnectAllSrcProperty());
    EXPECT_EQ(root.GetSrcCount(), 0);
}

TEST_F(LinksTest, PropertyLinksAndDestroyUndoThem)
{
    TestThing* a = Make<TestThing>("a");
    TestThing* b = Make<TestThing>("b");
    ASSERT_TRUE(a->size.ConnectDstProperty(b->size));
    EXPECT_TRUE(b->size.IsConnectedSrcProperty(a->size));
    EXPECT_TRUE(a->size.IsConnectedDstProperty(b->size));
    // A link between two ordinary properties does not count as an object link.
    EXPECT_EQ(b->size.GetSrcObjectCount(), 0);
    EXPECT_EQ(a->size.GetDstProperty(0), b->size);

    ZevProperty extra = ZevProperty::Create(a, TestTypes::number, "Extra");
    ASSERT_TRUE(extra.ConnectDstProperty(b->label));
    // Destroyed while still linked. The other end must drop its link too, or label would keep a
    // source that no longer exists.
    ASSERT_TRUE(extra.Destroy());
    EXPECT_EQ(b->label.GetSrcCount(), 0);
    EXPECT_FALSE(a->FindProperty("Extra").IsValid());
}

} // namespace

namespace {

// Number of filtered views kept in the property's own connection record, or 0 if it has no record.
int ViewCount(const ZevProperty& property)
{
    const ZevPropertyHandle& handle = property.GetHandle();
    const ZevPropertyConnection* record = handle.GetTable()->GetOwnConnection(handle.GetId());
    return record ? record->point.GetSubConnectCount() : 0;
}

// Filtered reads of a short side walk it, of a long one read a filtered
// view: both give the same links in the same order, and a short side keeps
// no view.
TEST_F(LinksTest, FilteredReadsAgreeOnShortAndLongSides)
{
    const ZevCriteria things = ZevCriteria::ObjectType(TestThing::ClassId);
    // Every fourth object brings a property link as well, so the side has count + count / 4 links:
    // 3 gives 3 and stays short, 4 gives 5 and is already long, 20 gives 25.
    for (int count : {0, 1, 3, 4, 5, 9, 20}) {
        SCOPED_TRACE(count);
        const std::string tag = std::to_string(count);
        TestThing* holder = Make<TestThing>(("holder" + tag).c_str());
        std::vector<ZevObject*> objects;
        std::vector<ZevObject*> thingsMade;
        for (int i = 0; i < count; ++i) {
            // Names are unique within a holder, so a search by name from 0 can find only the one
            // intended object.
            const std::string name = tag + "_" + std::to_string(i);
            ZevObject* source = nullptr;
            // Objects 1, 4, 7 and so on are plain and the others match the filter, so matches and
            // misses are mixed along the side.
            if (i % 3 == 1) {
                source = Make<ZevObject>(("plain" + name).c_str());
            } else {
                source = Make<TestThing>(("thing" + name).c_str());
                thingsMade.push_back(source);
            }
            objects.push_back(source);
            ASSERT_TRUE(holder->GetRootProperty().ConnectSrcObject(source));
            // A property link between the objects, which object reads skip.
            if (i % 4 == 3) {
                // The list is not empty here: object 0 is a TestThing and the first property link
                // comes at 3. For a count of 20 the links go to things 3, 6, 11, 15 and 18, all
                // different, which gives the count / 4 expected below.
                auto* last = static_cast<TestThing*>(thingsMade.back());
                ASSERT_TRUE(holder->GetRootProperty().ConnectSrcProperty(last->size));
            }
        }
        ZevProperty& root = holder->GetRootProperty();
        EXPECT_EQ(root.GetSrcObjectCount(), static_cast<int>(objects.size()));
        ASSERT_EQ(root.GetSrcObjectCount(things), static_cast<int>(thingsMade.size()));
        for (size_t i = 0; i < thingsMade.size(); ++i) {
            EXPECT_EQ(root.GetSrcObject(things, static_cast<int>(i)), thingsMade[i]) << i;
            EXPECT_EQ(root.FindSrcObject(things, thingsMade[i]->GetName(), 0), thingsMade[i]) << i;
        }
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(root.GetSrcObject(static_cast<int>(i)), objects[i]) << i;
        EXPECT_EQ(root.GetSrcObject(things, static_cast<int>(thingsMade.size())), nullptr);
        EXPECT_EQ(root.GetSrcPropertyCount(), count / 4);
        for (ZevObject* source : objects) {
            // The property link hangs on the thing's size and not on its root, so each root sees
            // the holder just once.
            EXPECT_EQ(source->GetRootProperty().GetDstObjectCount(), 1);
            EXPECT_EQ(source->GetRootProperty().GetDstObject(0), holder);
        }
        // Counts property links too, because the length of the whole side decides between walking
        // and a view. The filtered reads above have already run, so a long side has its view by
        // now.
        const int sides = root.GetSrcCount();
        if (sides <= 4) {
            EXPECT_EQ(ViewCount(root), 0) << sides;
        } else {
            EXPECT_GT(ViewCount(root), 0) << sides;
        }

        // Removing every match, last to first, leaves the others in order.
        EXPECT_TRUE(root.DisconnectAllSrcObject(things));
        EXPECT_EQ(root.GetSrcObjectCount(things), 0);
        // What should remain, gathered from the creation order and not from the links themselves.
        std::vector<ZevObject*> left;
        for (ZevObject* object : objects) {
            if (!object->IsRuntime(TestThing::ClassId))
                left.push_back(object);
        }
        ASSERT_EQ(root.GetSrcObjectCount(), static_cast<int>(left.size()));
        for (size_t i = 0; i < left.size(); ++i)
            EXPECT_EQ(root.GetSrcObject(static_cast<int>(i)), left[i]) << i;
    }
}

// 300 random steps of links made and undone on both sides of root, growing
// more than shrinking up to about ten links, then the other way;
// check(sources, step) after each step, for both sides.
template <typename Check>
void RandomLinkHistory(ZevProperty& root, const std::vector<ZevProperty>& others, unsigned seed, const Check& check)
{
    // The generator's sequence is fixed by the standard for a given seed, and plain remainders are
    // used instead of library distributions, so a failing step can be repeated.
    std::mt19937 random(seed);
    for (int step = 0; step < 300; ++step) {
        const bool sources = random() % 2 == 0;
        const int links = sources ? root.GetSrcCount() : root.GetDstCount();
        // The draw is 0 to 11. Up to 2 links the side always grows, at 8 it grows for 6 to 11,
        // which is half the time, and from 14 on it always shrinks.
        const bool grow = static_cast<int>(random() % 12) >= links - 2;
        if (grow || links == 0) {
            // The pick may already be linked. The result is not looked at, since the checks start
            // from the links that are really there.
            const ZevProperty& other = others[random() % others.size()];
            if (sources)
                root.ConnectSrcProperty(other);
            else
                root.ConnectDstProperty(other);
        } else {
            const int at = static_cast<int>(random() % static_cast<unsigned>(links));
            if (sources)
                root.DisconnectSrcProperty(root.GetSrc(at));
            else
                root.DisconnectDstProperty(root.GetDst(at));
        }
        // Both sides are checked although the step worked on one, so damage to the other side
        // shows at once.
        check(true, step);
        check(false, step);
        // An ASSERT in the check returns only from the check itself, so the history has to be
        // stopped here, at the first bad step.
        if (::testing::Test::HasFailure())
            return;
    }
}

// The object questions of a side, against what its links say one by one:
// the raw links and each query's own judgement of the property at the
// other end. A random history of links made and undone, on both sides of
// one root, so sides grow past the short walk, gain views and shrink back.
TEST_F(LinksTest, ObjectQuestionsAgreeWithTheLinksThroughARandomHistory)
{
    TestThing* hub = Make<TestThing>("hub");
    std::vector<ZevObject*> objects;
    // Names repeat, so a search has several matches and its start index matters.
    const char* names[] = {"a", "b", "c", "a", "b"};
    for (int i = 0; i < 5; ++i) {
        objects.push_back(Make<ZevObject>(names[i]));
        objects.push_back(Make<TestThing>(names[i]));
        objects.push_back(Make<Recorder>(names[i]));
        objects.push_back(Make<TestDocument>(names[i]));
    }
    std::vector<ZevProperty> others;
    for (ZevObject* object : objects)
        others.push_back(object->GetRootProperty());
    for (ZevObject* object : objects) {
        // The test of the class makes the cast below valid. The size properties add links whose
        // other end is not an object.
        if (object->IsRuntime(TestThing::ClassId))
            others.push_back(static_cast<TestThing*>(object)->size);
    }

    const ZevCriteria things = ZevCriteria::ObjectType(TestThing::ClassId);
    const ZevCriteria anyObject = ZevCriteria::ObjectType(ZevObject::ClassId);
    // The first entry has no query and stands for the unfiltered calls. Those with IsProperty or a
    // negation are not limited to objects by themselves, so they show whether the object reads add
    // that condition.
    const ZevCriteria criteria[] = {
        ZevCriteria(),
        things,
        anyObject,
        ZevCriteria::ObjectTypeStrict(ZevObject::ClassId),
        ZevCriteria::ObjectType(TestDocument::ClassId),
        ZevCriteria::IsProperty(),
        things || ZevCriteria::IsProperty(),
        !things,
        ZevCriteria::ObjectType(Recorder::ClassId) && ZevCriteria::ObjectTypeStrict(Recorder::ClassId),
    };
    // What an object question with the criteria accepts of a link.
    const auto accepts = [&anyObject](const ZevCriteria& c, const ZevProperty& property) {
        // The object condition applies whatever the criteria says, and criteria without a query
        // add nothing to it.
        return anyObject.GetQuery()->IsValid(property) && (!c.GetQuery() || c.GetQuery()->IsValid(property));
    };
    ZevProperty& root = hub->GetRootProperty();
    const auto check = [&](bool sources, int step) {
        const int links = sources ? root.GetSrcCount() : root.GetDstCount();
        for (size_t c = 0; c < std::size(criteria); ++c) {
            SCOPED_TRACE("step " + std::to_string(step) + (sources ? " sources" : " destinations") + " criteria " +
                         std::to_string(c) + " links " + std::to_string(links));
            std::vector<ZevObject*> expected;
            for (int i = 0; i < links; ++i) {
                // The expected list comes from the raw links one at a time, so it owes nothing to
                // the filtered reads or views under test.
                const ZevProperty other = sources ? root.GetSrc(i) : root.GetDst(i);
                if (accepts(criteria[c], other))
                    expected.push_back(other.GetZevObject());
            }
            const int count = static_cast<int>(expected.size());
            const bool plain = !criteria[c].GetQuery();
            // Stops this check on a wrong count, because the loops below take their bounds from
            // it.
            ASSERT_EQ(sources ? (plain ? root.GetSrcObjectCount() : root.GetSrcObjectCount(criteria[c]))
                              : (plain ? root.GetDstObjectCount() : root.GetDstObjectCount(criteria[c])),
                      count);
            // Includes one index before the start and one past the end, where null is expected.
            for (int i = -1; i <= count; ++i) {
                ZevObject* want = i >= 0 && i < count ? expected[static_cast<size_t>(i)] : nullptr;
                ZevObject* got = sources ? (plain ? root.GetSrcObject(i) : root.GetSrcObject(criteria[c], i))
                                         : (plain ? root.GetDstObject(i) : root.GetDstObject(criteria[c], i));
                EXPECT_EQ(got, want) << i;
            }
            for (const char* name : {"a", "b", "c", "none"}) {
                // A negative start counts as 0, and a start past the end finds nothing. Positions
                // refer to the accepted objects and not to the raw links: with accepted names a,
                // b, a, a search for a from 1 gives the object at 2.
                for (int start : {-1, 0, 1, 2, 5}) {
                    ZevObject* want = nullptr;
                    for (int i = start < 0 ? 0 : start; i < count && !want; ++i) {
                        if (std::string(expected[static_cast<size_t>(i)]->GetName()) == name)
                            want = expected[static_cast<size_t>(i)];
                    }
                    ZevObject* got = sources ? (plain ? root.FindSrcObject(name, start)
                                                      : root.FindSrcObject(criteria[c], name, start))
                                             : (plain ? root.FindDstObject(name, start)
                                                      : root.FindDstObject(criteria[c], name, start));
                    EXPECT_EQ(got, want) << name << " from " << start;
                }
            }
        }
    };

    RandomLinkHistory(root, others, 1710, check);
}

// The class questions readers ask per object, against the object questions
// with the class's criteria, through a random history of links made and
// undone on both sides of one root: short sides walked, long ones viewed.
TEST_F(LinksTest, ClassQuestionsAnswerAsTheirCriteriaThroughARandomHistory)
{
    TestThing* hub = Make<TestThing>("hub");
    std::vector<ZevProperty> others;
    // Four rounds of five properties give 20 possible ends. A thing offers both its root and its
    // size, so object and property links to the same owner can occur together.
    for (int i = 0; i < 4; ++i) {
        others.push_back(Make<ZevObject>("plain")->GetRootProperty());
        TestThing* thing = Make<TestThing>("thing");
        others.push_back(thing->GetRootProperty());
        others.push_back(thing->size);
        others.push_back(Make<Recorder>("recorder")->GetRootProperty());
        others.push_back(Make<TestDocument>("document")->GetRootProperty());
    }
    // The last entry is a default-built class id, on which both ways of asking must agree as well.
    const ZevClassId classes[] = {ZevObject::ClassId, TestThing::ClassId, Recorder::ClassId, TestDocument::ClassId,
                                  ZevClassId()};
    ZevProperty& root = hub->GetRootProperty();
    const auto check = [&](bool sources, int step) {
        for (size_t c = 0; c < std::size(classes); ++c) {
            SCOPED_TRACE("step " + std::to_string(step) + (sources ? " sources" : " destinations") + " class " +
                         std::to_string(c) + " links " + std::to_string(sources ? root.GetSrcCount() : root.GetDstCount()));
            // The criteria reads serve as the reference here; the test before this one holds them
            // against the raw links.
            const ZevCriteria criteria = ZevCriteria::ObjectType(classes[c]);
            const int count = sources ? root.GetSrcObjectCount(criteria) : root.GetDstObjectCount(criteria);
            ASSERT_EQ(sources ? ZevCountSrcObjectsOfClass(root, classes[c]) : ZevCountDstObjectsOfClass(root, classes[c]),
                      count);
            // Goes two indexes beyond the valid range at either end, where both ways must still
            // give the same answer.
            for (int i = -2; i <= count + 1; ++i) {
                ZevObject* want = sources ? root.GetSrcObject(criteria, i) : root.GetDstObject(criteria, i);
                ZevObject* got = sources ? ZevSrcObjectOfClass(root, classes[c], i) : ZevDstObjectOfClass(root, classes[c], i);
                EXPECT_EQ(got, want) << i;
            }
        }
    };

    RandomLinkHistory(root, others, 171, check);
}

}  // namespace
