// The scene targets' manager: one for the whole run (making one per input
// would measure the class registry instead of the reader), destroyed at exit
// so the leak check sees the registry and everything the manager owns freed.
// Header-only: only the scene targets, which link the scene libraries, use it.
#pragma once

#include "scene/core/zev_manager.h"

namespace fuzz {

inline ZevManager* SceneManager()
{
    struct Holder {
        ZevManager* manager = ZevManager::Create();
        ~Holder()
        {
            if (manager)
                manager->Destroy();
        }
    };
    static Holder holder;
    return holder.manager;
}

} // namespace fuzz
