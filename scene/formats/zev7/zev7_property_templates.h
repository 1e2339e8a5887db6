#pragma once

// The property templates a file's Definitions give per class: one hidden
// object per class whose property values and flags complete every object
// of that class read afterwards. The map owns its template objects.

#include "scene/core/zev_class_id.h"
#include "scene/core/zev_property.h"

#include <map>
#include <string>
#include <vector>

class ZevObject;

class Zev7PropertyTemplateMap {
public:
    Zev7PropertyTemplateMap() = default;
    ~Zev7PropertyTemplateMap() { Clear(); }
    Zev7PropertyTemplateMap(const Zev7PropertyTemplateMap&) = delete;
    Zev7PropertyTemplateMap& operator=(const Zev7PropertyTemplateMap&) = delete;

    // Destroys every template object.
    void Clear();
    // The first template of a class stays: false (and the object is
    // destroyed) when the class has one already.
    bool Add(const ZevClassId& classId, ZevObject* templateObject);
    ZevObject* Find(const ZevClassId& classId) const;
    bool IsEmpty() const { return mTemplates.empty(); }

    // Copies into the object what its runtime class's template sets
    // locally: values the object lacks, flags it does not set itself,
    // properties it does not have. False when the class has no template.
    bool ApplyTo(ZevObject* object) const;

private:
    struct ClassOrder {
        bool operator()(const ZevClassId& a, const ZevClassId& b) const { return a.GetInfo() < b.GetInfo(); }
    };
    // A template property that sets its value or flags locally.
    struct LocalProperty {
        ZevProperty source;
        bool localValue;
        bool localFlags;
        bool parentIsRoot;
        std::string name;
        std::string parentName;
    };
    // The local properties of a template in the order of a walk, found
    // at its first use: most of a template's properties inherit both, and
    // walking them all again for every object cost more than the rest.
    const std::vector<LocalProperty>& LocalPropertiesOf(const ZevObject& templateObject) const;

    std::map<ZevClassId, ZevObject*, ClassOrder> mTemplates;
    mutable std::map<const ZevObject*, std::vector<LocalProperty>> mLocalProperties;
};
