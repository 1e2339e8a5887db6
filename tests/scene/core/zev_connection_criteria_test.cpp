/*
 * Tests criteria, handles that share reference-counted queries, on objects and their properties.
 * Factories and the operators &&, || and ! look queries up in a registry, so equal expressions
 * give the same query. A query judges a property directly; its filter gives the same verdict for a
 * connection point, and a property's filtered views are found by comparing filters. Criteria keep
 * their queries alive without the registry, which can be destroyed and is built again by a later
 * factory call.
 */
#include "scene/core/zev_connection_criteria.h"

#include "scene/core/zev_connection_query.h"
#include "scene/core/zev_property_table.h"

#include "object_test_world.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using CriteriaTest = ObjectTestWorld;

TEST_F(CriteriaTest, EqualCriteriaShareOneInternedQuery)
{
    const ZevCriteria thing = ZevCriteria::ObjectType(TestThing::ClassId);
    const ZevCriteria again = ZevCriteria::ObjectType(TestThing::ClassId);
    const ZevCriteria strict = ZevCriteria::ObjectTypeStrict(TestThing::ClassId);
    const ZevCriteria object = ZevCriteria::ObjectType(ZevObject::ClassId);
    ASSERT_NE(thing.GetQuery(), nullptr);
    EXPECT_EQ(thing.GetQuery(), again.GetQuery());
    EXPECT_NE(thing.GetQuery(), strict.GetQuery());
    EXPECT_NE(thing.GetQuery(), object.GetQuery());
    EXPECT_EQ(ZevCriteria::IsProperty().GetQuery(), ZevCriteria::IsProperty().GetQuery());

    // One reference held by the registry, one by each live criteria.
    EXPECT_EQ(thing.GetQuery()->GetRefCount(), 3);

    // Since thing and again hold the same query, they are interchangeable as operands. Their order
    // counts, though: the reversed pair is another query even though it accepts the same
    // properties.
    const ZevCriteria both = thing && object;
    EXPECT_EQ(both.GetQuery(), (again && object).GetQuery());
    EXPECT_NE(both.GetQuery(), (object && thing).GetQuery());
    EXPECT_NE(both.GetQuery(), (thing || object).GetQuery());

    // A double negation is not reduced to its operand; it is a query of its own, shared with the
    // other double negation.
    const ZevCriteria twice = !(!thing);
    EXPECT_NE(twice.GetQuery(), thing.GetQuery());
    EXPECT_EQ(twice.GetQuery(), (!(!again)).GetQuery());
}

TEST_F(CriteriaTest, QueriesJudgeRootsAndPlainProperties)
{
    ZevObject* plain = Make<ZevObject>("plain");
    TestThing* thing = Make<TestThing>("thing");
    const ZevProperty properties[] = {plain->GetRootProperty(), thing->GetRootProperty(), thing->size,
                                      ZevProperty()};
    enum { kPlainRoot, kThingRoot, kChild, kInvalid };

    const ZevCriteria anyObject = ZevCriteria::ObjectType(ZevObject::ClassId);
    const ZevCriteria exactObject = ZevCriteria::ObjectTypeStrict(ZevObject::ClassId);
    const ZevCriteria things = ZevCriteria::ObjectType(TestThing::ClassId);
    const ZevCriteria property = ZevCriteria::IsProperty();
    struct Case {
        const char* what;
        ZevCriteria criteria;
        bool expected[4];
    };
    // Object roots pass the class queries, while the property query takes what is not an object's
    // root, the invalid property included. So things && property accepts nothing here, and things
    // || property turns down just the plain object's root.
    const Case cases[] = {
        {"object type", anyObject, {true, true, false, false}},
        {"strict object type", exactObject, {true, false, false, false}},
        {"derived type", things, {false, true, false, false}},
        {"is property", property, {false, false, true, true}},
        {"not property", !property, {true, true, false, false}},
        {"things and property", things && property, {false, false, false, false}},
        {"property and things", property && things, {false, false, false, false}},
        {"things or property", things || property, {false, true, true, true}},
        {"not not things", !(!things), {false, true, false, false}},
    };
    for (const Case& c : cases) {
        for (int i = kPlainRoot; i <= kInvalid; ++i)
            EXPECT_EQ(c.criteria.GetQuery()->IsValid(properties[i]), c.expected[i]) << c.what << " on " << i;
    }
}

// An object of no class at all: no query by class may accept it.
class Unclassed : public ZevObject {
public:
    Unclassed(ZevManagerInterface* manager, const char* name) : ZevObject(manager, name) {}
    // A null id answers false to Is, even against another null id, so the null class among the
    // queries below meets that corner too.
    ZevClassId GetClassId() const override { return ZevClassId(); }
};

