#pragma once

// A small world for object tests: the interned-name table, the classes and
// data types a manager would register, and a stand-in manager that creates,
// lists and finally destroys objects. Every toolkit block is counted, and a
// test must leave none behind.

#include "counting_hooks.h"

#include "scene/core/zev_connect_event.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_core_class_ids.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_manager_interface.h"
#include "scene/core/zev_message.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property_changed_event.h"
#include "scene/core/zev_symbol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

// Object class with a few properties; its first instance writes the class
// defaults.
class TestThing : public ZevObject {
public:
    static ZevClassId ClassId;
    static int sForcedConstructions;
    static uint32_t sFlagsDuringConstruction;

    TestThing(ZevManagerInterface* manager, const char* name) : ZevObject(manager, name) {}
    ZevClassId GetClassId() const override { return ClassId; }

    void ConstructProperties(bool forceSet) override;

    ZevProperty size;  // "Size", Number, class default 5
    ZevProperty label; // "Label", KString
};

// Remembers every connect event and refuses requests when asked to.
class Recorder : public ZevObject {
public:
    static ZevClassId ClassId;

    struct Seen {
        int type;
        int direction;
        bool operator==(const Seen& other) const { return type == other.type && direction == other.direction; }
    };

    Recorder(ZevManagerInterface* manager, const char* name) : ZevObject(manager, name) {}
    ZevClassId GetClassId() const override { return ClassId; }

    bool ConnectNotify(const ZevConnectEvent& event) override
    {
        events.push_back({event.type, event.direction});
        const bool request = event.type == eZevConnectRequest || event.type == eZevDisconnectRequest;
        if (request && refuseRequests)
            return false;
        return ZevObject::ConnectNotify(event);
    }
    bool PropertyNotify(int type, ZevProperty& property) override
    {
        if ((type == eZevPropertySetRequest && refuseWrites) || (type == eZevPropertyGetRequest && refuseReads))
            return false;
        return ZevObject::PropertyNotify(type, property);
    }

    std::vector<Seen> events;
    bool refuseRequests = false;
    bool refuseWrites = false;
    bool refuseReads = false;
};

// Lists objects like a manager and destroys what is left at the end.
class StandInManager : public ZevManagerInterface {
public:
    using Allocator = ZevObject* (*)(ZevManagerInterface*, const char*, const ZevObject*);

    template <typename T>
    static ZevObject* Allocate(ZevManagerInterface* manager, const char* name, const ZevObject* cloneSource)
    {
        return ZevNewObject<T>(manager, name, cloneSource);
    }

    void Register(const ZevClassId& classId, Allocator allocator) { mAllocators[classId.GetInfo()] = allocator; }

    ZevObject* CreateNewObjectFromClassId(const ZevClassId& classId, const char* name, ZevObject* container,
                                          const ZevObject* cloneSource) override
    {
        const auto found = mAllocators.find(classId.GetInfo());
        if (found == mAllocators.end())
            return nullptr;
        ZevObject* object = found->second(this, name, cloneSource);
        object->SetRuntimeClassId(cloneSource ? cloneSource->GetRuntimeClassId() : classId);
        if (container)
            container->GetRootProperty().ConnectSrcObject(object, 0);
        objects.push_back(object);
        return object;
    }
    void RemoveObject(ZevObject* object) override
    {
        const auto at = std::find(objects.begin(), objects.end(), object);
        if (at != objects.end())
            objects.erase(at);
    }
    bool ShouldDestroySource(ZevObject*, ZevObject*, bool recursive) override { return recursive; }
    const char* Localize(const char* id, const char* defaultText) override { return defaultText ? defaultText : id; }
    void EmitMessage(ZevMessage* message) override
    {
        ++emittedMessages;
        message->Destroy();
    }
    ZevManager* GetManager() override { return nullptr; }

    void DestroyAll()
    {
        while (!objects.empty())
            objects.back()->Destroy(false);
    }

    std::vector<ZevObject*> objects;
    int emittedMessages = 0;

private:
    std::map<const ZevClassIdInfo*, Allocator> mAllocators;
};

// An event type no object emits.
struct UnrelatedEvent : ZevEvent<UnrelatedEvent> {
    static const char* EventName() { return "TestUnrelatedEvent"; }
};

// Event ids live in a process-wide table for good; taking them before the
// hooks count keeps them out of the leak check.
struct EventIdsTaken {
    EventIdsTaken()
    {
        ZevObjectPropertyChanged::StaticTypeId();
        UnrelatedEvent::StaticTypeId();
    }
};

class ObjectTestWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template <typename T = ZevObject>
    T* Make(const char* name, ZevObject* container = nullptr)
    {
        return static_cast<T*>(manager.CreateNewObjectFromClassId(T::ClassId, name, container, nullptr));
    }

    EventIdsTaken eventIds;
    CountingHooks hooks;
    StandInManager manager;
};

// The data types the world registers, valid during a test.
struct TestTypes {
    static ZevDataType number;      // value type 12
    static ZevDataType integer;     // 10
    static ZevDataType text;        // 18
    static ZevDataType enumeration; // 17
    static ZevDataType compound;    // 0
    static ZevDataType vector;      // 14
    static ZevDataType vector4;     // 15
};

// A document class for the document tests; registered by the world.
class TestDocument : public ZevObject {
public:
    static ZevClassId ClassId;

    TestDocument(ZevManagerInterface* manager, const char* name) : ZevObject(manager, name) {}
    ZevClassId GetClassId() const override { return ClassId; }
    ZevPeripheral* GetPeripheral() override { return peripheral; }

    ZevPeripheral* peripheral = nullptr;
};
