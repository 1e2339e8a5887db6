/*
 * Exercises scene objects through their public calls: creation, flags, cloning, copying, names,
 * user data, content loading, documents, implementations and destruction. Objects come mostly from
 * Make or from the fixture's manager, whose list of live objects shows what was created or
 * destroyed. Links between root properties carry much of the behaviour: a contained object is a
 * source of its container, and an object's document is found among its destinations. Tests that
 * add classes of their own destroy the objects first and the class last, since objects still refer
 * to it.
 */
#include "scene/core/zev_object.h"

#include "scene/core/zev_object_filter.h"
#include "scene/core/zev_property_table.h"

#include "object_test_world.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ObjectTest = ObjectTestWorld;

// Copies the characters into a std::string, so that EXPECT_EQ compares contents and the result
// outlives a temporary ZevString.
std::string Text(const ZevString& text) { return std::string(text.Buffer()); }

// Keeps content in memory so that unload and load can be observed.
class CountingPeripheral : public ZevPeripheral {
public:
    bool Reset() override { return true; }
    // The comma operator counts the call before giving the answer, so failed attempts are counted
    // as well as successful ones.
    bool UnloadContentOf(ZevOffloadable*) override { return ++unloads, succeed; }
    bool LoadContentOf(ZevOffloadable*) override { return ++loads, succeed; }
    // The two queries share the switch with the calls that do the work, so setting succeed to
    // false makes the peripheral refuse consistently.
    bool CanUnloadContentOf(ZevOffloadable*) override { return succeed; }
    bool CanLoadContentOf(ZevOffloadable*) override { return succeed; }
    int unloads = 0;
    int loads = 0;
    bool succeed = true;
};

// Counts the ClearContent calls, which lets a test see that unloading reaches the object as well
// as the peripheral.
class ContentThing : public TestThing {
public:
    using TestThing::TestThing;
    void ClearContent() override { ++clears; }
    int clears = 0;
};

// The ids must be consecutive, across classes too, so nothing else may create an object between
// these three calls.
TEST_F(ObjectTest, UniqueIdsFollowCreationOrder)
{
    ZevObject* first = Make<ZevObject>("first");
    ZevObject* second = Make<TestThing>("second");
    ZevObject* third = Make<ZevObject>("third");
    EXPECT_EQ(second->GetUniqueID(), first->GetUniqueID() + 1);
    EXPECT_EQ(third->GetUniqueID(), second->GetUniqueID() + 1);
}

TEST_F(ObjectTest, NotificationsStartOnlyOnceConstructed)
{
    TestThing* thing = Make<TestThing>("thing");
    // The two values differ only in bit 0x1: it is missing while the constructor runs and present
    // once Make returns.
    EXPECT_EQ(TestThing::sFlagsDuringConstruction, 0x24u);
    EXPECT_EQ(thing->GetAllObjectFlags(), 0x25u);
    EXPECT_TRUE(thing->IsContentLoaded());

    // Setting adds bits without touching the others: 0x25 with 0x2 and 0x8 gives 0x2F, and
    // clearing 0x8 leaves the 0x27 expected below.
    thing->SetObjectFlags(0x2 | 0x8, true);
    EXPECT_TRUE(thing->GetObjectFlags(0x8));
    EXPECT_TRUE(thing->GetFlag0x8());
    thing->SetFlag0x8(false);
    EXPECT_EQ(thing->GetAllObjectFlags(), 0x27u);
    // A bit that was never set reads as false.
    EXPECT_FALSE(thing->GetObjectFlags(0x10000));
}

TEST_F(ObjectTest, ObjectsWithoutClassOrManagerStillWork)
{
    // A class that was never registered keeps its properties in the object.
    struct Unregistered : ZevObject {
        using ZevObject::ZevObject;
        ZevClassId GetClassId() const override { return ZevClassId(); }
    };
    // With null for every argument the object has neither manager nor name. Both names must still
    // read as empty text, because EXPECT_STREQ treats a null pointer and "" as different.
    ZevObject* loose = ZevNewObject<Unregistered>(nullptr, nullptr, nullptr);
    EXPECT_STREQ(loose->GetName(), "");
    EXPECT_STREQ(loose->GetInitialName(), "");
    ZevProperty value = ZevProperty::Create(loose, TestTypes::number, "Value");
    EXPECT_TRUE(value.Set(2.0));
    EXPECT_EQ(loose->GetZevManager(), nullptr);
    // Without a manager there is nothing to translate with: the fallback comes back, or the id
    // itself when no fallback is given.
    EXPECT_STREQ(loose->Localize("id", "fallback"), "fallback");
    EXPECT_STREQ(loose->Localize("id"), "id");
    loose->EmitMessage(ZevMessage::Create("ZevLogMsg:Info")); // released at once
    // A child takes its manager from the container, so a container without one cannot create any.
    EXPECT_EQ(ZevObject::Create(loose, "child"), nullptr);
    // No manager knows this object, so the test has to destroy it itself.
    loose->Destroy();
}

