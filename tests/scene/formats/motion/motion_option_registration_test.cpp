// The shared "Motion_Base" options are declared by whichever motion
// plug-in registers first; registering the plug-ins again must not put
// their defaults back over values already chosen.
#include "motion_test_support.h"

#include "scene/core/zev_time.h"
#include "scene/io/zev_io_plugin_registry.h"

#include <gtest/gtest.h>

namespace {

// Ends in the separator, so appending a bare option name gives the full property path. Both bases
// are needed because the import and export branches hold separate copies of the shared options.
constexpr char kRegistrationImportBase[] = "Import|AdvOptGrp|FileFormat|Motion_Base|";
constexpr char kRegistrationExportBase[] = "Export|AdvOptGrp|FileFormat|Motion_Base|";

// Returns a temporary string. The callers take c_str() inside the same full expression, which
// keeps the buffer alive for the call; a stored pointer would dangle.
std::string RegistrationPath(const char* base, const char* name) { return std::string(base) + name; }

class MotionOptionRegistrationTest : public MotionTest {
protected:
    // Builds a registry that lives only for this call, so nothing but the target settings carries
    // over from one fill to the next. Readers and writers are both filled because the test checks
    // the Import and the Export branch.
    void FillFromNewRegistry(ZevIOSettings& target)
    {
        ZevIOPluginRegistry registry;
        registry.RegisterBuiltInPlugins();
        registry.FillIOSettingsForReaders(target);
        registry.FillIOSettingsForWriters(target);
    }
};

TEST_F(MotionOptionRegistrationTest, ChosenValuesSurviveAnotherRegistration)
{
    ZevIOSettings* fresh = ZevIOSettings::Create(manager, "IOSFresh");
    FillFromNewRegistry(*fresh);
    ZevTime start;
    start.SetSeconds(2.0);
    for (const char* base : {kRegistrationImportBase, kRegistrationExportBase}) {
        SCOPED_TRACE(base);
        // Proves that the first fill declared the option on this branch before values are set on
        // it.
        ASSERT_TRUE(fresh->GetProperty(RegistrationPath(base, "MotionFrameCount").c_str()).IsValid());
        fresh->SetTimeProp(RegistrationPath(base, "MotionStart").c_str(), start);
        fresh->SetIntProp(RegistrationPath(base, "MotionFrameCount").c_str(), 77);
        fresh->SetDoubleProp(RegistrationPath(base, "MotionFrameRate").c_str(), 48.0);
        fresh->SetBoolProp(RegistrationPath(base, "MotionASFSceneOwned").c_str(), false);
    }
    // The next four options are set on one branch only: two under Import, two under Export.
    fresh->SetBoolProp(RegistrationPath(kRegistrationImportBase, "MotionActorPrefix").c_str(), false);
    fresh->SetBoolProp(RegistrationPath(kRegistrationImportBase, "MotionExactZeroAsOccluded").c_str(), false);
    fresh->SetBoolProp(RegistrationPath(kRegistrationExportBase, "MotionFromGlobalPosition").c_str(), false);
    fresh->SetBoolProp(RegistrationPath(kRegistrationExportBase, "MotionGapsAsValidData").c_str(), true);

    // Registered twice more, each time by a registry of its own.
    FillFromNewRegistry(*fresh);
    FillFromNewRegistry(*fresh);

    // The fallback passed to each getter differs from the chosen value (0 against 77, true against
    // false), so a property that went missing fails here as surely as one put back to its default.
    for (const char* base : {kRegistrationImportBase, kRegistrationExportBase}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(fresh->GetTimeProp(RegistrationPath(base, "MotionStart").c_str(), ZevTime()), start);
        EXPECT_EQ(fresh->GetIntProp(RegistrationPath(base, "MotionFrameCount").c_str(), 0), 77);
        EXPECT_DOUBLE_EQ(fresh->GetDoubleProp(RegistrationPath(base, "MotionFrameRate").c_str(), 0.0), 48.0);
        EXPECT_FALSE(fresh->GetBoolProp(RegistrationPath(base, "MotionASFSceneOwned").c_str(), true));
    }
    EXPECT_FALSE(fresh->GetBoolProp(RegistrationPath(kRegistrationImportBase, "MotionActorPrefix").c_str(), true));
    EXPECT_FALSE(
        fresh->GetBoolProp(RegistrationPath(kRegistrationImportBase, "MotionExactZeroAsOccluded").c_str(), true));
    EXPECT_FALSE(
        fresh->GetBoolProp(RegistrationPath(kRegistrationExportBase, "MotionFromGlobalPosition").c_str(), true));
    EXPECT_TRUE(fresh->GetBoolProp(RegistrationPath(kRegistrationExportBase, "MotionGapsAsValidData").c_str(), false));
}

} // namespace
