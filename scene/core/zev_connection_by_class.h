#pragma once

// Object questions by class on one side of a property, answered as
// GetSrcObjectCount(ZevCriteria::ObjectType(classId)) and their like answer
// them, without building the criteria on the short sides most objects have.
// Readers ask these of every object they make (its node, its materials,
// its attribute), often the count and then each index.

class ZevClassId;
class ZevObject;
class ZevProperty;

int ZevCountSrcObjectsOfClass(const ZevProperty& property, const ZevClassId& classId);
int ZevCountDstObjectsOfClass(const ZevProperty& property, const ZevClassId& classId);
// Null for an index out of range, negative included.
ZevObject* ZevSrcObjectOfClass(const ZevProperty& property, const ZevClassId& classId, int index);
ZevObject* ZevDstObjectOfClass(const ZevProperty& property, const ZevClassId& classId, int index);

// The same, typed by the class asked for.
template <class T>
int ZevCountSrcObjectsOf(const ZevProperty& property)
{
    return ZevCountSrcObjectsOfClass(property, T::ClassId);
}

template <class T>
int ZevCountDstObjectsOf(const ZevProperty& property)
{
    return ZevCountDstObjectsOfClass(property, T::ClassId);
}

template <class T>
T* ZevSrcObjectOf(const ZevProperty& property, int index)
{
    return static_cast<T*>(ZevSrcObjectOfClass(property, T::ClassId, index));
}

template <class T>
T* ZevDstObjectOf(const ZevProperty& property, int index)
{
    return static_cast<T*>(ZevDstObjectOfClass(property, T::ClassId, index));
}
