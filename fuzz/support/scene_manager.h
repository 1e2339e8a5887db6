// The scene targets' manager: one for the whole run (making one per input
// would measure the class registry instead of the reader), destroyed at exit
// so the leak check sees the registry and everything the manager owns freed.
// What it lists is watched, counted and described (kept_objects.h,
// kept_scene_state.h), and InputObjects takes away what one input made.
// Header-only: only the scene targets, which link the scene libraries, use
// it.
#pragma once

#include "fuzz/support/kept_objects.h"
#include "fuzz/support/kept_scene_state.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"
#include "scene/model/zev_character_pose.h"

#include <string>
#include <unordered_set>

namespace fuzz {

inline ZevManager* SceneManager()
{
    struct Holder {
        ZevManager* manager = ZevManager::Create();
        Holder()
        {
            WatchKeptObjects(&Holder::Listed);
            WatchKeptState(&Holder::Described);
        }
        ~Holder()
        {
            WatchKeptObjects(nullptr);
            WatchKeptState(nullptr);
            if (manager)
                manager->Destroy();
        }
        static long long Listed()
        {
            const ZevManager* listing = SceneManager();
            return listing ? listing->GetObjectCount() + listing->GetDocumentCount() : 0;
        }
        static std::string Described()
        {
            const ZevManager* listing = SceneManager();
            return listing ? DescribeKeptObjects(*listing) : std::string();
        }
    };
    static Holder holder;
    return holder.manager;
}

// While it lives, one input: when it goes, every document and object the
// manager lists that it did not list when this was made is destroyed, the
// newest first: character poses first (each takes its own pose scene and
// undoes its links to what stays), then documents, then the rest. An
// input's scene content (nodes, stacks, curves), objects no scene holds and
// scenes destroyed without their content would otherwise stay listed and
// pile up input after input. Made after the target's kept objects (its
// scene, its settings), which stay.
class InputObjects {
public:
    InputObjects() : mManager(*SceneManager())
    {
        for (int i = 0; i < mManager.GetDocumentCount(); ++i)
            mKept.insert(mManager.GetDocumentObject(i));
        for (int i = 0; i < mManager.GetObjectCount(); ++i)
            mKept.insert(mManager.GetObject(i));
    }
    ~InputObjects()
    {
        DestroyMadePoses();
        DestroyMade(true);
        DestroyMade(false);
    }
    InputObjects(const InputObjects&) = delete;
    InputObjects& operator=(const InputObjects&) = delete;

private:
    ZevObject* Newest(bool documents) const
    {
        const int count = documents ? mManager.GetDocumentCount() : mManager.GetObjectCount();
        if (count == 0)
            return nullptr;
        return documents ? mManager.GetDocumentObject(count - 1) : mManager.GetObject(count - 1);
    }
    ZevObject* NewestMadePose() const
    {
        for (int i = mManager.GetObjectCount() - 1; i >= 0; --i) {
            ZevObject* object = mManager.GetObject(i);
            if (mKept.count(object))
                return nullptr;
            if (object->GetClassId().Is(ZevCharacterPose::ClassId))
                return object;
        }
        return nullptr;
    }
    // A pose destroyed after its pose scene would reach for that scene: the
    // poses go while everything they hold still stands.
    void DestroyMadePoses()
    {
        while (ZevObject* pose = NewestMadePose()) {
            pose->Destroy(false);
            // One that stays listed (another manager's) is left.
            if (NewestMadePose() == pose)
                return;
        }
    }
    // Objects made later stand after those kept: the newest is the last.
    void DestroyMade(bool documents)
    {
        while (ZevObject* made = Newest(documents)) {
            if (mKept.count(made))
                return;
            made->Destroy(false);
            // One that stays listed (another manager's) is left.
            if (Newest(documents) == made)
                return;
        }
    }

    ZevManager& mManager;
    std::unordered_set<const ZevObject*> mKept;
};

} // namespace fuzz
