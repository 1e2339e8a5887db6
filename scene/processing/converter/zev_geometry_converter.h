#pragma once

// The toolkit's geometry-processing service: a small object bound to one
// manager, through which everything it creates is made. It keeps nothing
// else between calls, so one converter may serve any number of operations
// in sequence. Callers make it on the stack.

class ZevManager;

class ZevGeometryConverter {
public:
    explicit ZevGeometryConverter(ZevManager* manager) : mManager(manager) {}
    ~ZevGeometryConverter() = default;
    ZevGeometryConverter(const ZevGeometryConverter&) = delete;
    ZevGeometryConverter& operator=(const ZevGeometryConverter&) = delete;

    ZevManager* GetManager() const { return mManager; }

private:
    ZevManager* mManager;
};
