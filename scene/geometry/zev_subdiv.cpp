/*
 * Keeps one mesh pointer per level and a matching source connection on the root property. Writes
 * go through Store, which updates both, and reads go through Live, which returns a pointer only
 * while its mesh is still connected.
 */
#include "scene/geometry/zev_subdiv.h"

#include "scene/geometry/zev_mesh.h"

ZevMesh* ZevSubDiv::Live(int level) const
{
    const ZevMesh* const* entry = mLevels.GetAt(level);
    if (!entry || !*entry)
        return nullptr;
    const ZevProperty root = GetRootProperty();
    const int sources = root.GetSrcObjectCount();
    for (int i = 0; i < sources; ++i)
        if (root.GetSrcObject(i) == *entry)
            return const_cast<ZevMesh*>(*entry);
    return nullptr;
}

void ZevSubDiv::Store(int level, ZevMesh* mesh)
{
    if (level < 0)
        return;
    if (level >= mLevels.GetCount() && !mLevels.Resize(level + 1))
        return;
    // Read before the slot is overwritten, since Live looks at the slot itself.
    ZevMesh* previous = Live(level);
    mLevels[level] = mesh;
    if (mesh && !GetRootProperty().IsConnectedSrcObject(mesh))
        GetRootProperty().ConnectSrcObject(mesh, 0);
    if (!previous || previous == mesh)
        return;
    // One mesh may fill several levels and shares a single connection. If it sits at levels 0 and
    // 2, replacing level 2 must leave it connected for level 0.
    for (int i = 0; i < mLevels.GetCount(); ++i)
        if (mLevels[i] == previous)
            return;
    GetRootProperty().DisconnectSrcObject(previous);
}

void ZevSubDiv::RefreshCache()
{
    mBaseMesh = Live(0);
    mFinestMesh = Live(mLevelCount - 1);
}

void ZevSubDiv::InitSubdivLevel(int levelCount, int scheme, int pattern)
{
    if (levelCount < 0)
        return;
    mLevelCount = levelCount;
    mScheme = scheme;
    mPattern = pattern;
    // Cut levels are emptied before the array shrinks, so their meshes get disconnected. Going
    // from 4 levels to 2 clears levels 2 and 3.
    for (int i = levelCount; i < mLevels.GetCount(); ++i)
        Store(i, nullptr);
    mLevels.Resize(levelCount);
    RefreshCache();
}

bool ZevSubDiv::SetBaseMesh(ZevMesh* mesh)
{
    if (mLevelCount > 0)
        Store(0, mesh);
    RefreshCache();
    return true;
}

bool ZevSubDiv::SetFinestMesh(ZevMesh* mesh)
{
    if (mLevelCount > 0)
        Store(mLevelCount - 1, mesh);
    RefreshCache();
    return true;
}

void ZevSubDiv::SetSubdivLevelMesh(int level, ZevMesh* mesh)
{
    if (level >= mLevelCount)
        return;
    Store(level, mesh);
    RefreshCache();
    mCurrentLevel = level;
}

ZevMesh* ZevSubDiv::GetBaseMesh() const { return Live(0); }

ZevMesh* ZevSubDiv::GetFinestMesh() const { return Live(mLevelCount - 1); }

ZevMesh* ZevSubDiv::GetMesh(int level) const { return Live(level); }

ZevMesh* ZevSubDiv::GetCurrentMesh() const
{
    if (mLevels.GetCount() == 0)
        return nullptr;
    ZevMesh* finest = Live(mLevelCount - 1);
    return finest ? finest : Live(0);
}
