#pragma once

// Steps the deformer classes and their shapes share: replacing the one
// destination of a class, creating the object a clone is filled into, and
// recording a clone in a clone set.

class ZevClassId;
class ZevObject;

// The current destination of the class is replaced by the object; the same
// object changes nothing; null only disconnects. The connection's result.
bool ZevReplaceDstObject(ZevObject& owner, const ZevClassId& classId, ZevObject* object);

// A new object of the source's class with its name, in its manager and
// connected to the container; null (and nothing left behind) unless it is
// of the required class.
ZevObject* ZevCreateCloneOf(const ZevObject& source, ZevObject* container, const ZevClassId& required);

// Enters the pair as an independent copy fed by its sources' clones.
void ZevRecordClone(void* cloneSet, ZevObject* original, ZevObject* clone);
