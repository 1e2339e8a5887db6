// The life of many toolkit objects, as a converted scene has them: each is
// created with 20 properties, gets its own values, is linked into a scene
// object and to its neighbour, and is destroyed again. Time per object
// should not grow with the number of objects; peak toolkit memory is
// reported per object.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_class_id.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_manager_interface.h"
#include "scene/core/zev_message.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property_changed_event.h"
#include "scene/core/zev_symbol.h"

#include "bench/toolkit_memory_meter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPropertyCount = 20;

using MemoryMeter = ToolkitMemoryMeter;

ZevDataType gNumber;

class BenchThing : public ZevObject {
public:
    static ZevClassId ClassId;

    BenchThing(ZevManagerInterface* manager, const char* name) : ZevObject(manager, name) {}
    ZevClassId GetClassId() const override { return ClassId; }

    void ConstructProperties(bool forceSet) override
    {
        static const std::vector<std::string> names = [] {
            std::vector<std::string> list;
            for (int i = 0; i < kPropertyCount; ++i)
                list.push_back("Value" + std::to_string(i));
            return list;
        }();
        for (int i = 0; i < kPropertyCount; ++i) {
            values[i] = ZevProperty::Create(this, gNumber, names[static_cast<size_t>(i)].c_str());
            if (forceSet)
                values[i].Set(0.0);
        }
    }

    ZevProperty values[kPropertyCount];
};

ZevClassId BenchThing::ClassId;

// Creates the bench classes; lists nothing, since the bench destroys
// everything it makes itself.
class BenchManager : public ZevManagerInterface {
public:
    ZevObject* CreateNewObjectFromClassId(const ZevClassId& classId, const char* name, ZevObject* container,
                                          const ZevObject* cloneSource) override
    {
        ZevObject* object = classId == BenchThing::ClassId ? ZevNewObject<BenchThing>(this, name, cloneSource)
                                                            : ZevNewObject<ZevObject>(this, name, cloneSource);
        object->SetRuntimeClassId(classId);
        if (container)
            container->GetRootProperty().ConnectSrcObject(object, 0);
        return object;
    }
    void RemoveObject(ZevObject*) override {}
    bool ShouldDestroySource(ZevObject*, ZevObject*, bool) override { return false; }
    const char* Localize(const char* id, const char* defaultText) override { return defaultText ? defaultText : id; }
    void EmitMessage(ZevMessage* message) override { message->Destroy(); }
    ZevManager* GetManager() override { return nullptr; }
};

// What a manager sets up once: names, data type and classes.
struct World {
    World()
    {
        ZevNameSymbolTable::Create();
        gNumber = ZevDataType("Number", eZevTypeDouble);
        ZevObject::ClassId = ZevClassId("ZevObject", ZevClassId(), nullptr, "Object");
        BenchThing::ClassId = ZevClassId("BenchThing", ZevObject::ClassId, nullptr, "Model");
    }
    ~World()
    {
        ZevQueryRegistry::Destroy();
        BenchThing::ClassId.Destroy();
        ZevObject::ClassId.Destroy();
        gNumber.Destroy();
        ZevNameSymbolTable::Destroy();
    }
};

// One full life: create, set, connect, destroy. False when links were not
// made or not undone.
bool RunRound(BenchManager& manager, std::vector<BenchThing*>& objects)
{
    const int count = static_cast<int>(objects.size());
    ZevObject* scene = manager.CreateNewObjectFromClassId(ZevObject::ClassId, "Scene", nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
        auto* object = static_cast<BenchThing*>(
            manager.CreateNewObjectFromClassId(BenchThing::ClassId, "Thing", scene, nullptr));
        for (int k = 0; k < kPropertyCount; ++k)
            object->values[k].Set(static_cast<double>(i + k + 1));
        if (i > 0)
            object->values[0].ConnectDstProperty(objects[static_cast<size_t>(i - 1)]->values[1]);
        objects[static_cast<size_t>(i)] = object;
    }
    bool ok = scene->GetRootProperty().GetSrcObjectCount() == count;
    for (BenchThing* object : objects)
        object->Destroy();
    ok = ok && scene->GetRootProperty().GetSrcCount() == 0;
    scene->Destroy();
    return ok;
}

void BM_ObjectLifeCycle(benchmark::State& state)
{
    // Process-wide entries made on first use outlive the metered hooks.
    ZevObjectPropertyChanged::StaticTypeId();
    MemoryMeter::Install();
    const auto count = static_cast<int>(state.range(0));
    size_t peak = 0;
    bool ok = true;
    {
        World world;
        BenchManager manager;
        std::vector<BenchThing*> objects(static_cast<size_t>(count));
        const size_t baseline = MemoryMeter::live;
        MemoryMeter::peak = baseline;
        // An untimed round first, so that no size is timed on memory the
        // process touches for the first time.
        ok = RunRound(manager, objects);
        peak = MemoryMeter::peak - baseline;
        for (auto _ : state)
            ok = RunRound(manager, objects) && ok;
    }
    ZevSetMallocHandler(nullptr);
    ZevSetCallocHandler(nullptr);
    ZevSetReallocHandler(nullptr);
    ZevSetFreeHandler(nullptr);
    if (!ok)
        state.SkipWithError("links were not made or not undone");
    // Seconds per object (create, set, connect, destroy).
    state.counters["per_object"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_bytes_per_object"] = static_cast<double>(peak) / count;
}

} // namespace

BENCHMARK(BM_ObjectLifeCycle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
