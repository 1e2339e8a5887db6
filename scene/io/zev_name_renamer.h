#pragma once

// Renamers rewrite one object name record at a time for file formats whose
// names are flat or restricted. ZevUniqueNameRenamer gives every repeated
// name a numeric suffix (Box, Box1, Box2); the name-clash renamer
// (zev_name_clash_renamer.h) rewrites names reversibly.

#include "scene/core/zev_array.h"
#include "scene/core/zev_object_name.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_string.h"

class ZevNameRenamer {
public:
    virtual ~ZevNameRenamer() = default;
    virtual void Clear() = 0;
    // True when the current name changed.
    virtual bool Rename(ZevObjectName& name) = 0;
    // A new renamer from ZevMalloc, released with Destroy; null when the
    // kind cannot be copied.
    virtual ZevNameRenamer* Clone() = 0;

    // Releases a renamer made by Clone.
    static void Destroy(ZevNameRenamer* renamer);

protected:
    struct NameCount {
        ZevString name;
        int count;
    };
};

class ZevUniqueNameRenamer : public ZevNameRenamer {
public:
    ZevUniqueNameRenamer() = default;
    ~ZevUniqueNameRenamer() override;
    ZevUniqueNameRenamer(const ZevUniqueNameRenamer&) = delete;
    ZevUniqueNameRenamer& operator=(const ZevUniqueNameRenamer&) = delete;

    void Clear() override;
    // A name met before (exactly) gets the next count after it; new names
    // are not remembered, so an object named Box1 keeps its name.
    bool Rename(ZevObjectName& name) override;
    ZevNameRenamer* Clone() override;

private:
    ZevArray<NameCount*> mEntries;
    ZevSortedNameMap mByName{20};
};
