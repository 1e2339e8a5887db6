// The "Version5" block of a scene (light, time and renderer settings in
// their older records), the password step and the Summary section.

#include "scene/core/zev_status.h"
#include "scene/core/zev_time_mode.h"
#include "scene/formats/zev5/zev5_writer.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>

namespace {

// The rate text of a time mode; custom rates and modes without a text
// write an empty one (the field must have a value).
const char* Zev6FrameRateText(int mode)
{
    if (mode == eZevCustom)
        return "";
    const char* text = ZevGetFrameRateString(mode);
    return text ? text : "";
}

// Looks for a node with one exact name, ignoring any prefix or namespace before it. WriteSummary
// sets the Template option from the result.
bool Zev6SceneHasTemplateNode(const ZevScene& scene)
{
    const int count = scene.GetSrcObjectCount<ZevNode>();
    for (int i = 0; i < count; ++i) {
        const ZevString name = scene.GetSrcObject<ZevNode>(i)->GetNameWithPrefix();
        // Takes the part after the last colon, so "Model::~zevexport~" and "Model::a:~zevexport~"
        // both match, while a longer name that only contains the text does not.
        const char* colon = std::strrchr(name.Buffer(), ':');
        if (std::strcmp(colon ? colon + 1 : name.Buffer(), "~zevexport~") == 0)
            return true;
    }
    return false;
}

} // namespace

// The blocks are the ones of the ZEV 5 writer, reused unchanged. Without a scene nothing is
// written.
void Zev6FileWriter::WriteVersion5LightSettings(ZevScene* scene)
{
    if (scene)
        Zev5WriteLightSettingsBlocks(*mFieldFile, *scene);
}

// Writes the Settings record from the global settings. Without a scene or its settings the whole
// record is left out, not written empty.
void Zev6FileWriter::WriteTimeSettings(ZevScene* scene)
{
    ZevGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
    if (!settings)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Settings");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("FrameRate", Zev6FrameRateText(settings->GetTimeMode()));
    file.FieldWriteNamedInt("TimeFormat", settings->TimeProtocol.Get());
    file.FieldWriteNamedInt("SnapOnFrames", settings->SnapOnFrameMode.Get());
    // An index into the markers, which the loop below writes in the same order as GetTimeMarker
    // numbers them.
    file.FieldWriteNamedInt("ReferenceTimeIndex", settings->GetCurrentTimeMarker());
    for (int i = 0; i < settings->GetTimeMarkerCount(); ++i) {
        const ZevGlobalSettings::TimeMarker marker = settings->GetTimeMarker(i);
        file.FieldWriteBegin("TimeMarker");
        file.FieldWriteZevString(marker.mName);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedTime("Time", marker.mTime);
        file.FieldWriteNamedInt("Loop", marker.mLoop ? 1 : 0);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    // The first Get reads the property and the second the time's own number, which is written as a
    // 64-bit integer. The markers above go through FieldWriteNamedTime instead.
    file.FieldWriteNamedInt64("TimeLineStartTime", settings->TimeSpanStart.Get().Get());
    file.FieldWriteNamedInt64("TimeLineStopTime", settings->TimeSpanStop.Get().Get());
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Writes the default camera and viewing mode. Unlike the time settings, missing global settings do
// not drop the record: the camera name is then empty and the mode still comes from the scene's
// camera settings.
void Zev6FileWriter::WriteRendererSetting(ZevScene* scene)
{
    if (!scene)
        return;
    ZevGlobalSettings* settings = scene->GetGlobalSettings();
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("RendererSetting");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedZevString("DefaultCamera", settings ? settings->GetDefaultCamera() : ZevString());
    file.FieldWriteNamedInt("DefaultViewingMode", scene->GlobalCameraSettings().GetDefaultViewingMode());
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Hands the password to the file when the enabling option is on and the text is not empty.
// WriteSummary repeats this condition for its PasswordProtection field, so the two have to be
// changed together.
void Zev6FileWriter::WritePassword()
{
    const ZevString password = Zev7OptionString(mIOSettings, "Export|AdvOptGrp|Zev|Password", "");
    if (Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Password_Enable", true) && !password.IsEmpty())
        mFieldFile->SetPassword(password.Buffer());
}

// Writes the Summary into an extra section of its own. False means there was no scene or the
// section couldn't be created, and then nothing has been written. The media count comes from the
// caller, so it has to be known before this call.
bool Zev6FileWriter::WriteSummary(ZevScene* scene, int mediaCount)
{
    ZevStreamFieldFile& file = *mFieldFile;
    // The scene is tested first, so no section is created that would then stay open. Once created,
    // it has to be ended by CloseSection.
    if (!scene || !file.CreateExtraSection(false))
        return false;
    file.FieldWriteBegin("Summary");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);
    // The option is set afresh from the scene, so a value the caller left in the settings is
    // overwritten and the new one remains there after the write.
    Zev7SetOptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Template", false);
    if (Zev6SceneHasTemplateNode(*scene))
        Zev7SetOptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Template", true);
    file.FieldWriteNamedBool("Template", Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Template",
                                                        Zev6SceneHasTemplateNode(*scene)));
    const ZevString password = Zev7OptionString(mIOSettings, "Export|AdvOptGrp|Zev|Password", "");
    // Records only whether a password is in force. The password itself does not go into the
    // Summary.
    file.FieldWriteNamedBool("PasswordProtection",
                             Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Password_Enable", true) &&
                                 !password.IsEmpty());
    // The root may be null, and the Model count is then 0. Device and Actor are always written as
    // 0, so the block keeps the same fields for every scene.
    ZevNode* root = scene->GetRootNode();
    file.FieldWriteBegin("ContentCount");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Version", "100");
    file.FieldWriteNamedInt("Model", root ? root->GetChildCount(true) : 0);
    file.FieldWriteNamedInt("Device", 0);
    file.FieldWriteNamedInt("Character", scene->GetSrcObjectCount<ZevCharacter>());
    file.FieldWriteNamedInt("Actor", 0);
    file.FieldWriteNamedInt("Constraint", scene->GetSrcObjectCount<ZevConstraint>());
    file.FieldWriteNamedInt("Media", mediaCount);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    // Still inside the open Summary block, so the scene info and the takes become part of it.
    WriteSceneInfo(scene->GetDocumentInfo());
    WriteSummaryTakes(scene);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.CloseSection();
    return true;
}
