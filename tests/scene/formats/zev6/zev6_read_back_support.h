#pragma once

// Reading written ZEV 6 files back into new scenes for the reader's tests:
// the whole read as an importer drives it (open, options, read, close),
// with a chance to edit the take list first, and members found by name.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <cstring>
#include <functional>
#include <string>

// The scene's first member of the class with the name; null when none.
template <typename T>
T* Zev6MemberNamed(ZevScene* scene, const char* name)
{
    for (int i = 0; i < scene->GetSrcObjectCount<T>(); ++i) {
        T* member = scene->GetSrcObject<T>(i);
        if (std::strcmp(member->GetName(), name) == 0)
            return member;
    }
    return nullptr;
}

class Zev6ReadBackTest : public Zev6Test {
protected:
    // Opens, reads the options (the take list), lets the caller edit the
    // take list, reads into a new scene; null when a step fails.
    ZevScene* ReadBack(const std::string& name, const std::function<void(ZevArray<ZevTakeInfo*>&)>& edit = {})
    {
        readStatus.Clear();
        ZevScene* read = ZevScene::Create(manager, "read");
        Zev6FileReader reader(*manager, nullptr, 0, readStatus);
        reader.SetIOSettings(settings);
        if (!reader.FileOpen(Path(name).c_str()) || !reader.GetReadOptions(true))
            return nullptr;
        if (edit)
            edit(*reader.GetTakeInfo());
        const bool ok = reader.Read(read);
        reader.FileClose();
        return ok ? read : nullptr;
    }

    // A stack of the name with one layer; the layer.
    ZevAnimLayer* Stack(const char* name)
    {
        ZevAnimStack* stack = ZevAnimStack::Create(scene, name);
        ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
        stack->ConnectMember(layer);
        return layer;
    }
};
