/*
 * Drives strings, maps, arrays, status messages and text conversions together while CountingHooks
 * counts the blocks they take and return. The containers live in an inner scope, and the totals
 * are compared after that scope has closed. Blocks that the test takes itself, or that the
 * conversions hand out, have to be released by the test, or the totals would differ.
 */
#include "scene/core/zev_array.h"
#include "scene/core/zev_encoding.h"
#include "scene/core/zev_map.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

#include <new>

namespace {

// A mixed workload of every container and text routine: whatever the
// toolkit takes through the hooks it must give back through them.
TEST(ZevHooksWorkloadTest, EveryBlockTakenIsGivenBack)
{
    CountingHooks hooks;
    {
        ZevStringMap names;
        ZevArray<ZevString*> owned;
        ZevStatus status;
        for (int i = 0; i < 300; ++i) {
            ZevString name = ZevString("node_") + i;
            name += '.';
            name += 0.5 * i;
            name.ReplaceAll("_", "__");
            name = name.Trim(2, '0').Pad(1, 40, ' ').ToUpper();
            names.Insert(name, nullptr);

            // Built with placement new in raw memory, so the destructor and ZevFree must both be
            // called by hand later; delete would not fit.
            auto* copy = static_cast<ZevString*>(ZevMalloc(sizeof(ZevString)));
            new (copy) ZevString(name.GetToken(0, "."));
            owned.Add(copy);

            char16_t* wide = nullptr;
            ZevUTF8ToWide(name, wide);
            char* ansi = nullptr;
            ZevWideToAnsi(wide, ansi);
            char* utf8 = nullptr;
            ZevAnsiToUTF8(ansi, utf8);
            status.SetCode(ZevStatus::kInvalidParameter, "bad name %s", utf8);
            ZevFree(wide);
            ZevFree(ansi);
            ZevFree(utf8);
            if (i % 3 == 0)
                names.RemoveKey(name);
        }
        // The keys for i = 0, 3, ..., 297 were removed again, 100 of the 300.
        EXPECT_EQ(names.GetCount(), 200);
        EXPECT_EQ(owned.GetCount(), 300);
        EXPECT_GT(hooks.LiveBlocks(), 0u);

        for (ZevString* s : owned) {
            s->~ZevString();
            ZevFree(s);
        }
        owned.Clear();
        status.Clear();
    }
    // Guards the equalities below, which would also hold if nothing had gone through the hooks.
    EXPECT_GT(hooks.Allocations(), 1000u);
    EXPECT_EQ(hooks.Allocations(), hooks.Frees());
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    EXPECT_EQ(hooks.ForeignFrees(), 0u);
}

}  // namespace
