// The parts of a ZEV 5 file that describe the file: summary, scene info,
// thumbnail and password.

#include "scene/formats/zev5/zev5_writer.h"

#include "scene/formats/zev5/zev5_summary_fields.h"

#include "scene/core/zev_array.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <cstring>

namespace {

// Whether the scene holds a node whose name, after any name space, is the
// export-template marker.
bool Zev5WriteHasTemplateNode(const ZevScene& scene)
{
    const int count = scene.GetSrcObjectCount<ZevNode>();
    for (int i = 0; i < count; ++i) {
        // The name is kept in a local because text points into its buffer and is still read by the
        // comparison below.
        const ZevString name = scene.GetSrcObject<ZevNode>(i)->GetNameWithPrefix();
        const char* text = name.Buffer();
        // The search is for the last colon, so nested name spaces are dropped together:
        // "A:B:~zevexport~" is compared as "~zevexport~". A name without a colon gives null here
        // and is compared whole.
        const char* afterSpace = std::strrchr(text, ':');
        if (std::strcmp(afterSpace ? afterSpace + 1 : text, "~zevexport~") == 0)
            return true;
    }
    return false;
}

void Zev5WriteNamedText(ZevStreamFieldFile& file, const char* name, const ZevString& text)
{
    file.FieldWriteNamedString(name, text.Buffer());
}

} // namespace

bool Zev5SceneWriter::WriteSummary(ZevScene& scene, int mediaCount)
{
    // The extra section is asked for only when the file is binary; otherwise the method returns
    // false before any field is written. Once past this check it has no further failure path, and
    // every block opened below is closed before the section is.
    ZevStreamFieldFile& file = *mFieldFile;
    if (!file.IsBinary() || !file.CreateExtraSection(false))
        return false;

    file.FieldWriteBegin("Summary");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);

    const bool isTemplate = Zev5WriteHasTemplateNode(scene);
    // The result goes into the settings as well as into the file, so a value set there earlier is
    // overwritten by what the scene holds.
    if (mIOSettings)
        mIOSettings->SetBoolProp("Export|AdvOptGrp|Zev|Template", isTemplate);
    file.FieldWriteNamedBool("Template", isTemplate);

    const ZevString password =
        mIOSettings ? mIOSettings->GetStringProp("Export|AdvOptGrp|Zev|Password", "") : ZevString("");
    // True under the same conditions that make WritePassword write something: the option is on and
    // the password is not empty. Change both places together, or the flag and the stored password
    // will disagree.
    file.FieldWriteNamedBool("PasswordProtection",
                             Option("Export|AdvOptGrp|Zev|Password_Enable", true) && !password.IsEmpty());

    const int characterCount = scene.GetCharacterCount();
    file.FieldWriteBegin("ContentCount");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Version", "100");
    file.FieldWriteNamedInt("Model", scene.GetRootNode() ? scene.GetRootNode()->GetChildCount(true) : 0);
    file.FieldWriteNamedInt("Device", 0);
    file.FieldWriteNamedInt("Character", characterCount);
    file.FieldWriteNamedInt("Actor", 0);
    // There is no separate count of constraints: a scene with 2 characters is written with
    // Character 2 and Constraint 2.
    file.FieldWriteNamedInt("Constraint", characterCount);
    file.FieldWriteNamedInt("Media", mediaCount);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();

    ZevDocumentInfo* info = scene.GetDocumentInfo();
    WriteSceneInfo(info);

    file.FieldWriteBegin("Takes");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);
    Zev5WriteNamedText(file, "Current", scene.ActiveAnimStackName.Get());
    ZevArray<ZevString*> names;
    // The array receives strings that this method has to delete, which happens after the loop. A
    // return added inside the loop would leak them.
    scene.FillAnimStackNameArray(names);
    for (int i = 0; i < names.GetCount(); ++i) {
        const ZevString& name = *names[i];
        if (name == "Default")
            continue;
        // Unlike Zev5SelectedTakeInfo, nothing is created here: a stack with no take info is left
        // out of the list, just like one whose select flag is clear.
        const ZevTakeInfo* take = scene.GetTakeInfo(name);
        if (!take || !take->mSelect)
            continue;
        file.FieldWriteBegin("Take");
        file.FieldWriteString(name.Buffer());
        file.FieldWriteBlockBegin();
        if (!take->mDescription.IsEmpty())
            Zev5WriteNamedText(file, "Comments", take->mDescription);
        file.FieldWriteNamedTimeSpan("LocalTime", take->mLocalTimeSpan.GetStart(), take->mLocalTimeSpan.GetStop());
        file.FieldWriteNamedTimeSpan("ReferenceTime", take->mReferenceTimeSpan.GetStart(),
                                     take->mReferenceTimeSpan.GetStop());
        // The thumbnail belongs to the document info and not to the take, so each listed take
        // repeats the same one.
        if (info)
            WriteThumbnail(info->GetSceneThumbnail());
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    ZevArrayDeleteAll(names);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();

    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.CloseSection();
    return true;
}

void Zev5SceneWriter::WriteSceneInfo(ZevDocumentInfo* info) { Zev5WriteSceneInfoField(*mFieldFile, info); }

bool Zev5SceneWriter::WriteThumbnail(const ZevThumbnail* thumbnail)
{
    Zev5WriteThumbnailField(*mFieldFile, thumbnail);
    return true;
}

void Zev5SceneWriter::WritePassword()
{
    // The option counts as on when it is not set, so a password in the settings is enough to have
    // it written.
    if (!mIOSettings || !Option("Export|AdvOptGrp|Zev|Password_Enable", true))
        return;
    const ZevString password = mIOSettings->GetStringProp("Export|AdvOptGrp|Zev|Password", "");
    if (!password.IsEmpty())
        mFieldFile->WritePassword(password.Buffer());
}
