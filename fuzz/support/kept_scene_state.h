// What the scene targets' manager lists, as text: each object and document
// by class and name, the values of their plain properties, a document's
// takes and the stack it plays, a curve's keys and the IO settings' timing
// records. Two texts that differ show what an input changed in what the
// target keeps (a take, a key, a rate), which a count of objects misses.
// Header-only: only the scene targets, which link the scene libraries, use it.
#pragma once

#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_take_info.h"

#include <cstdio>
#include <string>

namespace fuzz {

inline void DescribeKeptValue(std::string& text, const ZevProperty& property)
{
    char value[64] = "";
    switch (property.GetPropertyDataType().GetType()) {
    case eZevTypeBool:
        std::snprintf(value, sizeof(value), "%d", property.Get<bool>() ? 1 : 0);
        break;
    case eZevTypeInteger:
    case eZevTypeEnum:
        std::snprintf(value, sizeof(value), "%d", property.Get<int>());
        break;
    case eZevTypeFloat:
    case eZevTypeDouble:
        std::snprintf(value, sizeof(value), "%.17g", property.Get<double>());
        break;
    case eZevTypeTime:
        std::snprintf(value, sizeof(value), "%lld", static_cast<long long>(property.Get<ZevTime>().Get()));
        break;
    case eZevTypeString:
        text += property.Get<ZevString>().Buffer();
        return;
    default:
        return;
    }
    text += value;
}

inline void DescribeKeptObject(std::string& text, const ZevObject& object)
{
    text += object.GetTypeName();
    text += " \"";
    text += object.GetName();
    text += "\"\n";
    for (ZevProperty property = object.GetFirstProperty(); property.IsValid();
         property = object.GetNextProperty(property)) {
        text += "  ";
        text += property.GetHierarchicalName().Buffer();
        text += " = ";
        DescribeKeptValue(text, property);
        text += "\n";
    }
    char line[96];
    if (object.GetClassId().Is(ZevDocument::ClassId)) {
        const ZevDocument& document = static_cast<const ZevDocument&>(object);
        std::snprintf(line, sizeof(line), "  takes %d\n", document.GetTakeInfoCount());
        text += line;
        if (const ZevTakeInfo* take = document.GetTakeInfo(document.ActiveAnimStackName.Get())) {
            std::snprintf(line, sizeof(line), "  playing take %lld to %lld\n",
                          static_cast<long long>(take->mLocalTimeSpan.GetStart().Get()),
                          static_cast<long long>(take->mLocalTimeSpan.GetStop().Get()));
            text += line;
        }
    }
    if (object.GetClassId().Is(ZevAnimCurve::ClassId)) {
        const ZevAnimCurve& curve = static_cast<const ZevAnimCurve&>(object);
        for (int k = 0; k < curve.KeyGetCount(); ++k) {
            std::snprintf(line, sizeof(line), "  key %lld %.9g\n", static_cast<long long>(curve.KeyGetTime(k).Get()),
                          curve.KeyGetValue(k));
            text += line;
        }
    }
    if (object.GetClassId().Is(ZevIOSettings::ClassId)) {
        ZevIOSettings& settings = const_cast<ZevIOSettings&>(static_cast<const ZevIOSettings&>(object));
        std::snprintf(line, sizeof(line), "  import time mode %u, export time mode %u, held skeletons %d %d\n",
                      settings.GetImportInfo().timeMode, settings.GetExportInfo().timeMode,
                      settings.GetImportInfo().asfDocument ? 1 : 0, settings.GetExportInfo().asfDocument ? 1 : 0);
        text += line;
    }
}

inline std::string DescribeKeptObjects(const ZevManager& manager)
{
    std::string text;
    for (int i = 0; i < manager.GetDocumentCount(); ++i)
        DescribeKeptObject(text, *manager.GetDocumentObject(i));
    for (int i = 0; i < manager.GetObjectCount(); ++i)
        DescribeKeptObject(text, *manager.GetObject(i));
    return text;
}

} // namespace fuzz
