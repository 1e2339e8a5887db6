#include "scene/formats/dxf/dxf_file_reader.h"

#include "scene/core/zev_file.h"
#include "scene/core/zev_status.h"
#include "scene/formats/dxf/dxf_accumulator.h"
#include "scene/formats/export/format_notification.h"
#include "scene/formats/export/scene_document.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstdint>
#include <cstring>

DxfFileReader::DxfFileReader(ZevManager& manager, int id, ZevStatus& status) : ZevFileReader(manager, id, status) {}

DxfFileReader::~DxfFileReader()
{
    FileClose();
    delete mFile;
    for (ZevString* name : mBlockStack)
        delete name;
}

ZevFileReader* DxfFileReader::Create(const ZevReaderCreation& creation)
{
    return new DxfFileReader(creation.manager, creation.id, creation.status);
}

bool DxfFileReader::FileOpen(const char* fileName)
{
    FileClose();
    if (!mFile)
        mFile = new ZevFile();
    if (!fileName || !mFile->Open(fileName, ZevFile::eRead, true)) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    mFileName = fileName;
    mGroups.Attach(mFile);
    mBlocksIndexed = false;
    mBlocks.clear();
    mFileEntities = 0;
    return true;
}

bool DxfFileReader::FileClose()
{
    if (mFile && mFile->IsOpen())
        mFile->Close();
    mGroups.Attach(nullptr);
    mFileName = "";
    return true;
}

bool DxfFileReader::IsFileOpen()
{
    return mFile && mFile->IsOpen();
}

bool DxfFileReader::GetReadOptions(bool)
{
    return true;
}

bool DxfFileReader::ReadGroup(int& code, char* value)
{
    if (mStopped)
        return false;
    return mGroups.ReadGroup(code, value);
}

bool DxfFileReader::Stop(const char* message)
{
    if (!mStopped)
        mStatus->SetCode(ZevStatus::kUnknownError, "%s", message);
    mStopped = true;
    return false;
}

void DxfFileReader::Skip(const char* kind)
{
    // Parts of entities already read, and section ends, are no entities.
    static const char* const kNotEntities[] = {"VERTEX", "SEQEND", "ENDSEC", "ENDBLK", "EOF", "SECTION"};
    for (const char* other : kNotEntities) {
        if (std::strcmp(kind, other) == 0)
            return;
    }
    ++mSkipped[kind];
}

namespace {

// " 2 3DFACE, 1 POLYLINE." of a count by kind.
std::string DxfCountsByKind(const std::map<std::string, int>& counts)
{
    std::string text;
    for (const auto& [kind, count] : counts)
        text += " " + std::to_string(count) + " " + kind + ",";
    if (!text.empty())
        text.back() = '.';
    return text;
}

bool IsDxfSectionContent(const char* kind)
{
    // The ends of what a section holds are no content of their own.
    static const char* const kEnds[] = {"VERTEX", "SEQEND", "ENDTAB", "ENDBLK", "ENDSEC", "EOF", "SECTION"};
    for (const char* end : kEnds) {
        if (std::strcmp(kind, end) == 0)
            return false;
    }
    return true;
}

bool IsDxfKnownSection(const char* name)
{
    // The sections a drawing may hold; only TABLES, BLOCKS and ENTITIES
    // give the scene anything.
    static const char* const kSections[] = {"HEADER",  "CLASSES", "TABLES",        "BLOCKS",
                                            "ENTITIES", "OBJECTS", "THUMBNAILIMAGE", "ACDSDATA"};
    for (const char* section : kSections) {
        if (std::strcmp(name, section) == 0)
            return true;
    }
    return false;
}

// How a section passed over is named in what the read says.
std::string DxfSectionLabel(const char* name)
{
    if (!name)
        return "without its name";
    if (!*name)
        return "with an empty name";
    // A name quoted from the drawing stays short: a message is one line.
    std::string quoted(name);
    if (quoted.size() > 32)
        quoted = quoted.substr(0, 32) + "...";
    return "named \"" + quoted + "\"";
}

} // namespace

bool DxfFileReader::SkipSection(const char* name)
{
    SkippedSections& skipped = mSkippedSections[DxfSectionLabel(name)];
    ++skipped.sections;
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    for (;;) {
        const int64_t before = mGroups.Tell();
        if (!ReadGroup(code, value))
            return false;
        if (code != 0)
            continue;
        // A section that lost its ENDSEC ends where the next one starts, or
        // at the drawing's end: those are read as usual.
        if (std::strcmp(value, "EOF") == 0 || std::strcmp(value, "SECTION") == 0)
            return mGroups.Seek(before);
        if (std::strcmp(value, "ENDSEC") == 0)
            return true;
        if (IsDxfSectionContent(value))
            ++skipped.content[value];
    }
}

void DxfFileReader::ReportSkipped()
{
    // Each thing the drawing holds and the read leaves out, a sentence each.
    std::string text;
    if (!mSkipped.empty())
        text += "Skipped entities that give no meshes:" + DxfCountsByKind(mSkipped);
    for (const auto& [label, skipped] : mSkippedSections) {
        text += text.empty() ? "" : " ";
        text += "Skipped " + std::to_string(skipped.sections) + (skipped.sections == 1 ? " section " : " sections ");
        // "without its name" speaks of one section; more have their names.
        text += skipped.sections != 1 && label == "without its name" ? "without their names" : label;
        text += skipped.content.empty() ? "." : ", holding:" + DxfCountsByKind(skipped.content);
    }
    if (!mMissingBlocks.empty()) {
        text += text.empty() ? "" : " ";
        text += "Skipped INSERT entities of blocks the drawing lacks:";
        for (const auto& [name, count] : mMissingBlocks)
            text += " " + std::to_string(count) + " of \"" + name + "\",";
        text.back() = '.';
    }
    if (text.empty())
        return;
    // A read that gives nothing must not look like a plain success: the
    // status keeps its success code and carries the count, and the file
    // notification lists it too.
    if (!mStatus->IsError())
        mStatus->SetCode(ZevStatus::kSuccess, "%s", text.c_str());
    ZevAddFileNotification(*mManager, (text + "\n").c_str());
}

