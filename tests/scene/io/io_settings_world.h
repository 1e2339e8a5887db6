#pragma once

// Fixture for IO settings tests: registered data types, the two classes
// involved and a stand-in manager that creates and finally destroys the
// settings objects. Every toolkit block is counted; a test leaves none.

#include "tests/scene/core/counting_hooks.h"

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_data_type_registry.h"
#include "scene/core/zev_manager_interface.h"
#include "scene/core/zev_message.h"
#include "scene/core/zev_symbol.h"
#include "scene/io/zev_io_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

class IOSettingsManager : public ZevManagerInterface {
public:
    ZevObject* CreateNewObjectFromClassId(const ZevClassId& classId, const char* name, ZevObject* container,
                                          const ZevObject* cloneSource) override
    {
        // Only settings objects can be made here; a request for another class gets null.
        if (classId != ZevIOSettings::ClassId)
            return nullptr;
        ZevObject* object = ZevNewObject<ZevIOSettings>(this, name, cloneSource);
        object->SetRuntimeClassId(classId);
        // With a container the new object becomes its child; without one it stands alone. Either
        // way it joins the list that DestroyAll works through.
        if (container)
            container->GetRootProperty().ConnectSrcObject(object, 0);
        objects.push_back(object);
        return object;
    }
    void RemoveObject(ZevObject* object) override
    {
        // An object that is not in the list is simply ignored.
        objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
    }
    bool ShouldDestroySource(ZevObject*, ZevObject*, bool recursive) override { return recursive; }
    const char* Localize(const char* id, const char* defaultText) override { return defaultText ? defaultText : id; }
    // The message is handed over with the call, so it is destroyed here to keep the block count
    // even.
    void EmitMessage(ZevMessage* message) override { message->Destroy(); }
    ZevManager* GetManager() override { return nullptr; }

    void DestroyAll()
    {
        // The loop ends because destroying an object leads back to RemoveObject, which shrinks the
        // list. Asking for the last entry afresh each time also copes with one Destroy removing
        // several objects.
        while (!objects.empty())
            objects.back()->Destroy(false);
    }

    std::vector<ZevObject*> objects;
};

class IOSettingsWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZevNameSymbolTable::Create();
        ASSERT_TRUE(ZevRegisterDataTypes());
        // The base class id comes first because the settings id names it as its parent.
        ZevObject::ClassId = ZevClassId("ZevObject", ZevClassId(), nullptr, "Object");
        ZevIOSettings::ClassId = ZevClassId("ZevIOSettings", ZevObject::ClassId, nullptr);
    }
    void TearDown() override
    {
        manager.DestroyAll();
        ZevQueryRegistry::Destroy();
        ZevIOSettings::ClassId.Destroy();
        ZevObject::ClassId.Destroy();
        ZevUnregisterDataTypes();
        ZevNameSymbolTable::Destroy();
        // The count is taken after everything is released, so whatever remains is a leak from the
        // test.
        EXPECT_EQ(hooks.LiveBlocks(), 0u) << "toolkit blocks left alive";
        EXPECT_EQ(hooks.ForeignFrees(), 0u);
    }

    ZevIOSettings* MakeSettings(const char* name = "IOSRoot") { return ZevIOSettings::Create(&manager, name); }

    // Declared before the manager, the hooks are constructed first and destroyed last, so they
    // cover the manager's whole life.
    CountingHooks hooks;
    IOSettingsManager manager;
};