TEST_F(ObjectTest, CreateThroughManagerOrContainer)
{
    // The casts pick the overload; a bare nullptr would fit both the manager and the container
    // version.
    EXPECT_EQ(ZevObject::Create(static_cast<ZevManagerInterface*>(nullptr), "x"), nullptr);
    EXPECT_EQ(ZevObject::Create(static_cast<ZevObject*>(nullptr), "x"), nullptr);
    ZevObject* container = ZevObject::Create(&manager, "container");
    ASSERT_NE(container, nullptr);
    // Creating inside a container does two things, checked below: the child becomes the
    // container's first source object, and it gets the container's manager.
    ZevObject* child = ZevObject::Create(container, "child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(container->GetRootProperty().GetSrcObject(0), child);
    EXPECT_EQ(child->GetManagerInterface(), &manager);
    EXPECT_EQ(manager.objects.size(), 2u);
    EXPECT_EQ(child->GetRuntimeClassId(), ZevObject::ClassId);

    // Destroying the child must remove it from the manager's list and also unhook it from the
    // container, which would otherwise keep a link to a dead object.
    child->Destroy();
    EXPECT_EQ(manager.objects.size(), 1u);
    EXPECT_EQ(container->GetRootProperty().GetSrcObjectCount(), 0);

    // With a manager present the message is passed on to it, unlike for the loose object of the
    // previous test.
    container->EmitMessage(ZevMessage::Create("ZevLogMsg:Info"));
    EXPECT_EQ(manager.emittedMessages, 1);
}

TEST_F(ObjectTest, ClonesCopyOrReadThroughTheirSource)
{
    // The source carries one class property with a changed value and one dynamic property, because
    // a clone must take over both kinds.
    TestThing* source = Make<TestThing>("Cube");
    ASSERT_TRUE(source->size.Set(7.0));
    ZevProperty dynamic = ZevProperty::Create(source, TestTypes::integer, "Dynamic");
    ASSERT_TRUE(dynamic.Set(3));

    const size_t before = manager.objects.size();
    // Only 0 (copy) and 1 (read through the source) are used as clone modes here. An unknown mode
    // must give null and leave no half-made object in the manager, hence the count before and
    // after.
    EXPECT_EQ(source->Clone(2), nullptr);
    EXPECT_EQ(manager.objects.size(), before);

    // A clone has the class of its source, which is what makes these casts valid. They run before
    // the null checks, but static_cast leaves a null pointer null.
    auto* copy = static_cast<TestThing*>(source->Clone(0));
    auto* follower = static_cast<TestThing*>(source->Clone(1));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(follower, nullptr);
    EXPECT_STREQ(copy->GetName(), "Cube");
    EXPECT_EQ(copy->GetClassId(), TestThing::ClassId);
    EXPECT_EQ(copy->FindProperty("Dynamic").Get<int>(), 3);
    EXPECT_DOUBLE_EQ(follower->FindProperty("Size").Get<double>(), 7.0);

    // Later changes of the source show through the read-through clone only.
    ASSERT_TRUE(source->size.Set(9.0));
    ASSERT_TRUE(dynamic.Set(4));
    // The follower stores no value of its own yet, so it goes from 7.0 to 9.0 with the source,
    // while the copy stays at the 7.0 it took when cloned.
    EXPECT_DOUBLE_EQ(follower->FindProperty("Size").Get<double>(), 9.0);
    EXPECT_EQ(follower->FindProperty("Dynamic").Get<int>(), 4);
    EXPECT_DOUBLE_EQ(copy->FindProperty("Size").Get<double>(), 7.0);

    // Until the clone sets its own value.
    ASSERT_TRUE(follower->FindProperty("Size").Set(1.0));
    // The follower's own 1.0 now hides the source, so this 2.0 must not reach it. The override
    // belongs to Size alone.
    ASSERT_TRUE(source->size.Set(2.0));
    EXPECT_DOUBLE_EQ(follower->FindProperty("Size").Get<double>(), 1.0);

    // Only the read-through clone is tied to its source. The copy has no template, which is why
    // the source counts one reference and not two.
    EXPECT_TRUE(follower->HasPropertyTemplateObject());
    EXPECT_EQ(follower->GetPropertyTemplateObject(), source);
    EXPECT_FALSE(copy->HasPropertyTemplateObject());
    EXPECT_TRUE(source->HasPropertyInstanceObjects());
    EXPECT_EQ(source->GetReferencedByCount(), 1);
    EXPECT_EQ(source->GetReferencedBy(0), follower);

    // The source may go first: the clone keeps what it showed.
    source->Destroy();
    // Size was already the clone's own value. Dynamic never was: its 4 came through the source, so
    // it has to be kept in the clone when the source goes.
    EXPECT_DOUBLE_EQ(follower->FindProperty("Size").Get<double>(), 1.0);
    EXPECT_EQ(follower->FindProperty("Dynamic").Get<int>(), 4);
}

TEST_F(ObjectTest, CopyNeedsAnotherObjectOfTheSameClass)
{
    // Source and target share a class and differ in name, namespace and size, so each later check
    // can tell whether a copy took place.
    TestThing* source = Make<TestThing>("source");
    TestThing* target = Make<TestThing>("target");
    ZevObject* stranger = Make<ZevObject>("stranger");
    source->SetNameSpace("ns");
    ASSERT_TRUE(source->size.Set(11.0));

    // Copy reports nothing, so the unchanged name is the evidence that a source of another class
    // was turned down.
    target->Copy(*stranger);
    EXPECT_STREQ(target->GetName(), "target");
    // Copying an object onto itself must leave it as it was.
    target->Copy(*target);
    EXPECT_STREQ(target->GetName(), "target");
    EXPECT_FALSE(target->CanCopyFrom(*stranger));

    target->Copy(*source);
    EXPECT_STREQ(target->GetName(), "source");
    EXPECT_EQ(Text(target->GetNameSpace()), "ns");
    EXPECT_DOUBLE_EQ(target->size.Get<double>(), 11.0);
    // Name, namespace and property values are copied, but the unique id stays with the target, as
    // two live objects may not share one.
    EXPECT_NE(target->GetUniqueID(), source->GetUniqueID());
    EXPECT_TRUE(target->HasEqualPropertyValues(*source));

    // One differing property is enough to make the objects unequal.
    ASSERT_TRUE(target->label.Set(ZevString("differs")));
    EXPECT_TRUE(target->HasDifferentPropertyValues(*source));
    // Objects of different classes do not count as equal.
    EXPECT_FALSE(target->HasEqualPropertyValues(*stranger));
}

TEST_F(ObjectTest, ClassDefaultsComeBackOnReset)
{
    TestThing* thing = Make<TestThing>("thing");
    ASSERT_TRUE(thing->size.Set(42.0));
    ASSERT_TRUE(thing->label.Set(ZevString("mine")));
    // Size had been 42.0 and goes back to the class default of 5.0; Label goes back to empty text.
    thing->RestorePropertyDefaults();
    EXPECT_DOUBLE_EQ(thing->size.Get<double>(), 5.0);
    EXPECT_EQ(Text(thing->label.Get<ZevString>()), "");
    // The value alone could not tell a default read from the class from a 5.0 written into the
    // object, so the kind of inheritance is checked too.
    EXPECT_EQ(thing->size.GetValueInheritType(), 1);
}

TEST_F(ObjectTest, TheLastObjectOfAClassTakesTheClassTableWithIt)
{
    TestThing* first = Make<TestThing>("first");
    TestThing* second = Make<TestThing>("second");
    // Two objects but one forced construction: the first object sets up the class properties and
    // the second shares them. The counter is static, so the expected 1 relies on it starting from
    // zero.
    EXPECT_EQ(TestThing::sForcedConstructions, 1);
    EXPECT_EQ(TestThing::ClassId.GetInstanceCount(), 2);
    EXPECT_TRUE(first->GetClassRootProperty().IsValid());

    first->Destroy();
    // One instance is left, so the class table must outlive the object that caused it to be built.
    EXPECT_TRUE(second->GetClassRootProperty().IsValid());
    second->Destroy();
    EXPECT_EQ(TestThing::ClassId.GetInstanceCount(), 0);
    // At zero instances the class root property is gone, so a handle to it must not be kept beyond
    // the last object.
    EXPECT_FALSE(TestThing::ClassId.GetClassRootProperty()->IsValid());

    TestThing* third = Make<TestThing>("third");
    // The next object finds no table and builds it again, raising the count to 2; the default of
    // 5.0 has to be restored with it.
    EXPECT_EQ(TestThing::sForcedConstructions, 2);
    EXPECT_DOUBLE_EQ(third->size.Get<double>(), 5.0);
}

TEST_F(ObjectTest, NamesPrefixesAndNamespaces)
{
    struct StripCase {
        const char* text;
        const char* withoutPrefix;
        const char* withoutNameSpace;
    };
    // A prefix ends at the first double colon, so "A::B::C" gives "B::C", and single colons as in
    // "a:b:c" are no prefix. A namespace runs to the last colon, so the same texts give "C" and
    // "c", and "trailing:" leaves nothing.
    const StripCase strips[] = {
        {"Model::Cube", "Cube", "Cube"}, {"a:b:c", "a:b:c", "c"},   {"Plain", "Plain", "Plain"},
        {"A::B::C", "B::C", "C"},        {"trailing:", "trailing:", ""}, {"", "", ""},
    };
    for (const StripCase& c : strips) {
        EXPECT_EQ(Text(ZevObject::StripPrefix(c.text)), c.withoutPrefix) << c.text;
        // The free function and the static method must agree on every case.
        EXPECT_EQ(Text(ZevStripClassPrefix(c.text)), c.withoutPrefix) << c.text;
        EXPECT_EQ(Text(ZevObject::StripNameSpace(c.text)), c.withoutNameSpace) << c.text;
    }

    TestThing* thing = Make<TestThing>("Cube");
    // The prefix comes from the class and is no part of the stored name; a plain ZevObject has
    // none, so its prefixed name equals its name.
    EXPECT_STREQ(thing->GetNameSpacePrefix(), "Model::");
    EXPECT_EQ(Text(thing->GetNameWithPrefix()), "Model::Cube");
    EXPECT_STREQ(thing->GetTypeName(), "Mesh");
    ZevObject* plain = Make<ZevObject>("Plain");
    EXPECT_EQ(Text(plain->GetNameWithPrefix()), "Plain");

    struct NameSpaceCase {
        const char* name;
        const char* nameSpace;
        const char* without;
    };
    // The namespace is removed only when the name really begins with it. For "outer:ns:Mesh" in
    // "outer:ns" the whole nested namespace goes, with the colon after it, leaving "Mesh".
    const NameSpaceCase spaces[] = {
        {"ns:Mesh", "", "ns:Mesh"},
        {"ns:Mesh", "ns", "Mesh"},
        {"outer:ns:Mesh", "outer:ns", "Mesh"},
        {"Mesh", "ns", "Mesh"}, // not inside its namespace: kept whole
    };
    // The same object serves every case, so name and namespace are both set each time and nothing
    // carries over from the case before.
    for (const NameSpaceCase& c : spaces) {
        thing->SetName(c.name);
        thing->SetNameSpace(c.nameSpace);
        EXPECT_EQ(Text(thing->GetNameWithoutNameSpace()), c.without) << c.name << " in " << c.nameSpace;
    }

    // The initial name is stored apart from the current one, so the later SetName must not change
    // it.
    thing->SetInitialName("Start");
    thing->SetName("Now");
    EXPECT_STREQ(thing->GetInitialName(), "Start");
    EXPECT_EQ(Text(thing->GetNameAsString()), "Now");
}

TEST_F(ObjectTest, UserDataKeepsOnePairPerKey)
{
    ZevObject* object = Make<ZevObject>("object");
    int a = 0;
    int b = 0;
    // One key needs more than 32 bits and the other is small; they must stay separate entries even
    // while both hold the same pointer.
    const uint64_t key = 0x1234567890ull;
    const uint64_t other = 7;
    EXPECT_EQ(object->GetUserDataPtr(key), nullptr);
    object->SetUserDataPtr(key, &a);
    object->SetUserDataPtr(other, &a);
    // Setting a key again replaces its pointer: key moves from &a to &b, while other still gives
    // &a.
    object->SetUserDataPtr(key, &b);
    EXPECT_EQ(object->GetUserDataPtr(key), &b);
    EXPECT_EQ(object->GetUserDataPtr(other), &a);
    // The pair array goes with the object; the world's leak check sees it.
}

TEST_F(ObjectTest, UrlLivesInTheUrlProperty)
{
    TestThing* thing = Make<TestThing>("thing");
    // SetUrl does not create the property. Without one it fails, and GetUrl answers with empty
    // text.
    EXPECT_FALSE(thing->SetUrl("file:a"));
    EXPECT_EQ(Text(thing->GetUrl()), "");
    // The returned property can be dropped, because SetUrl and GetUrl find it by its name on the
    // object.
    ZevProperty::Create(thing, TestTypes::text, "Url");
    EXPECT_TRUE(thing->SetUrl("file:a"));
    EXPECT_TRUE(thing->SetUrl("file:a")); // unchanged still counts
    EXPECT_EQ(Text(thing->GetUrl()), "file:a");
}

TEST_F(ObjectTest, ContentComesAndGoesThroughTheDocumentsPeripheral)
{
    // This has to come before Make: from here on, asking for a TestThing allocates a ContentThing,
    // and the cast below depends on that.
    manager.Register(TestThing::ClassId, &StandInManager::Allocate<ContentThing>);
    CountingPeripheral peripheral;
    auto* document = Make<TestDocument>("document");
    auto* thing = static_cast<ContentThing*>(Make<TestThing>("thing"));
    EXPECT_EQ(thing->UnloadContent(), 0); // no document, no peripheral
    EXPECT_EQ(thing->LoadContent(), 0);

    // The object has no peripheral of its own and uses the one of its document, so both the
    // document and the peripheral are needed before loading can work.
    thing->SetDocument(document);
    document->peripheral = &peripheral;
    EXPECT_EQ(thing->GetPeripheral(), &peripheral);

    // The results tell three outcomes apart: 0 when no load or unload took place, 1 when the
    // peripheral did the work, 2 when the content was already in the wanted state.
    EXPECT_EQ(thing->LoadContent(), 2); // loaded at creation: count 2 now
    // The count drops from 2 to 1: someone still uses the content, so the peripheral is not called
    // and the content stays loaded.
    EXPECT_EQ(thing->UnloadContent(), 0);
    EXPECT_EQ(peripheral.unloads, 0);
    EXPECT_TRUE(thing->IsContentLoaded());
    // The last use is gone, so the peripheral unloads and the object clears its content, once
    // each.
    EXPECT_EQ(thing->UnloadContent(), 1);
    EXPECT_EQ(peripheral.unloads, 1);
    EXPECT_EQ(thing->clears, 1);
    EXPECT_FALSE(thing->IsContentLoaded());
    EXPECT_EQ(thing->UnloadContent(), 2);

    peripheral.succeed = false;
    // A failed load must leave the object marked as unloaded, so that the next attempt goes to the
    // peripheral again instead of being taken as already done.
    EXPECT_EQ(thing->LoadContent(), 0);
    EXPECT_FALSE(thing->IsContentLoaded());
    peripheral.succeed = true;
    EXPECT_EQ(thing->LoadContent(), 1);
    EXPECT_TRUE(thing->IsContentLoaded());
    // The failed and the successful attempt make two. The LoadContent calls made without a
    // peripheral and on loaded content never got this far.
    EXPECT_EQ(peripheral.loads, 2);
}

TEST_F(ObjectTest, ObjectsJoinTheDocumentOfTheirContainer)
{
    auto* document = Make<TestDocument>("document");
    auto* second = Make<TestDocument>("second");
    // Passing a document as the container makes the new object join it directly.
    TestThing* parent = Make<TestThing>("parent", document);
    EXPECT_EQ(parent->GetDocument(), document);
    EXPECT_EQ(parent->GetRootDocument(), document);
    // A document that lies in no other is its own root.
    EXPECT_EQ(document->GetRootDocument(), document);

    // Made inside an object of the document: joins through that object.
    TestThing* child = Make<TestThing>("child", parent);
    EXPECT_EQ(child->GetDocument(), document);

    // Sources without a document follow when the object joins one.
    TestThing* loose = Make<TestThing>("loose");
    TestThing* looseSource = Make<TestThing>("looseSource");
    TestThing* propertySource = Make<TestThing>("propertySource");
    // One source hangs on the root property and one on Size, because joining has to follow both
    // kinds of link.
    loose->GetRootProperty().ConnectSrcObject(looseSource);
    loose->size.ConnectSrcObject(propertySource);
    EXPECT_EQ(looseSource->GetDocument(), nullptr);
    // A single call must bring in the object and both of its sources.
    loose->SetDocument(document);
    EXPECT_EQ(loose->GetDocument(), document);
    EXPECT_EQ(looseSource->GetDocument(), document);
    EXPECT_EQ(propertySource->GetDocument(), document);

    // A second document is ignored while the first holds the object.
    loose->SetDocument(second);
    EXPECT_EQ(loose->GetDocument(), document);
    // The refused document must not even be connected, or it would step in silently once the first
    // one is gone.
    EXPECT_FALSE(loose->GetRootProperty().IsConnectedDstObject(second));

    // Null leaves the current document; only after that is another one accepted.
    loose->SetDocument(nullptr);
    EXPECT_EQ(loose->GetDocument(), nullptr);
    loose->SetDocument(second);
    EXPECT_EQ(loose->GetDocument(), second);

    // Nested documents: the root is the outermost.
    second->SetDocument(document);
    // The climb goes from loose to second, which now lies in document.
    EXPECT_EQ(loose->GetRootDocument(), document);
    EXPECT_EQ(parent->GetScene(), nullptr); // no scene class registered
}

// Joining a document reads the source objects of every property; a property
// with no source at all needs no filtered list built for that.
TEST_F(ObjectTest, JoiningADocumentBuildsNoFilteredListForPropertiesWithoutSources)
{
    // The thing's two properties feed the reader's, so they have connections but no sources. The
    // feeder is a real source object, showing that skipping the list does not skip a join that is
    // due.
    auto* document = Make<TestDocument>("document");
    TestThing* thing = Make<TestThing>("thing");
    TestThing* reader = Make<TestThing>("reader");
    TestThing* feeder = Make<TestThing>("feeder");
    // Connected, but only as sources of another object's properties.
    ASSERT_TRUE(thing->size.ConnectDstProperty(reader->size));
    ASSERT_TRUE(thing->label.ConnectDstProperty(reader->label));
    // Connected with a source object, which must still join.
    ASSERT_TRUE(reader->size.ConnectSrcObject(feeder));
    thing->SetDocument(document);
    reader->SetDocument(document);
    EXPECT_EQ(feeder->GetDocument(), document);
    // Both properties belong to thing and only lead outwards, which is the case that needs no
    // list.
    for (const ZevProperty* property : {&thing->size, &thing->label}) {
        const ZevPropertyHandle& handle = property->GetHandle();
        const ZevPropertyConnection* record = handle.GetTable()->GetOwnConnection(handle.GetId());
        // The record must exist; without it there would be nothing to count, and the check below
        // would say nothing about connected properties.
        ASSERT_NE(record, nullptr);
        // Each filtered list kept at a connection point counts as one sub-connection, so zero
        // means none was built.
        EXPECT_EQ(record->point.GetSubConnectCount(), 0) << property->GetZevObject()->GetName() << " "
                                                          << property->GetNameAsCStr();
    }
}

// The document is the first destination that is a document, however many
// destinations come before it; a short list of destinations answers without
// a filtered view, a long one through it.
TEST_F(ObjectTest, DocumentIsTheFirstDocumentAmongAnyNumberOfDestinations)
{
    struct Case {
        int before; // plain destinations connected before the documents
        bool withDocument;
    };
    // With documents, two more destinations follow the plain ones: 7 before gives 9 in all and
    // passes the limit of 8 used below, while 7 without documents stays under it.
    const Case cases[] = {{0, false}, {0, true}, {3, true}, {7, true}, {7, false}, {8, true}, {12, true}, {12, false}};
    int made = 0;
    for (const Case& c : cases) {
        // The tag keeps the object names of different cases apart, since all cases share one
        // manager.
        const std::string tag = std::to_string(made++);
        TestThing* thing = Make<TestThing>(("thing" + tag).c_str());
        for (int i = 0; i < c.before; ++i) {
            ZevObject* holder = Make<ZevObject>(("holder" + tag + "_" + std::to_string(i)).c_str());
            ASSERT_TRUE(thing->GetRootProperty().ConnectDstObject(holder));
        }
        TestDocument* first = nullptr;
        if (c.withDocument) {
            first = Make<TestDocument>(("first" + tag).c_str());
            // A second document after the first proves that the earliest connected one is taken,
            // not just any.
            auto* second = Make<TestDocument>(("second" + tag).c_str());
            ASSERT_TRUE(thing->GetRootProperty().ConnectDstObject(first));
            ASSERT_TRUE(thing->GetRootProperty().ConnectDstObject(second));
        }
        const int destinations = thing->GetRootProperty().GetDstCount();
        SCOPED_TRACE(std::to_string(c.before) + (c.withDocument ? " with documents" : " without"));
        const ZevPropertyHandle& root = thing->GetRootProperty().GetHandle();
        // An object with no connections may have no record, so the pointer is tested wherever it
        // is used.
        const ZevPropertyConnection* record = root.GetTable()->GetOwnConnection(root.GetId());
        // Read before GetDocument, because that is the call which might add a view.
        const int viewsBefore = record ? record->point.GetSubConnectCount() : 0;
        EXPECT_EQ(thing->GetDocument(), first);
        // Only short lists promise to answer without a view; longer ones may build it, so nothing
        // is claimed for them.
        if (record && destinations <= 8) {
            EXPECT_EQ(record->point.GetSubConnectCount(), viewsBefore);
        }
        // The filtered query comes last, as it may build a view itself and upset the count above.
        // It must name the same object, or null where no document was connected.
        const ZevCriteria documents = ZevCriteria::ObjectType(TestDocument::ClassId);
        EXPECT_EQ(thing->GetRootProperty().GetDstObject(documents, 0), first);
    }
}

// The order objects join a document in, worked out from the whole property
// walk: the root's source objects, then those of every property in the
// walk's order, first listed first joined, each joiner's own sources listed
// after what is already waiting. Only objects without a document are listed.
std::vector<std::string> JoinOrderByFullWalk(ZevObject* start)
{
    // The vector is both the waiting queue and the result. The start is entered in the set at
    // once, so a source chain leading back to it does not list it again.
    std::vector<ZevObject*> order{start};
    std::set<const ZevObject*> listed{start};
    const auto list = [&](ZevObject* source) {
        // The set is touched only for an existing source without a document, and insert reports
        // true the first time only, so an object reachable by several links is queued once.
        if (source && !source->GetDocument() && listed.insert(source).second)
            order.push_back(source);
    };
    // The loop goes by index because list appends to the vector while it is being walked; growth
    // would invalidate iterators.
    for (size_t next = 0; next < order.size(); ++next) {
        ZevObject* object = order[next];
        const ZevProperty& root = object->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i)
            list(root.GetSrcObject(i));
        // The walk covers nested properties too, so sources on the children of compounds are found
        // without recursion here.
        for (ZevProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
            for (int i = 0; i < p.GetSrcObjectCount(); ++i)
                list(p.GetSrcObject(i));
        }
    }
    std::vector<std::string> names;
    for (ZevObject* object : order)
        names.push_back(Text(object->GetName()));
    return names;
}

