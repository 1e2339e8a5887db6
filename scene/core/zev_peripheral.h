#pragma once

// Off-load peripherals: where a document puts the content of its objects
// when it is unloaded to save memory, and where it comes back from.

class ZevStream;

// What a peripheral needs of an object whose content it keeps. The object
// decides what its content is and writes it to, or reads it from, the
// stream it is handed.
class ZevOffloadable {
public:
    virtual bool IsContentLoaded() const = 0;
    virtual bool WriteContent(ZevStream* stream) = 0;
    // The stream stands at the first byte of the content.
    virtual bool ReadContent(ZevStream* stream) = 0;

protected:
    ~ZevOffloadable() = default;
};

class ZevPeripheral {
public:
    virtual ~ZevPeripheral() = default;
    // Forgets all content held; false when the peripheral cannot work after.
    virtual bool Reset() = 0;
    // True only when the content is kept and can come back: the caller then
    // drops it from the object.
    virtual bool UnloadContentOf(ZevOffloadable* object) = 0;
    virtual bool LoadContentOf(ZevOffloadable* object) = 0;
    virtual bool CanUnloadContentOf(ZevOffloadable* object) = 0;
    virtual bool CanLoadContentOf(ZevOffloadable* object) = 0;
};

// Keeps nothing, so it never takes content: answering success would have
// the caller drop content that could not come back.
class ZevNullPeripheral : public ZevPeripheral {
public:
    bool Reset() override { return true; }
    bool UnloadContentOf(ZevOffloadable*) override { return false; }
    bool LoadContentOf(ZevOffloadable*) override { return false; }
    bool CanUnloadContentOf(ZevOffloadable*) override { return false; }
    bool CanLoadContentOf(ZevOffloadable*) override { return false; }
};

// The two process-wide peripherals, made by the first manager's set-up
// (each only when missing) and destroyed by the last manager's teardown.
void ZevCreateGlobalPeripherals();
void ZevDestroyGlobalPeripherals();
// Null outside that span.
ZevPeripheral* ZevGetGlobalNullPeripheral();
ZevPeripheral* ZevGetGlobalTempFilePeripheral();
