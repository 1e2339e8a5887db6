#pragma once

// Subdivision surfaces: one mesh per level, from the base (control) mesh at
// level 0 to the finest at the last; the subdivision itself is computed
// elsewhere. The meshes are separate objects, held as sources of the root
// property so a destroyed mesh drops out and its level reads as null.

#include "scene/core/zev_array.h"
#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"

class ZevMesh;

class ZevSubDiv : public ZevRegisteredClass<ZevSubDiv, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return eSubDiv; }

    // Exactly levelCount levels, new ones empty; a negative count changes nothing.
    void InitSubdivLevel(int levelCount, int scheme = 0, int pattern = 0);
    bool SetBaseMesh(ZevMesh* mesh);
    bool SetFinestMesh(ZevMesh* mesh);
    // Also makes the level current; levels past the count change nothing.
    void SetSubdivLevelMesh(int level, ZevMesh* mesh);

    ZevMesh* GetBaseMesh() const;
    ZevMesh* GetFinestMesh() const;
    ZevMesh* GetMesh(int level) const;
    // The finest mesh when there is one, else the base mesh.
    ZevMesh* GetCurrentMesh() const;

    int GetLevelCount() const { return mLevelCount; }
    int GetCurrentLevel() const { return mCurrentLevel; }
    void SetCurrentLevel(int level) { mCurrentLevel = level; }
    int GetSubdivScheme() const { return mScheme; }
    void SetSubdivScheme(int scheme) { mScheme = scheme; }
    int GetTessPattern() const { return mPattern; }
    void SetTessPattern(int pattern) { mPattern = pattern; }
    int GetDisplaySmoothness() const { return mSmoothness; }
    void SetDisplaySmoothness(int smoothness) { mSmoothness = smoothness; }

private:
    // The entry while its mesh still exists; compared by address only.
    ZevMesh* Live(int level) const;
    void Store(int level, ZevMesh* mesh);
    void RefreshCache();

    ZevArray<ZevMesh*> mLevels;
    ZevMesh* mBaseMesh = nullptr;
    ZevMesh* mFinestMesh = nullptr;
    int mCurrentLevel = 0;
    int mLevelCount = 0;
    int mScheme = 0;
    int mPattern = 0;
    int mSmoothness = 0;
};