// A filter judges a link as its query judges the property at the other
// end, whatever the criteria are made of: random criteria over every kind
// of property the links can reach.
TEST_F(CriteriaTest, FiltersAnswerAsTheirQueriesDo)
{
    ZevObject* plain = Make<ZevObject>("plain");
    TestThing* thing = Make<TestThing>("thing");
    Recorder* recorder = Make<Recorder>("recorder");
    TestDocument* document = Make<TestDocument>("document");
    auto* unclassed = ZevNewObject<Unclassed>(&manager, "unclassed", nullptr);
    manager.objects.push_back(unclassed);
    // A derived object whose runtime class was set to its parent's.
    TestThing* demoted = Make<TestThing>("demoted");
    // The C++ type is still TestThing, so a filter going by type and a query going by class id
    // would disagree here.
    demoted->SetRuntimeClassId(ZevObject::ClassId);
    const ZevProperty properties[] = {plain->GetRootProperty(),    thing->GetRootProperty(),
                                      recorder->GetRootProperty(), document->GetRootProperty(),
                                      unclassed->GetRootProperty(), demoted->GetRootProperty(),
                                      thing->size,                  thing->label};
    std::vector<ZevConnectionPoint*> points;
    for (const ZevProperty& property : properties) {
        const ZevPropertyHandle& handle = property.GetHandle();
        // The own connection may not exist yet, hence the creating call. Points and properties
        // share their index from here on.
        points.push_back(&handle.GetTable()->GetOrCreateOwnConnection(handle.GetId())->point);
    }
    // A point that belongs to no property. Filters must refuse it and null alike, even those of
    // negated criteria, though the query for plain properties accepts an invalid property.
    ZevConnectionPoint bare;

    const ZevClassId classes[] = {ZevObject::ClassId, TestThing::ClassId, Recorder::ClassId, TestDocument::ClassId,
                                  ZevClassId()};
    std::vector<ZevCriteria> leaves;
    for (const ZevClassId& classId : classes) {
        leaves.push_back(ZevCriteria::ObjectType(classId));
        leaves.push_back(ZevCriteria::ObjectTypeStrict(classId));
    }
    leaves.push_back(ZevCriteria::IsProperty());
    // Empty criteria may have no query, alone or as an operand, which is why the check below tests
    // for null.
    leaves.push_back(ZevCriteria());

    // Operands come from the leaves half of the time, so that the short
    // combinations (and of two classes) are many.
    std::mt19937 random(171);
    std::vector<ZevCriteria> made = leaves;
    // Returns a copy, which matters because the push_back calls below may move the elements of the
    // vector it was picked from.
    const auto pick = [&]() {
        const std::vector<ZevCriteria>& from = random() % 2 ? leaves : made;
        return from[random() % from.size()];
    };
    for (int round = 0; round < 400; ++round) {
        const ZevCriteria a = pick();
        const ZevCriteria b = pick();
        // Two of the four values make a conjunction, so about half of the rounds do. With 12
        // leaves and 400 rounds, 412 criteria are checked.
        switch (random() % 4) {
        case 0:
        case 1:
            made.push_back(a && b);
            break;
        case 2:
            made.push_back(a || b);
            break;
        default:
            made.push_back(!a);
            break;
        }
    }
    for (size_t c = 0; c < made.size(); ++c) {
        ZevQuery* query = made[c].GetQuery();
        if (!query)
            continue;
        ZevConnectionPointFilter* filter = query->GetFilter();
        for (size_t p = 0; p < points.size(); ++p) {
            EXPECT_EQ(filter->IsValid(points[p]), query->IsValid(properties[p])) << "criteria " << c << " on " << p;
            EXPECT_EQ(filter->IsValidConnection(points[p], 6), query->IsValid(properties[p]))
                << "criteria " << c << " on " << p;
        }
        EXPECT_FALSE(filter->IsValid(&bare)) << c;
        EXPECT_FALSE(filter->IsValid(nullptr)) << c;
    }
}

TEST_F(CriteriaTest, FiltersOfEqualQueriesAreEqual)
{
    const ZevCriteria thing = ZevCriteria::ObjectType(TestThing::ClassId);
    const ZevCriteria strict = ZevCriteria::ObjectTypeStrict(TestThing::ClassId);
    ZevConnectionPointFilter* filter = thing.GetQuery()->GetFilter();
    // The argument's query is the interned one that thing already holds. The comparisons after it
    // differ in strictness, in class and in the kind of filter.
    EXPECT_TRUE(filter->IsEqual(ZevCriteria::ObjectType(TestThing::ClassId).GetQuery()->GetFilter()));
    EXPECT_FALSE(filter->IsEqual(strict.GetQuery()->GetFilter()));
    EXPECT_FALSE(filter->IsEqual(ZevCriteria::ObjectType(ZevObject::ClassId).GetQuery()->GetFilter()));
    ZevConnectionPointFilter plain;
    EXPECT_FALSE(filter->IsEqual(&plain));
}