ZevNode* DxfFileReader::CreateNode(const char* name, bool renamed)
{
    if (++mNodeCount > kMaxNodes) {
        Stop("Too many nodes in the drawing");
        return nullptr;
    }
    ZevObjectName objectName(name);
    if (renamed)
        mRenamer.Rename(objectName);
    ZevNode* node = ZevNode::Create(mScene, objectName.GetCurrentName());
    if (!node)
        Stop("Unable to create a node");
    return node;
}

bool DxfFileReader::ReadTables()
{
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    while (ReadGroup(code, value)) {
        if (code != 0)
            continue;
        if (std::strcmp(value, "ENDSEC") == 0)
            return true;
        if (std::strcmp(value, "TABLE") != 0)
            continue;
        if (!ReadGroup(code, value))
            return false;
        const bool layers = code == 2 && std::strcmp(value, "LAYER") == 0;
        char name[DxfGroupReader::kLineSize] = "";
        int color = 0;
        bool inRecord = false;
        while (ReadGroup(code, value)) {
            if (code == 0) {
                if (layers && inRecord && name[0])
                    mLayerColors.Add(name, reinterpret_cast<void*>(static_cast<intptr_t>(color)));
                inRecord = false;
                if (std::strcmp(value, "ENDTAB") == 0)
                    break;
                if (layers && std::strcmp(value, "LAYER") == 0) {
                    inRecord = true;
                    name[0] = '\0';
                    color = 0;
                }
            } else if (inRecord && code == 2) {
                std::strcpy(name, value);
            } else if (inRecord && code == 62) {
                DxfParseInt(value, color);
            }
        }
        if (mStopped || code != 0)
            return false;
    }
    return false;
}

bool DxfFileReader::Read(ZevDocument* document)
{
    mScene = ZevSceneOfDocument(document, *mStatus);
    if (!mScene)
        return false;
    if (!IsFileOpen()) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    mStopped = false;
    mNodeCount = 0;
    mInsertedEntities = 0;
    mSkipped.clear();
    mSkippedSections.clear();
    mMissingBlocks.clear();
    mDerivation = mIOSettings ? mIOSettings->GetEnumSelectedIndex("Import|AdvOptGrp|Dxf|ObjectDerivation", 0) : 0;
    mWeld = mIOSettings ? mIOSettings->GetBoolProp("Import|AdvOptGrp|Dxf|WeldVertices", true) : true;
    mReferenceNode = mIOSettings ? mIOSettings->GetBoolProp("Import|AdvOptGrp|Dxf|ReferenceNode", true) : true;

    ZevNode* parent = mScene->GetRootNode();
    if (mReferenceNode) {
        ZevNode* reference = CreateNode("Zev_Root", false);
        if (!reference)
            return false;
        parent->AddChild(reference);
        reference->LclRotation.Set(ZevDouble3(90.0, 0.0, 0.0));
        parent = reference;
    }
    if (ReadSections(parent))
        return true;
    // Group reads fail only where the file ends, and set no reason of their
    // own: a drawing cut short must not fail without one.
    if (!mStatus->IsError())
        mStatus->SetCode(ZevStatus::kUnknownError, "Unexpected end of file: the drawing stops before its closing EOF");
    return false;
}

bool DxfFileReader::ReadSections(ZevNode* parent)
{
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    while (ReadGroup(code, value)) {
        if (code == 0 && std::strcmp(value, "EOF") == 0) {
            ReportSkipped();
            return true;
        }
        if (code != 0 || std::strcmp(value, "SECTION") != 0)
            continue;
        const int64_t afterSection = mGroups.Tell();
        if (!ReadGroup(code, value))
            return false;
        // Which section it is no one can tell: passed over, and said.
        if (code != 2) {
            if (!mGroups.Seek(afterSection) || !SkipSection(nullptr))
                return false;
            continue;
        }
        // Nor of one whose name is empty or no section's: its entities may
        // be the drawing's, but nothing says so.
        if (!IsDxfKnownSection(value)) {
            if (!SkipSection(value))
                return false;
            continue;
        }
        if (std::strcmp(value, "TABLES") == 0) {
            if (!ReadTables())
                return false;
        } else if (std::strcmp(value, "ENTITIES") == 0) {
            bool read = false;
            switch (mDerivation) {
            case 0: read = ReadEntitiesByLayer(parent); break;
            case 1: read = ReadEntitiesByEntity(parent); break;
            case 2: read = ReadEntitiesByBlock(parent, "ENTITIES", DxfInsert(), true); break;
            default: return Stop("Unknown object derivation mode");
            }
            // What follows the entities is passed over, but the drawing
            // must still reach its closing EOF: one cut after them is no
            // whole drawing either.
            if (!read || !SkipToClosingEof())
                return false;
            ReportSkipped();
            return true;
        }
    }
    return false;
}

bool DxfFileReader::SkipToClosingEof()
{
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    while (ReadGroup(code, value)) {
        if (code == 0 && std::strcmp(value, "EOF") == 0)
            return true;
    }
    return false;
}
