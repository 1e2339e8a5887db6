#include "scene/formats/collada/collada_renaming_strategy.h"

#include "scene/core/zev_object.h"
#include "scene/core/zev_xml_document_writer.h"
#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <libxml/tree.h>

#include <cstdio>
#include <cstring>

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
        rename(*object, name);
        object->SetName(name.GetCurrentName());
        object->SetNameSpace(ZevString(name.GetNameSpace()));
    }
}

void AppendByteCode(ZevString& text, unsigned char byte)
{
    char code[16];
    std::snprintf(code, sizeof code, "ZEVASC%.3u", static_cast<unsigned>(byte));
    text += code;
}

bool StartsWith(const char* text, const char* lead) { return std::strncmp(text, lead, std::strlen(lead)) == 0; }

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An XML id starts with a letter or "_": a leading "-" or "." the name
// encoding keeps is coded as well.
void CodeLeadingMark(ZevString& name)
{
    if (name.IsEmpty() || (name[0] != '-' && name[0] != '.'))
        return;
    ZevString coded;
    AppendByteCode(coded, static_cast<unsigned char>(name[0]));
    name = coded + name.Mid(1);
}

} // namespace

const char* ColladaIdFamily(const ZevObject& object)
{
    const ZevClassId classId = object.GetClassId();
    if (classId.Is(ZevNode::ClassId) || classId.Is(ZevSurfaceMaterial::ClassId) || classId.Is(ZevCamera::ClassId) ||
        classId.Is(ZevLight::ClassId) || classId.Is(ZevShape::ClassId))
        return "";
    if (classId.Is(ZevTexture::ClassId))
        return "texture:";
    if (classId.Is(ZevDisplayLayer::ClassId))
        return "layer:";
    return nullptr;
}

ZevString ColladaNameAttribute(const char* given)
{
    if (!given || !given[0])
        return ZevString();
    ZevString decoded(given);
    const bool tags = ZevRenamingStrategy::DecodeDuplicate(decoded) || ZevRenamingStrategy::DecodeCaseInsensitive(decoded);
    const bool codes = ZevRenamingStrategy::DecodeSpecialChars(decoded);
    // The XML library takes a byte that is no UTF-8 for a character.
    ZevXmlTextChanges unheld;
    ZevXmlHoldableText(given, &unheld);
    if (!tags && !codes && !unheld.Any() && xmlValidateNCName(ZevXmlText(given), 0) == 0)
        return ZevString(given);
    ZevString coded;
    const size_t length = std::strlen(given);
    for (size_t i = 0; i < length; ++i) {
        const char* at = given + i;
        const unsigned char c = static_cast<unsigned char>(*at);
        if (StartsWith(at, "ZEVASC") || StartsWith(at, "ZEVCHR") || StartsWith(at, "_ncl1_") ||
            StartsWith(at, "_ncl2_")) {
            AppendByteCode(coded, c);
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        const bool keep = c < 0x80 && (IsAsciiLetter(c) || c == '_' || (i > 0 && (digit || c == '-' || c == '.')));
        if (keep)
            coded += static_cast<char>(c);
        else
            AppendByteCode(coded, c);
    }
    return coded;
}

ColladaRenamingStrategy::ColladaRenamingStrategy() : ZevRenamingStrategy(':') {}

ColladaRenamingStrategy::~ColladaRenamingStrategy() { ColladaRenamingStrategy::CleanUp(); }

void ColladaRenamingStrategy::CleanUp() { ZevRenamingStrategy::CleanUp(); }

bool ColladaRenamingStrategy::EncodeString(ZevObjectName& name, bool plainKey)
{
    SetNamesCaseSensitive(true);
    ZevString current(name.GetCurrentName());
    EncodeSpecialChars(current, true, "-_.");
    CodeLeadingMark(current);
    name.SetCurrentName(current);
    const ZevString prefix = plainKey ? ZevString() : ZevString(name.GetPrefix());
    // An empty name makes no id: it is counted as if met before.
    if (current.IsEmpty() && !FindName(prefix))
        AddName(prefix, 0);
    bool clashed = false;
    if (NameEntry* entry = FindName(prefix + current)) {
        const ZevString base = plainKey ? entry->name : current;
        // A count that gives a name met already (one given with such an
        // end) is passed over.
        ZevString working;
        do {
            working = base;
            EncodeDuplicate(working, ++entry->count);
        } while (FindName(prefix + working));
        name.SetCurrentName(working);
        clashed = true;
    }
    AddName(prefix + name.GetCurrentName(), 0);
    return clashed;
}

bool ColladaRenamingStrategy::DecodeString(ZevObjectName& name)
{
    ZevString current(name.GetCurrentName());
    const bool duplicate = DecodeDuplicate(current);
    const bool cased = DecodeCaseInsensitive(current);
    DecodeSpecialChars(current);
    name.SetCurrentName(current);
    return duplicate || cased;
}

bool ColladaRenamingStrategy::EncodeScene(ZevScene* scene)
{
    if (!scene)
        return true;
    RenameColladaSceneObjects(scene, [this](ZevObject& object, ZevObjectName& name) {
        // An object whose name makes no id keeps it: only "name"
        // attributes hold it.
        const char* family = ColladaIdFamily(object);
        if (!family)
            return;
        // An unnamed camera or light takes its node's name for an id.
        const ZevClassId classId = object.GetClassId();
        if (name.GetCurrentName()[0] == '\0' && (classId.Is(ZevCamera::ClassId) || classId.Is(ZevLight::ClassId)))
            return;
        name.SetPrefix(family);
        EncodeString(name, false);
    });
    return true;
}

bool ColladaRenamingStrategy::DecodeScene(ZevScene* scene)
{
    if (!scene)
        return true;
    RenameColladaSceneObjects(scene, [this](ZevObject&, ZevObjectName& name) { DecodeString(name); });
    ZevObjectName sceneName(scene->GetName());
    DecodeString(sceneName);
    scene->SetName(sceneName.GetCurrentName());
    return true;
}
