#include "object_test_world.h"

ZevClassId TestThing::ClassId;
int TestThing::sForcedConstructions = 0;
uint32_t TestThing::sFlagsDuringConstruction = 0;
ZevClassId Recorder::ClassId;
ZevClassId TestDocument::ClassId;

ZevDataType TestTypes::number;
ZevDataType TestTypes::integer;
ZevDataType TestTypes::text;
ZevDataType TestTypes::enumeration;
ZevDataType TestTypes::compound;
ZevDataType TestTypes::vector;
ZevDataType TestTypes::vector4;

// Records the object flags as they stand during construction, for tests to inspect later. Only a
// forced construction is counted and writes 5 to "Size"; "Label" gets no value here.
void TestThing::ConstructProperties(bool forceSet)
{
    ZevObject::ConstructProperties(forceSet);
    sFlagsDuringConstruction = GetAllObjectFlags();
    if (forceSet)
        ++sForcedConstructions;
    size = ZevProperty::Create(this, TestTypes::number, "Size");
    label = ZevProperty::Create(this, TestTypes::text, "Label");
    if (forceSet)
        size.Set(5.0);
}

namespace {

// TearDown destroys the types through this list, while SetUp fills them by name, so a new type has
// to be added in both places.
ZevDataType* const kAllTypes[] = {&TestTypes::number,   &TestTypes::integer,  &TestTypes::text,
                                  &TestTypes::enumeration, &TestTypes::compound, &TestTypes::vector,
                                  &TestTypes::vector4};

} // namespace

void ObjectTestWorld::SetUp()
{
    ZevNameSymbolTable::Create();
    TestTypes::number = ZevDataType("Number", eZevTypeDouble);
    TestTypes::integer = ZevDataType("Integer", eZevTypeInteger);
    TestTypes::text = ZevDataType("KString", eZevTypeString);
    TestTypes::enumeration = ZevDataType("Enum", eZevTypeEnum);
    TestTypes::compound = ZevDataType("Compound", eZevTypeUndefined);
    TestTypes::vector = ZevDataType("Vector", eZevTypeDouble3);
    TestTypes::vector4 = ZevDataType("Vector4", eZevTypeDouble4);

    // The parent id is passed to each derived one, so ZevObject comes first.
    ZevObject::ClassId = ZevClassId("ZevObject", ZevClassId(), nullptr, "Object");
    TestThing::ClassId = ZevClassId("TestThing", ZevObject::ClassId, nullptr, "Model", "Mesh");
    TestThing::ClassId.SetObjectTypePrefix("Model::");
    Recorder::ClassId = ZevClassId("Recorder", ZevObject::ClassId, nullptr, "Recorder");
    TestDocument::ClassId = ZevClassId("TestDocument", ZevObject::ClassId, nullptr, "Document");
    ZevGetCoreClassId(ZevCoreClass::Document) = TestDocument::ClassId;
    TestThing::sForcedConstructions = 0;

    // The manager files allocators under the id's GetInfo pointer, so the ids must have been
    // assigned by now.
    manager.Register(ZevObject::ClassId, &StandInManager::Allocate<ZevObject>);
    manager.Register(TestThing::ClassId, &StandInManager::Allocate<TestThing>);
    manager.Register(Recorder::ClassId, &StandInManager::Allocate<Recorder>);
    manager.Register(TestDocument::ClassId, &StandInManager::Allocate<TestDocument>);
}

void ObjectTestWorld::TearDown()
{
    // Objects go while their classes, types and names still exist. The loop ends once the
    // manager's list is empty, so each Destroy must lead to RemoveObject.
    manager.DestroyAll();
    ZevQueryRegistry::Destroy();
    ZevGetCoreClassId(ZevCoreClass::Document) = ZevClassId();
    ZevGetCoreClassId(ZevCoreClass::Implementation) = ZevClassId();
    // Derived classes come before ZevObject, the reverse of their creation.
    for (ZevClassId* id : {&TestDocument::ClassId, &Recorder::ClassId, &TestThing::ClassId, &ZevObject::ClassId})
        id->Destroy();
    for (ZevDataType* type : kAllTypes)
        type->Destroy();
    ZevNameSymbolTable::Destroy();
    // Meaningful only after every release above; the hooks have been counting since the fixture
    // was constructed, before SetUp.
    EXPECT_EQ(hooks.LiveBlocks(), 0u) << "toolkit blocks left alive";
    EXPECT_EQ(hooks.ForeignFrees(), 0u);
}
