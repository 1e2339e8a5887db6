#include "scene/formats/collada/collada_renaming_strategy.h"

#include "scene/core/zev_object.h"
#include "scene/model/zev_scene.h"

namespace {

template <typename Rename>
void RenameColladaSceneObjects(ZevScene* scene, Rename rename)
{
    const ZevProperty& root = scene->GetRootProperty();
    const int count = root.GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        ZevObject* object = root.GetSrcObject(i);
        if (!object)
            continue;
        ZevObjectName name(object->GetName());
        rename(name);
        object->SetName(name.GetCurrentName());
        object->SetNameSpace(ZevString(name.GetNameSpace()));
    }
}

} // namespace

ColladaRenamingStrategy::ColladaRenamingStrategy() : ZevRenamingStrategy(':') {}

ColladaRenamingStrategy::~ColladaRenamingStrategy() { ColladaRenamingStrategy::CleanUp(); }

void ColladaRenamingStrategy::CleanUp() { ZevRenamingStrategy::CleanUp(); }

bool ColladaRenamingStrategy::EncodeString(ZevObjectName& name, bool plainKey)
{
    SetNamesCaseSensitive(true);
    ZevString current(name.GetCurrentName());
    EncodeSpecialChars(current, true, "-_.");
    name.SetCurrentName(current);
    const ZevString key = plainKey ? current : ZevString(name.GetPrefix()) + current;
    bool clashed = false;
    if (NameEntry* entry = FindName(key)) {
        const int uses = ++entry->count;
        ZevString working = plainKey ? entry->name : current;
        EncodeDuplicate(working, uses);
        name.SetCurrentName(working);
        clashed = true;
    }
    const ZevString stored = plainKey ? ZevString(name.GetCurrentName())
                                      : ZevString(name.GetPrefix()) + name.GetCurrentName();
    AddName(stored, 0);
    return clashed;
}

bool ColladaRenamingStrategy::DecodeString(ZevObjectName& name)
{
    ZevString current(name.GetCurrentName());
    DecodeSpecialChars(current);
    name.SetCurrentName(current);
    const bool duplicate = DecodeDuplicate(current);
    const bool cased = DecodeCaseInsensitive(current);
    if (duplicate || cased)
        name.SetCurrentName(current);
    return duplicate || cased;
}

bool ColladaRenamingStrategy::EncodeScene(ZevScene* scene)
{
    if (scene)
        RenameColladaSceneObjects(scene, [this](ZevObjectName& name) { EncodeString(name, false); });
    return true;
}

bool ColladaRenamingStrategy::DecodeScene(ZevScene* scene)
{
    if (scene)
        RenameColladaSceneObjects(scene, [this](ZevObjectName& name) { DecodeString(name); });
    return true;
}
