#pragma once

// The shading part of a round-trip comparison: a node's materials in
// order, each with its class and every property the expected one holds.

#include "scene/core/zev_property.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"

#include <string>
#include <vector>

inline void Zev7CompareObjectProperties(const ZevObject& expected, const ZevObject& actual, const std::string& path,
                                        std::vector<std::string>& differences)
{
    for (ZevProperty property = expected.GetFirstProperty(); property.IsValid();
         property = expected.GetNextProperty(property)) {
        const std::string name = property.GetHierarchicalName().Buffer();
        const ZevProperty other = actual.FindPropertyHierarchical(name.c_str());
        if (!other.IsValid())
            differences.push_back(path + "." + name + ": missing");
        else if (!other.CompareValue(property))
            differences.push_back(path + "." + name + ": value");
    }
}

inline void Zev7CompareNodeMaterials(const ZevNode& expected, const ZevNode& actual, const std::string& path,
                                     std::vector<std::string>& differences)
{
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
        if (!(a->GetClassId() == b->GetClassId()))
            differences.push_back(at + ": class " + b->GetTypeName());
        Zev7CompareObjectProperties(*a, *b, at, differences);
    }
}
