/*
 * Compares the materials of two nodes and the textures behind them, appending a line for each
 * difference to the caller's vector. Zev7CompareNodeMaterials pairs materials by index and sends
 * each pair through a property comparison and then a search for connected textures. That search
 * hands layered and plain file textures to their own comparisons, which come back to the shared
 * property comparison for the remaining values. The expected object leads throughout: its
 * properties are looked up by name on the actual one, so additions on the actual side can go
 * unreported. Object lists are indexed only after their counts agree.
 */
#pragma once

// The shading part of a round-trip comparison: a node's materials in
// order, each with its class and every property the expected one holds,
// and the file and layered textures on their properties.

#include "scene/core/zev_property.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"

#include <string>
#include <vector>

// Runs over the expected object's properties and finds each partner by hierarchical name, so order
// does not matter. Unlike the node walk's check of user properties, this one takes in properties
// without the user flag and compares neither data type nor flags.
inline void Zev7CompareObjectProperties(const ZevObject& expected, const ZevObject& actual, const std::string& path,
                                        std::vector<std::string>& differences)
{
    for (ZevProperty property = expected.GetFirstProperty(); property.IsValid();
         property = expected.GetNextProperty(property)) {
        const std::string name = property.GetHierarchicalName().Buffer();
        const ZevProperty other = actual.FindPropertyHierarchical(name.c_str());
        // The value is read only from a valid partner, so a property gives at most one line:
        // missing or value.
        if (!other.IsValid())
            differences.push_back(path + "." + name + ": missing");
        else if (!other.CompareValue(property))
            differences.push_back(path + "." + name + ": value");
    }
}

// What a file texture keeps outside its properties.
inline void Zev7CompareFileTextures(ZevFileTexture& a, ZevFileTexture& b, const std::string& at,
                                    std::vector<std::string>& differences)
{
    if (std::string(a.GetName()) != b.GetName())
        differences.push_back(at + ": name " + b.GetName());
    if (std::string(a.GetFileName()) != b.GetFileName())
        differences.push_back(at + ": file name " + b.GetFileName());
    if (std::string(a.GetMediaName()) != b.GetMediaName())
        differences.push_back(at + ": media " + b.GetMediaName());
    // The two passes cover the U and V components. Each reports on its own, so a texture that
    // differs in both gives the same line twice.
    for (int i = 0; i < 2; ++i) {
        if (a.GetUVTranslation()[i] != b.GetUVTranslation()[i] || a.GetUVScaling()[i] != b.GetUVScaling()[i])
            differences.push_back(at + ": UV translation or scaling");
    }
    if (a.GetCroppingFirst() != b.GetCroppingFirst() || a.GetCroppingSecond() != b.GetCroppingSecond() ||
        a.GetCroppingThird() != b.GetCroppingThird() || a.GetCroppingFourth() != b.GetCroppingFourth())
        differences.push_back(at + ": cropping");
    if (a.GetAlphaSource() != b.GetAlphaSource())
        differences.push_back(at + ": alpha source");
    Zev7CompareObjectProperties(a, b, at, differences);
}

// A layered texture's layers in order, each with its mode and alpha.
inline void Zev7CompareLayeredTextures(ZevLayeredTexture& a, ZevLayeredTexture& b, const std::string& at,
                                       std::vector<std::string>& differences)
{
    if (std::string(a.GetName()) != b.GetName())
        differences.push_back(at + ": name " + b.GetName());
    // The loop below asks both textures for the same layer indices, so it needs equal counts. On a
    // mismatch the layers' textures and the properties are left uncompared as well.
    if (a.GetInputCount() != b.GetInputCount()) {
        differences.push_back(at + ": layer count " + std::to_string(b.GetInputCount()));
        return;
    }
    for (int i = 0; i < a.GetInputCount(); ++i) {
        // Both sides start from the same value of -1, so a getter that leaves its output untouched
        // on one side only shows up against a real mode or alpha on the other.
        int modeA = -1, modeB = -1;
        double alphaA = -1.0, alphaB = -1.0;
        a.GetTextureBlendMode(i, modeA);
        b.GetTextureBlendMode(i, modeB);
        a.GetTextureAlpha(i, alphaA);
        b.GetTextureAlpha(i, alphaB);
        // Alpha is compared exactly, without a tolerance, so even a rounding in the last digit
        // counts as a difference.
        if (modeA != modeB || alphaA != alphaB)
            differences.push_back(at + ": layer " + std::to_string(i) + " mode or alpha");
    }
    // The criteria select sources by the file texture class, which the static_cast below relies
    // on. Sources of another class are not compared in this loop.
    const ZevCriteria textures = ZevCriteria::ObjectType(ZevFileTexture::ClassId);
    const int layers = a.GetRootProperty().GetSrcObjectCount(textures);
    if (layers != b.GetRootProperty().GetSrcObjectCount(textures)) {
        differences.push_back(at + ": layer texture count");
        return;
    }
    // Textures are paired in connection order, so the same two textures connected the other way
    // round are reported as differing.
    for (int i = 0; i < layers; ++i)
        Zev7CompareFileTextures(*static_cast<ZevFileTexture*>(a.GetRootProperty().GetSrcObject(textures, i)),
                                *static_cast<ZevFileTexture*>(b.GetRootProperty().GetSrcObject(textures, i)),
                                at + ":layer", differences);
    Zev7CompareObjectProperties(a, b, at, differences);
}