// Lists the direct source objects in connection order; for a document's root property that is the
// order in which objects joined it.
std::vector<std::string> SourceObjectNames(const ZevProperty& property)
{
    std::vector<std::string> names;
    for (int i = 0; i < property.GetSrcObjectCount(); ++i)
        names.push_back(Text(property.GetSrcObject(i)->GetName()));
    return names;
}

// Sources hang off class properties, dynamic ones and the children of a
// compound at two depths, connected after construction in an order unlike
// the properties' own; some sources feed others, one is listed twice, one
// already has a document and one is only a property's source.
TEST_F(ObjectTest, JoiningADocumentTakesSourcesInThePropertyWalksOrder)
{
    auto* document = Make<TestDocument>("document");
    auto* other = Make<TestDocument>("other");
    TestThing* start = Make<TestThing>("start");
    const char* names[] = {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "held", "fed", "unused"};
    std::map<std::string, TestThing*> thing;
    for (const char* name : names)
        thing[name] = Make<TestThing>(name);
    // This one has a document before the join starts, so it must be passed over and stay where it
    // is.
    ASSERT_TRUE(thing["held"]->GetRootProperty().ConnectDstObject(other));

    // The creation order matters: after Size and Label the walk meets Extra, Group, Inner, Deeper,
    // Leaf, Unused and Late, children coming before the next sibling of their parent.
    ZevProperty extra = ZevProperty::Create(start, TestTypes::number, "Extra");
    ZevProperty group = ZevProperty::Create(start, TestTypes::compound, "Group");
    ZevProperty inner = ZevProperty::Create(group, TestTypes::number, "Inner");
    ZevProperty deeper = ZevProperty::Create(group, TestTypes::compound, "Deeper");
    ZevProperty leaf = ZevProperty::Create(deeper, TestTypes::vector, "Leaf");
    ZevProperty unused = ZevProperty::Create(start, TestTypes::number, "Unused");
    ZevProperty late = ZevProperty::Create(start, TestTypes::number, "Late");

    // Connected last property first, so that the walk's order shows.
    ASSERT_TRUE(late.ConnectSrcObject(thing["s9"]));
    ASSERT_TRUE(leaf.ConnectSrcObject(thing["s1"]));
    ASSERT_TRUE(leaf.ConnectSrcObject(thing["held"]));
    ASSERT_TRUE(inner.ConnectSrcObject(thing["s2"]));
    ASSERT_TRUE(extra.ConnectSrcObject(thing["s3"]));
    // The source s2 is also on Inner; Label comes earlier in the walk, so its place in the order
    // is decided here.
    ASSERT_TRUE(start->label.ConnectSrcObject(thing["s2"]));
    ASSERT_TRUE(start->size.ConnectSrcObject(thing["s4"]));
    ASSERT_TRUE(start->GetRootProperty().ConnectSrcObject(thing["s5"]));
    // This links a property, not an object, so fed is no source object of Group and must not join.
    ASSERT_TRUE(group.ConnectSrcProperty(thing["fed"]->size));
    // Connected and let go: a record with no source left.
    ASSERT_TRUE(unused.ConnectSrcObject(thing["unused"]));
    ASSERT_TRUE(unused.DisconnectSrcObject(thing["unused"]));
    // Sources of sources, on dynamic and class properties.
    ZevProperty s1Extra = ZevProperty::Create(thing["s1"], TestTypes::number, "Extra");
    ASSERT_TRUE(s1Extra.ConnectSrcObject(thing["s6"]));
    ASSERT_TRUE(thing["s1"]->size.ConnectSrcObject(thing["s7"]));
    ASSERT_TRUE(thing["s6"]->label.ConnectSrcObject(thing["s8"]));
    // Closes a cycle back to the start, which the join has to survive without listing start twice.
    ASSERT_TRUE(thing["s8"]->GetRootProperty().ConnectSrcObject(start));

    // Must run before SetDocument, since the helper lists only objects that have no document yet.
    const std::vector<std::string> expected = JoinOrderByFullWalk(start);
    // The written-out list checks the helper itself. The sources of start come first: s5 from the
    // root, s4 from Size, s2 from Label, s3 from Extra, s1 from Leaf and s9 from Late. Then s1
    // adds s7 and s6, and s6 adds s8.
    ASSERT_EQ(expected, (std::vector<std::string>{"start", "s5", "s4", "s2", "s3", "s1", "s9", "s7", "s6", "s8"}));

    start->SetDocument(document);
    // Each joined object connected to the document once, in join order.
    EXPECT_EQ(SourceObjectNames(document->GetRootProperty()), expected);
    // The start object is not in the map, and looking it up there would insert a null pointer,
    // hence the choice by name.
    for (const std::string& name : expected)
        EXPECT_EQ((name == "start" ? start : thing[name])->GetDocument(), document) << name;
    EXPECT_EQ(thing["held"]->GetDocument(), other);
    EXPECT_EQ(SourceObjectNames(other->GetRootProperty()), (std::vector<std::string>{"held"}));
    for (const char* name : {"fed", "unused"})
        EXPECT_EQ(thing[name]->GetDocument(), nullptr) << name;
}

