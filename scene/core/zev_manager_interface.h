#pragma once

// What an object needs of the manager that created it. The manager class
// derives from this; until it exists, tests and tools supply their own.

class ZevClassId;
class ZevManager;
class ZevMessage;
class ZevObject;

class ZevManagerInterface {
public:
    // Allocates through the class, stores the runtime class id, links the
    // object into the container and lists it; null when the class cannot
    // allocate.
    virtual ZevObject* CreateNewObjectFromClassId(const ZevClassId& classId, const char* name,
                                                  ZevObject* container = nullptr,
                                                  const ZevObject* cloneSource = nullptr) = 0;
    // Takes the object out of the manager's lists (it is not destroyed).
    virtual void RemoveObject(ZevObject* object) = 0;
    // Whether a source object is destroyed together with the object.
    virtual bool ShouldDestroySource(ZevObject* object, ZevObject* source, bool recursive) = 0;
    // The translation of the id; the default text, else the id, when none.
    virtual const char* Localize(const char* id, const char* defaultText) = 0;
    // Takes the message: it is emitted to every emitter and then released.
    virtual void EmitMessage(ZevMessage* message) = 0;
    // The full manager; null for a stand-in.
    virtual ZevManager* GetManager() = 0;

protected:
    ~ZevManagerInterface() = default;
};