// Handles the textures connected to each property of an object, where the property comparison
// looks at values only. Layered and file textures are counted separately, since one property may
// hold either kind.
inline void Zev7CompareConnectedTextures(const ZevObject& expected, const ZevObject& actual, const std::string& path,
                                         std::vector<std::string>& differences)
{
    const ZevCriteria textures = ZevCriteria::ObjectType(ZevFileTexture::ClassId);
    const ZevCriteria layeredTextures = ZevCriteria::ObjectType(ZevLayeredTexture::ClassId);
    for (ZevProperty property = expected.GetFirstProperty(); property.IsValid();
         property = expected.GetNextProperty(property)) {
        const std::string name = property.GetHierarchicalName().Buffer();
        const ZevProperty other = actual.FindPropertyHierarchical(name.c_str());
        const int layered = property.GetSrcObjectCount(layeredTextures);
        // With no layered textures expected, the else branch runs its loop zero times, so an
        // invalid partner is never dereferenced there. With some expected, the partner must be
        // valid and hold as many before the loop may index it.
        if (layered > 0 && (!other.IsValid() || other.GetSrcObjectCount(layeredTextures) != layered))
            differences.push_back(path + "." + name + ": layered texture count");
        else
            for (int i = 0; i < layered; ++i)
                Zev7CompareLayeredTextures(*static_cast<ZevLayeredTexture*>(property.GetSrcObject(layeredTextures, i)),
                                           *static_cast<ZevLayeredTexture*>(other.GetSrcObject(layeredTextures, i)),
                                           path + "." + name + ":layered", differences);
        const int count = property.GetSrcObjectCount(textures);
        // A property without expected file textures ends here, so file textures that only the
        // actual property holds are not reported.
        if (count == 0)
            continue;
        // Checked again because the layered check above reports a missing partner but does not
        // leave the loop. A property with both kinds can therefore give two lines.
        if (!other.IsValid() || other.GetSrcObjectCount(textures) != count) {
            differences.push_back(path + "." + name + ": texture count");
            continue;
        }
        for (int i = 0; i < count; ++i)
            Zev7CompareFileTextures(*static_cast<ZevFileTexture*>(property.GetSrcObject(textures, i)),
                                    *static_cast<ZevFileTexture*>(other.GetSrcObject(textures, i)),
                                    path + "." + name + ":texture", differences);
    }
}

inline void Zev7CompareNodeMaterials(const ZevNode& expected, const ZevNode& actual, const std::string& path,
                                     std::vector<std::string>& differences)
{
    // Materials are paired by slot, so a changed order appears as name differences, while a
    // changed count gives one line and ends the comparison for this node.
    if (expected.GetMaterialCount() != actual.GetMaterialCount()) {
        differences.push_back(path + ": material count " + std::to_string(actual.GetMaterialCount()));
        return;
    }
    for (int i = 0; i < expected.GetMaterialCount(); ++i) {
        const ZevSurfaceMaterial* a = expected.GetMaterial(i);
        const ZevSurfaceMaterial* b = actual.GetMaterial(i);
        const std::string at = path + ":material " + a->GetName();
        if (std::string(a->GetName()) != b->GetName())
            differences.push_back(at + ": name " + b->GetName());
        // A differing name or class does not end the pair's comparison; the properties and
        // textures are still compared and may add further lines.
        if (!(a->GetClassId() == b->GetClassId()))
            differences.push_back(at + ": class " + b->GetTypeName());
        Zev7CompareObjectProperties(*a, *b, at, differences);
        Zev7CompareConnectedTextures(*a, *b, at, differences);
    }
}