// The first half keeps the source, the second takes a whole tree; the object left from the first
// half shows that the recursive run stays within its own links.
TEST_F(ObjectTest, DestroyTakesTheSourcesTheManagerChooses)
{
    TestThing* owner = Make<TestThing>("owner");
    TestThing* kept = Make<TestThing>("kept");
    owner->GetRootProperty().ConnectSrcObject(kept);
    owner->Destroy(false); // the stand-in keeps sources unless recursive
    ASSERT_EQ(manager.objects.size(), 1u);
    // The kept object survives but must lose its link to the destroyed owner.
    EXPECT_EQ(kept->GetRootProperty().GetDstObjectCount(), 0);

    TestThing* recursiveOwner = Make<TestThing>("recursiveOwner");
    TestThing* a = Make<TestThing>("a");
    TestThing* b = Make<TestThing>("b");
    TestThing* grandChild = Make<TestThing>("grandChild");
    recursiveOwner->GetRootProperty().ConnectSrcObject(a);
    recursiveOwner->GetRootProperty().ConnectSrcObject(b);
    // The grandchild hangs below a, so it goes only if the destruction passes on through the
    // sources.
    a->GetRootProperty().ConnectSrcObject(grandChild);
    recursiveOwner->Destroy(true);
    EXPECT_EQ(manager.objects, (std::vector<ZevObject*>{kept}));
}

