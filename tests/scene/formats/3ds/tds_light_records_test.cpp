/*
 * Checks that omni lights and spotlights survive being put into a 3DS database, written out and
 * loaded again, and that deletes and lookups by index or name pick the right kind. Both kinds
 * share one ThreeDsLight record, in which a non-null spot part marks a spotlight. The tests read
 * back into the same fixture pointer they filled, so an init or get may work on what an earlier
 * step left there.
 */
#include "scene/formats/3ds/tds_light_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_name_lookups.h"

#include "tds_test_support.h"

#include <cstring>

namespace {

using namespace tds_test;

class ThreeDsLightRecordsTest : public DatabaseTest {
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves the test body at once, so the light is released here, where every
        // outcome passes.
        ThreeDsReleaseLight(&light);
        DatabaseTest::TearDown();
    }

    ThreeDsLight* light = nullptr;
};

TEST_F(ThreeDsLightRecordsTest, SpotlightAndOmniLightRoundTripThroughAFile)
{
    ThreeDsDatabase* scene = NewDatabase(1);
    ThreeDsInitOmniLight(&light);
    strcpy(light->name, "lamp");
    light->color = {0.25f, 0.5f, 1.0f};
    light->attenuate = 1;
    ThreeDsNameListAdd(&light->exclusions, "box");
    ThreeDsPutOmniLight(scene, light);
    // The record still holds the lamp's exclusion "box"; the spotlight must come back with none,
    // so initialising has to empty that list.
    ThreeDsInitSpotLight(&light);
    strcpy(light->name, "spot");
    light->spot->hotspot = 20.0f;
    light->spot->localShadow = 1;
    light->spot->projector = 1;
    light->spot->projectorBitmap = ThreeDsStrDup("slide.bmp");
    ThreeDsPutSpotLight(scene, light);
    // Putting the same name again must replace the first entry, hence the count of 1 after
    // reloading.
    ThreeDsPutSpotLight(scene, light);
    ThreeDsReleaseLight(&light);

    ThreeDsDatabase* reloaded = Reload(scene);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_EQ(ThreeDsOmniLightCount(reloaded), 1u);
    EXPECT_EQ(ThreeDsSpotLightCount(reloaded), 1u);
    // Aspect 1 is not written.
    EXPECT_EQ(CountIds(reloaded->topChunk, DL_SPOT_ASPECT), 0);

    ThreeDsGetOmniLightByIndex(reloaded, 0, &light);
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->name, "lamp");
    EXPECT_EQ(light->spot, nullptr);
    EXPECT_EQ(light->color.green, 0.5f);
    EXPECT_EQ(light->attenuate, 1);
    ASSERT_EQ(light->exclusions->count, 1u);
    EXPECT_STREQ(light->exclusions->names[0], "box");

    ThreeDsGetSpotLightByName(reloaded, "spot", &light);
    ASSERT_NE(light->spot, nullptr);
    EXPECT_STREQ(light->name, "spot");
    EXPECT_EQ(light->spot->hotspot, 20.0f);
    EXPECT_EQ(light->spot->aspect, 1.0f);
    EXPECT_EQ(light->spot->localShadow, 1);
    EXPECT_EQ(light->spot->shadowed, 1);
    EXPECT_STREQ(light->spot->projectorBitmap, "slide.bmp");
    EXPECT_EQ(light->exclusions->count, 0u);
}

TEST_F(ThreeDsLightRecordsTest, DeletingByIndexCountsLightsOrSpotlights)
{
    ThreeDsDatabase* scene = NewDatabase(1);
    // "omni" has to come first: initialising an omni light keeps an existing spot part, so after a
    // spotlight the record would still carry one.
    for (const char* name : {"omni", "spot1", "spot2"}) {
        if (name[0] == 's')
            ThreeDsInitSpotLight(&light);
        else
            ThreeDsInitOmniLight(&light);
        strcpy(light->name, name);
        ThreeDsPutOmniLight(scene, light);
    }
    // Index 0 counts spotlights alone, so spot1 goes. ThreeDsDeleteLightByIndex below counts both
    // kinds, so its 0 is omni and spot2 is left.
    ThreeDsDeleteSpotLightByIndex(scene, 0);
    EXPECT_EQ(ThreeDsSpotLightCount(scene), 1u);
    EXPECT_EQ(ThreeDsOmniLightCount(scene), 1u);
    ThreeDsDeleteLightByIndex(scene, 0);
    EXPECT_EQ(ThreeDsOmniLightCount(scene), 0u);
    ThreeDsNameList* names = nullptr;
    ThreeDsSpotLightNames(scene, &names);
    ASSERT_EQ(names->count, 1u);
    EXPECT_STREQ(names->names[0], "spot2");
    ThreeDsNameListFree(&names);

    // Initialising an omni light keeps a spotlight part.
    ThreeDsInitOmniLight(&light);
    EXPECT_NE(light->spot, nullptr);
    // spot2 is a spotlight, so the omni lookup finds nothing, reports no error and leaves the name
    // empty.
    ThreeDsGetOmniLightByName(scene, "spot2", &light);
    EXPECT_FALSE(ThreeDsErrorsPending());
    EXPECT_STREQ(light->name, "");
}

}  // namespace
