#pragma once

// How records find their classes and how writers gather objects by class:
// a class for a record's type and subtype (a runtime class registered when
// nothing fits), the creation of one record's object of a known class,
// and the depth-ordered collection of a document tree's objects.

#include "scene/core/zev_array.h"
#include "scene/core/zev_class_id.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/formats/zev7/zev7_property_templates.h"

// Limits how many runtime classes one read may register, and which texts
// may name one.
class Zev7RuntimeClassBudget {
public:
    static constexpr int kDefaultClassesPerRead = 256;
    static constexpr int kMaximumNameLength = 255;

    explicit Zev7RuntimeClassBudget(int classes = kDefaultClassesPerRead) : mRemaining(classes) {}
    // Printable texts of at most 255 bytes while the budget lasts; takes one.
    bool Allow(const char* typeName, const char* subtypeName);
    int GetRemaining() const { return mRemaining; }

private:
    int mRemaining;
};

// The lookups that do not register: the definition alias, the ZEV type and
// subtype pair, the subtype as a class name, the type as a class name. A
// class found outside base is passed over.
ZevClassId Zev7FindClassForZevType(const ZevClassId& base, const char* typeName, const char* subtypeName);

// The class for a record, registering "type_subtype" under base when no
// lookup finds one. Never a class outside base; null when registration is
// refused by the budget (no budget: always allowed).
ZevClassId Zev7ClassIdForZevType(const ZevClassId& base, const char* typeName, const char* subtypeName,
                                 ZevManager& manager, Zev7RuntimeClassBudget* budget = nullptr);

template <typename Base>
ZevClassId ClassIdForZevType(const char* typeName, const char* subtypeName, ZevManager& manager,
                             Zev7RuntimeClassBudget* budget = nullptr)
{
    return Zev7ClassIdForZevType(Base::ClassId, typeName, subtypeName, manager, budget);
}

// The object for one record of class T: a clone of (or, when its content
// cannot be loaded, the very) referenced object, else a new object of the
// definition class or of T. The templates complete what was made. Null
// when nothing of class T could be made; a made object of the wrong class
// is destroyed.
ZevObject* Zev7CreateObjectOfClass(const ZevClassId& classId, ZevManager& manager, const char* name,
                                   ZevObject* referencedObject, const Zev7PropertyTemplateMap* templates,
                                   const char* definitionClassName);

template <typename T>
T* Zev7CreateObjectOfClassT(ZevManager& manager, const char* name, ZevObject* referencedObject,
                            const Zev7PropertyTemplateMap* templates, const char* definitionClassName = "")
{
    return static_cast<T*>(
        Zev7CreateObjectOfClass(T::ClassId, manager, name, referencedObject, templates, definitionClassName));
}

// The object for a record that names a referenced object: a clone of it
// (named after the record) when its content is or can be loaded, else the
// very object; without one, a new object of the class. The templates
// complete what was made. The class of the result is not tested.
ZevObject* Zev7CreateObjectFromReference(ZevManager& manager, const char* name, ZevObject* referencedObject,
                                         const ZevClassId& classId, const Zev7PropertyTemplateMap* templates);

// Number of property-template objects above an object (0 for none).
int Zev7GetPropertyTemplateDepth(const ZevObject* object);

struct Zev7CollectedObject {
    ZevObject* object;
    int depth;
};
using Zev7CollectedObjectList = ZevArray<Zev7CollectedObject>;

// Decides whether a source object of the class is collected.
class Zev7CollectFilter {
public:
    virtual ~Zev7CollectFilter() = default;
    virtual bool Accept(ZevObject* object) const = 0;
};

// Appends the objects of classId in the document tree, shallower
// property-template chains first, the top document before its
// sub-documents at equal depth.
void Zev7CollectObjectsOfClass(const ZevClassId& classId, ZevObject* document, Zev7CollectedObjectList& list,
                               const Zev7CollectFilter* filter = nullptr);

// Skips one object (the node writer leaves out the scene's root node).
class Zev7ExcludeObjectFilter : public Zev7CollectFilter {
public:
    explicit Zev7ExcludeObjectFilter(const ZevObject* excluded) : mExcluded(excluded) {}
    bool Accept(ZevObject* object) const override { return object != mExcluded; }

private:
    const ZevObject* mExcluded;
};