TEST_F(ObjectTest, TeardownModeSkipsTheDisconnectEvents)
{
    // One watcher serves both cases, so its events have to be cleared in each round.
    Recorder* watcher = Make<Recorder>("watcher");
    struct Case {
        bool teardown;
        bool eventsExpected;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        TestThing* doomed = Make<TestThing>("doomed");
        doomed->GetRootProperty().ConnectDstObject(watcher);
        // Cleared after connecting, so that only what the destruction reports is left to be
        // counted.
        watcher->events.clear();
        // SetFastDestroy and SetTeardownMode act on the same switch, which GetTeardownMode reads
        // back.
        ZevObject::SetFastDestroy(c.teardown);
        EXPECT_EQ(ZevObject::GetTeardownMode(), c.teardown);
        doomed->Destroy();
        // The mode is static and holds for all objects, so it is switched off right after the
        // destruction, before it can affect the next case or another test.
        ZevObject::SetTeardownMode(false);
        EXPECT_EQ(!watcher->events.empty(), c.eventsExpected);
        // Teardown mode silences the events only; the watcher must lose its link in both cases.
        EXPECT_EQ(watcher->GetRootProperty().GetSrcCount(), 0);
    }
}

TEST_F(ObjectTest, WipeDropsTheRootsLinksSilently)
{
    Recorder* a = Make<Recorder>("a");
    Recorder* b = Make<Recorder>("b");
    a->GetRootProperty().ConnectSrcObject(b);
    // Connecting may have been recorded at both ends, so both lists start empty before the wipe.
    a->events.clear();
    b->events.clear();
    a->WipeAllConnections();
    EXPECT_EQ(a->GetRootProperty().GetSrcCount(), 0);
    EXPECT_TRUE(a->events.empty());
    EXPECT_TRUE(b->events.empty());
    // The other end was not told: wipe both before either goes.
    b->WipeAllConnections();
    // The wipe works in both directions: a had b as a source, and b had a as a destination.
    EXPECT_EQ(b->GetRootProperty().GetDstCount(), 0);
}