// A property's filtered view is found again by any equal criteria: one
// built apart from the registry, or one of a registry made after the view.
TEST_F(CriteriaTest, EqualCriteriaFromAnywhereFindTheSameView)
{
    TestThing* thing = Make<TestThing>("thing");
    ZevObject* holder = Make<ZevObject>("holder");
    ASSERT_TRUE(holder->GetRootProperty().ConnectSrcObject(thing));
    ZevCriteria things = ZevCriteria::ObjectType(TestThing::ClassId);
    const ZevPropertyHandle& root = holder->GetRootProperty().GetHandle();
    // ConnectSrcObject has created the own connection, so the lookup that does not create one is
    // enough.
    ZevConnectionPoint& point = root.GetTable()->GetOwnConnection(root.GetId())->point;
    const ZevCriteria combined = ZevCriteria::ObjectType(ZevObject::ClassId) && things;
    ZevConnectionPoint* view = point.GetSubConnect(combined.GetQuery()->GetFilter());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(holder->GetRootProperty().GetSrcObjectCount(things), 1);
    // Taken after both lookups, so the views they needed are included; the equal criteria below
    // must add none.
    const int views = point.GetSubConnectCount();

    // New goes round the registry, so this query has another address than the one in things. A
    // match by pointer would fail; the view has to be found by comparing what the filters test.
    const ZevCriteria apart(ZevQuery::New<ZevQueryObjectType>(TestThing::ClassId));
    const ZevCriteria combinedApart = ZevCriteria::ObjectType(ZevObject::ClassId) && apart;
    EXPECT_EQ(point.FindSubConnect(combinedApart.GetQuery()->GetFilter()), view);
    EXPECT_EQ(holder->GetRootProperty().GetSrcObject(apart, 0), thing);

    ZevQueryRegistry::Destroy();
    // The new registry holds new queries for the same expression, while combined still keeps the
    // old ones alive.
    const ZevCriteria later =
        ZevCriteria::ObjectType(ZevObject::ClassId) && ZevCriteria::ObjectType(TestThing::ClassId);
    EXPECT_EQ(point.FindSubConnect(later.GetQuery()->GetFilter()), view);
    EXPECT_EQ(holder->GetRootProperty().GetSrcObjectCount(ZevCriteria::ObjectType(TestThing::ClassId)), 1);
    EXPECT_EQ(point.GetSubConnectCount(), views);
    things = ZevCriteria();
}

TEST_F(CriteriaTest, CombinatorOutlivesTheRegistryAndFreesItsOperands)
{
    TestThing* thing = Make<TestThing>("thing");
    ZevCriteria combined;
    {
        // This handle ends with the scope, leaving the registry and the combinator to hold the
        // operand.
        const ZevCriteria things = ZevCriteria::ObjectType(TestThing::ClassId);
        combined = things || ZevCriteria::IsProperty();
    }
    ZevQueryRegistry::Destroy();
    EXPECT_FALSE(ZevQueryRegistry::Exists());
    // The registry has let go of its reference; the one left is held by combined.
    EXPECT_EQ(combined.GetQuery()->GetRefCount(), 1);
    // The operands are still alive through the combinator.
    EXPECT_TRUE(combined.GetQuery()->IsValid(thing->GetRootProperty()));
    EXPECT_TRUE(combined.GetQuery()->IsValid(thing->size));

    // A later factory call builds a new registry with new queries.
    const ZevCriteria rebuilt = ZevCriteria::ObjectType(TestThing::ClassId) || ZevCriteria::IsProperty();
    EXPECT_TRUE(ZevQueryRegistry::Exists());
    // The old query is still alive, so its address cannot have been reused and the inequality does
    // mean a new object.
    EXPECT_NE(rebuilt.GetQuery(), combined.GetQuery());
    // Releasing the last criteria frees the combinator and its operands;
    // the world's leak check sees any query left behind.
    combined = ZevCriteria();
}

TEST_F(CriteriaTest, SelfAssignmentKeepsTheReference)
{
    ZevCriteria criteria = ZevCriteria::ObjectType(TestThing::ClassId);
    ZevQuery* query = criteria.GetQuery();
    const int before = query->GetRefCount();
    // Source and target are one object, so the reference given up and the one taken are the same;
    // the count must end where it began.
    criteria = criteria;
    EXPECT_EQ(criteria.GetQuery(), query);
    EXPECT_EQ(query->GetRefCount(), before);
}

} // namespace
