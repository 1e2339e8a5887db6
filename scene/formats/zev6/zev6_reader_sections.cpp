// What the ZEV 6 reader reads outside the scene itself: the options of the
// main section, the Summary (and the one it may append), the global
// settings and the object statistics at open time.

#include "scene/core/zev_name_count_list.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev5/zev5_summary_fields.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/model/zev_document_info.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_statistics.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_global_settings.h"

#include <cstring>

namespace {

// Each name serves three times: as a field of ContentCount in the Summary, as part of an option
// path, and as a type name in the statistics. ReadSummary stores the counts as options and
// CollectStatistics reads them back from there, so both must use the same names.
constexpr const char* kZev6CountNames[] = {"Model", "Device", "Character", "Actor", "Constraint", "Media"};

ZevString Zev6CountOptionPath(const char* name)
{
    // "Model" gives "Import|AdvOptGrp|FileFormat|Zev|Model_Count".
    ZevString path("Import|AdvOptGrp|FileFormat|Zev|");
    path += name;
    path += "_Count";
    return path;
}

// Whether the list holds an item of the name with a count above 0.
bool Zev6HasCountedItem(const ZevNameCountList& list, const char* name)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        ZevString itemName;
        int count = 0;
        // An item listed with a count of 0 does not match, so a later count for that name can
        // still be added.
        if (list.GetAt(i, itemName, count) && count > 0 && std::strcmp(itemName.Buffer(), name) == 0)
            return true;
    }
    return false;
}

} // namespace

void Zev6FileReader::ReadOptions()
{
    if (!mFieldFile)
        return;
    Zev7ReadModelOptions(*mFieldFile, mIOSettings);
    PreReadTakes();
    // PeekSceneInfo returns before its own rewind when scene information is already held, so this
    // call puts the cursor back at the start in that case too.
    mFieldFile->FieldReadRewind();
    PeekSceneInfo();
}

// Returns false only when there is no file or no Summary. On success the options, the takes and
// possibly the scene information have been updated, and the section is closed again.
bool Zev6FileReader::ReadSummary()
{
    if (!mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    bool found = false;
    // Searches from the last extra section to the first, so the Summary nearest the end wins: with
    // three sections the order is 2, 1, 0. A section without one is closed at once, while the
    // matching one stays open for the reads below.
    for (int index = file.GetExtraSectionCount() - 1; index >= 0 && !found; --index) {
        if (!file.OpenExtraSection(index))
            continue;
        found = file.FieldReadBegin("Summary");
        if (!found)
            file.CloseSection();
    }
    if (!found)
        return false;
    if (file.FieldReadBlockBegin()) {
        const int version = file.FieldReadNamedInt("Version", 100);
        // A field the Summary leaves out sets its option to false, replacing whatever the settings
        // held before.
        Zev7SetOptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Template",
                          file.FieldReadNamedBool("Template", false));
        Zev7SetOptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Password_Enable",
                          file.FieldReadNamedBool("PasswordProtection", false));
        if (file.FieldReadBegin("ContentCount")) {
            if (file.FieldReadBlockBegin()) {
                for (const char* name : kZev6CountNames)
                    Zev7SetOptionInt(mIOSettings, Zev6CountOptionPath(name).Buffer(), file.FieldReadNamedInt(name, 0));
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        // A missing Version reads as 100, so scene information is looked for only when the Summary
        // states a higher version.
        if (version > 100) {
            if (ZevDocumentInfo* info = ReadSceneInfoSection()) {
                // The old record is destroyed only once a new one has been read; a Summary without
                // usable scene information leaves the earlier one in place.
                if (mDocumentInfo)
                    mDocumentInfo->Destroy();
                mDocumentInfo = info;
            }
        }
        // Runs while the Summary block is still open, so it must come before the block is closed.
        PreReadTakes();
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    file.CloseSection();
    return true;
}

void Zev6FileReader::WriteSummary()
{
    // Only into a file the caller opened (for writing): a file this reader
    // opened to import is never written.
    if (mFieldFile && mFieldFileBorrowed)
        Zev5AppendReaderSummary(*mFieldFile, mIOSettings, mDocumentInfo, mTakeInfos, nullptr);
}

// The caller must have opened the GlobalSettings block; the file pointer is not tested here.
void Zev6FileReader::ReadGlobalSettingsBlock(ZevGlobalSettings* settings)
{
    mFieldFile->FieldReadNamedInt("Version", 1000);
    ReadProperties(settings, *mFieldFile, true);
}

// Fetches the axis system, unit and time mode without touching a scene: the block is read into a
// temporary object and three values are copied out. If the block is missing, the members keep what
// they had.
void Zev6FileReader::PeekGlobalSettings()
{
    if (!mFieldFile || !mFieldFile->OpenMainSection())
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    ZevGlobalSettings* temporary = ZevGlobalSettings::Create(mManager, "TempGlobalSettings");
    if (temporary && file.FieldReadBegin("Objects")) {
        if (file.FieldReadBlockBegin()) {
            if (file.FieldReadBegin("GlobalSettings")) {
                if (file.FieldReadBlockBegin()) {
                    ReadGlobalSettingsBlock(temporary);
                    mAxisSystem = temporary->GetAxisSystem();
                    mSystemUnit = temporary->GetSystemUnit();
                    mTimeMode = temporary->GetTimeMode();
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    // Creation may have failed, in which case nothing was read; the rewind and close below are
    // needed either way, since the main section was opened.
    if (temporary)
        temporary->Destroy();
    file.FieldReadRewind();
    file.CloseSection();
}

// Gathers object counts from two places: the Definitions of the main section first, then the
// Summary for types that Definitions did not count.
void Zev6FileReader::CollectStatistics()
{
    if (!mFieldFile)
        return;
    if (!mStatistics)
        mStatistics = new ZevReaderStatistics;
    ZevStreamFieldFile& file = *mFieldFile;
    if (file.OpenMainSection()) {
        if (file.FieldReadBegin("Definitions")) {
            if (file.FieldReadBlockBegin()) {
                file.FieldReadNamedInt("Version", 100);
                const int types = file.FieldGetInstanceCount("ObjectType");
                for (int i = 0; i < types; ++i) {
                    if (!file.FieldReadBegin("ObjectType"))
                        break;
                    const ZevString typeName(file.FieldReadString());
                    if (file.FieldReadBlockBegin()) {
                        mStatistics->Add(typeName, file.FieldReadNamedInt("Count", 0));
                        file.FieldReadBlockEnd();
                    }
                    file.FieldReadEnd();
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        file.FieldReadRewind();
        // The main section is closed before ReadSummary opens the extra sections on the same file.
        file.CloseSection();
    }
    // Must come before the loop, which takes its counts from the options this call has just
    // written. Without a Summary the counts from Definitions stand alone.
    if (!ReadSummary())
        return;
    for (const char* name : kZev6CountNames) {
        const int count = Zev7OptionInt(mIOSettings, Zev6CountOptionPath(name).Buffer(), 0);
        // Definitions takes precedence: if it counted 5 of "Model" and the Summary says 7, the 5
        // stays and no second item is added.
        if (count <= 0 || Zev6HasCountedItem(*mStatistics, name))
            continue;
        // A counted "Video" item stands in for "Media", so the Summary's media count is not listed
        // beside it.
        if (std::strcmp(name, "Media") == 0 && Zev6HasCountedItem(*mStatistics, "Video"))
            continue;
        mStatistics->Add(ZevString(name), count);
    }
}