TEST_F(ObjectTest, ImplementationsAreFilteredDestinations)
{
    // This is a reference to a shared class slot. The test fills it with a class of its own and
    // has to destroy that class at the end.
    ZevClassId& implementationClass = ZevGetCoreClassId(ZevCoreClass::Implementation);
    implementationClass = ZevClassId("TestImplementation", ZevObject::ClassId, nullptr, "Implementation");
    manager.Register(implementationClass, &StandInManager::Allocate<ZevObject>);
    struct NameFilter : ZevObjectFilter {
        // An empty name is no problem, as its first character is the terminating zero.
        bool IsValid(const ZevObject* object) const override { return object && object->GetName()[0] == 'g'; }
    } filter;

    TestThing* material = Make<TestThing>("material");
    ZevObject* hlsl = manager.CreateNewObjectFromClassId(implementationClass, "hlsl", nullptr, nullptr);
    ZevObject* glsl = manager.CreateNewObjectFromClassId(implementationClass, "glsl", nullptr, nullptr);
    // Passes the name filter but has the wrong class, so the counts are right only if class and
    // filter are both applied.
    ZevObject* other = Make<ZevObject>("g-but-not-an-implementation");
    ASSERT_TRUE(material->AddImplementation(hlsl));
    ASSERT_TRUE(material->AddImplementation(glsl));
    material->GetRootProperty().ConnectDstObject(other);

    EXPECT_EQ(material->GetImplementationCount(), 2);
    EXPECT_EQ(material->GetImplementation(1), glsl);
    // Of the two implementations only glsl begins with g, so the filtered index 0 is glsl and
    // index 1 is past the end and gives null.
    EXPECT_EQ(material->GetImplementationCount(&filter), 1);
    EXPECT_EQ(material->GetImplementation(0, &filter), glsl);
    EXPECT_EQ(material->GetImplementation(1, &filter), nullptr);

    // An object must already be connected as an implementation before it can become the default.
    EXPECT_FALSE(material->SetDefaultImplementation(Make<ZevObject>("unconnected")));
    EXPECT_TRUE(material->SetDefaultImplementation(hlsl));
    EXPECT_EQ(material->GetDefaultImplementation(), hlsl);
    // Removing the default implementation has to clear the default as well, or it would name an
    // object no longer connected.
    EXPECT_TRUE(material->RemoveImplementation(hlsl));
    EXPECT_FALSE(material->HasDefaultImplementation());
    EXPECT_EQ(material->GetImplementationCount(), 1);

    // Destroying the default implementation does not leave it behind.
    ASSERT_TRUE(material->SetDefaultImplementation(glsl));
    glsl->Destroy();
    EXPECT_EQ(material->GetDefaultImplementation(), nullptr);
    EXPECT_EQ(material->GetImplementationCount(), 0);

    // The implementations use the test's class, so they all go before the class is destroyed.
    manager.DestroyAll();
    implementationClass.Destroy();
}

TEST_F(ObjectTest, ARuntimeSubclassIsKnownByItsStoredClass)
{
    // A class registered without compiled code of its own.
    ZevClassId marker("Marker", ZevObject::ClassId, nullptr, "Marker", "MarkerSub");
    // The prefix belongs to the class, which is why the object named "m" later reads "Marker::m".
    marker.SetObjectTypePrefix("Marker::");
    // The allocator makes a plain ZevObject, so the new class exists only in what the object
    // stores about itself.
    manager.Register(marker, &StandInManager::Allocate<ZevObject>);
    ZevObject* object = manager.CreateNewObjectFromClassId(marker, "m", nullptr, nullptr);
    ZevObject* plain = Make<ZevObject>("plain");

    // GetClassId gives the compiled class, GetRuntimeClassId the stored one. For plain the two are
    // equal, and so it is no runtime subclass.
    EXPECT_EQ(object->GetClassId(), ZevObject::ClassId);
    EXPECT_EQ(object->GetRuntimeClassId(), marker);
    EXPECT_TRUE(object->IsRuntimeSubclass());
    EXPECT_FALSE(plain->IsRuntimeSubclass());
    // A runtime subclass still counts as its parent, but a plain parent object does not count as
    // the subclass.
    EXPECT_TRUE(object->IsRuntime(ZevObject::ClassId));
    EXPECT_FALSE(plain->IsRuntime(marker));
    EXPECT_STREQ(object->GetTypeName(), "MarkerSub");
    EXPECT_EQ(Text(object->GetNameWithPrefix()), "Marker::m");

    TestThing* holder = Make<TestThing>("holder");
    holder->GetRootProperty().ConnectSrcObject(object);
    holder->GetRootProperty().ConnectSrcObject(plain);
    const ZevProperty& root = holder->GetRootProperty();
    // Strict matching goes by the stored class: both sources are compiled as ZevObject, yet only
    // plain counts as exactly that, and the marker object is found under marker.
    EXPECT_EQ(root.GetSrcObjectCount(ZevCriteria::ObjectTypeStrict(ZevObject::ClassId)), 1);
    EXPECT_EQ(root.GetSrcObject(ZevCriteria::ObjectTypeStrict(marker), 0), object);
    EXPECT_EQ(root.GetSrcObjectCount(ZevCriteria::ObjectType(marker)), 1);

    // A clone keeps the runtime class of its source.
    ZevObject* clone = object->Clone(1);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetRuntimeClassId(), marker);

    // The order matters: first the objects of the class, then the queries that refer to it, then
    // the class itself.
    manager.DestroyAll();
    ZevQueryRegistry::Destroy(); // its queries name the class about to go
    marker.Destroy();
}

TEST_F(ObjectTest, PropertyWalkCoversEveryLevel)
{
    TestThing* thing = Make<TestThing>("thing");
    // Group is a compound with one child, giving the walk a second level to enter.
    const ZevProperty group = ZevProperty::Create(thing, TestTypes::compound, "Group");
    ZevProperty::Create(group, TestTypes::number, "Inner");
    std::vector<std::string> names;
    for (ZevProperty p = thing->GetFirstProperty(); p.IsValid(); p = thing->GetNextProperty(p))
        names.push_back(Text(p.GetName()));
    // Class properties come first, then the dynamic ones, each compound followed by its children.
    // The root property is not part of the walk, so the count is 4.
    EXPECT_EQ(names, (std::vector<std::string>{"Size", "Label", "Group", "Inner"}));
    EXPECT_EQ(thing->GetPropertyCount(), 4);

    TestThing* copy = Make<TestThing>("copy");
    // The target has neither Group nor Inner, so copying the values has to create them, nesting
    // included.
    copy->CopyPropertyValues(*thing);
    EXPECT_TRUE(copy->FindPropertyHierarchical("Group|Inner").IsValid());
    EXPECT_TRUE(copy->HasEqualPropertyValues(*thing));
}

} // namespace
