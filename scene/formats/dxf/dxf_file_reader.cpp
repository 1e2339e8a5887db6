/*
 * Reads a DXF drawing, a run of code and value groups, into the nodes of a scene. Read resets what
 * the last read gathered, and ReadSections goes from section to section: TABLES gives layer
 * colours, ENTITIES is read in one of three ways, and the rest is checked or passed over. Damage
 * that cannot be read past goes through Damaged to Stop, which makes every later ReadGroup fail,
 * so false runs up the calls. What is merely left out is gathered on the way and told by
 * ReportSkipped at the EOF.
 */
#include "scene/formats/dxf/dxf_file_reader.h"

#include "scene/core/zev_file.h"
#include "scene/core/zev_status.h"
#include "scene/formats/dxf/dxf_accumulator.h"
#include "scene/formats/dxf/dxf_record_codes.h"
#include "scene/formats/dxf/dxf_sections.h"
#include "scene/formats/export/format_notification.h"
#include "scene/formats/export/scene_document.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

DxfFileReader::DxfFileReader(ZevManager& manager, int id, ZevStatus& status) : ZevFileReader(manager, id, status) {}

DxfFileReader::~DxfFileReader()
{
    // Closing comes first because it still uses mFile. Names left on the block stack are owned by
    // the reader.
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
    // The block index and the entity count describe one file, so they are reset here and not in
    // Read.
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
    // Once the read has stopped, each further group fails, so loops built on ReadGroup end without
    // a test of their own.
    if (mStopped)
        return false;
    if (mGroups.ReadGroup(code, value)) {
        // A POLYLINE's name in a group of another code: its code 0 damaged.
        if (code != 0 && value[0] == 'P' && std::strcmp(value, "POLYLINE") == 0) {
            // Only the place and the code are noted, and the group still goes to the caller. A
            // later group of this kind replaces the earlier one.
            mNamedPolyline = mGroups.GroupStart();
            mNamedPolylineCode = code;
        }
        // An empty value is accepted for every code but 0, whose value names what follows.
        if (code != 0 || value[0])
            return true;
        return Damaged(mGroups.GroupStart(), "a group 0 without a value, where an entity or section is named");
    }
    // Past a code that is no number, no one can tell codes from values.
    if (const char* bad = mGroups.BadCode())
        return Damaged(mGroups.GroupStart(), "the group code " + DxfQuoted(bad) + " is not a number");
    // A plain end of the file sets no status. Read gives the reason if the end came too early.
    return false;
}

bool DxfFileReader::Damaged(int64_t position, const std::string& what)
{
    // The position is turned into a line only here, when a message needs it. The result is false,
    // so callers can return it directly.
    return Stop(("Line " + std::to_string(mGroups.LineAt(position)) + ": " + what).c_str());
}

bool DxfFileReader::Stop(const char* message)
{
    // The first reason stands, and failures that follow from it do not replace it. The message
    // goes through "%s" because it can quote the drawing, where a percent sign would otherwise be
    // taken as a format.
    if (!mStopped)
        mStatus->SetCode(ZevStatus::kUnknownError, "%s", message);
    mStopped = true;
    return false;
}

bool DxfFileReader::TakeRecordGroup(DxfRecordCodes& record, int code)
{
    if (record.Take(code))
        return true;
    // Both lines are named, the repeated group's and the record's first, because a lost code 0
    // makes two records look like one.
    return Damaged(mGroups.GroupStart(), "a second group " + std::to_string(code) + " in the " + record.Kind() +
                                             " of line " + std::to_string(mGroups.LineAt(record.Start())));
}

bool DxfFileReader::RecordReal(int code, const char* value, double& target)
{
    // A value that does not parse stops the read instead of passing for a zero.
    if (DxfParseDouble(value, target))
        return true;
    return Damaged(mGroups.GroupStart(),
                   "group " + std::to_string(code) + " holds " + DxfQuoted(value) + ", not a number");
}

bool DxfFileReader::RecordInt(int code, const char* value, int& target)
{
    if (DxfParseInt(value, target))
        return true;
    return Damaged(mGroups.GroupStart(),
                   "group " + std::to_string(code) + " holds " + DxfQuoted(value) + ", not a whole number");
}

bool DxfFileReader::PointWholeOrAbsent(const DxfRecordCodes& record, int xCode)
{
    char given[64];
    char missing[64];
    // One size is passed for both buffers, so the two must stay equally long. The damage is placed
    // at the record's start because a missing coordinate has no line of its own.
    if (!record.GivesPartOf(xCode, given, missing, sizeof(given)))
        return true;
    return Damaged(record.Start(), std::string("the ") + record.Kind() + " gives " + given + " of a point but not " +
                                       missing);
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
    // Each entry ends in a comma and the last comma becomes the full stop. Without entries the
    // text stays empty.
    for (const auto& [kind, count] : counts)
        text += " " + std::to_string(count) + " " + kind + ",";
    if (!text.empty())
        text.back() = '.';
    return text;
}

// Any word not listed counts, so LINE and TABLE are content while ENDTAB is not.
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

// How a section passed over is named in what the read says.
std::string DxfSectionLabel(const char* name)
{
    if (!name)
        return "without its name";
    if (!*name)
        return "with an empty name";
    return "named " + DxfQuoted(name);
}

} // namespace

std::string DxfQuoted(const char* text)
{
    // Text quoted from the drawing stays short: a message is one line.
    std::string quoted(text);
    // A value of 40 bytes gives its first 32 and three dots, 37 characters with the quotes. One of
    // 32 bytes stays whole.
    if (quoted.size() > 32)
        quoted = quoted.substr(0, 32) + "...";
    return "\"" + quoted + "\"";
}

// Checks a known section without making anything from it. Words between the section's list start
// and list end pass unchecked; elsewhere a word that DxfMisplacedInSection gives a reason against
// stops the read.
bool DxfFileReader::PassSection(const char* name)
{
    const char* listStart = DxfSectionListStart(name);
    const char* listEnd = DxfSectionListEnd(name);
    bool inList = false;
    return ReadSectionRecords([&](const char* word) {
        if (inList) {
            // The end word closes the list and is itself passed, so the check applies again from
            // the next word on. listEnd is compared only inside a list, so a section without a
            // list start needs none.
            inList = std::strcmp(word, listEnd) != 0;
            return true;
        }
        if (listStart && std::strcmp(word, listStart) == 0) {
            inList = true;
            return true;
        }
        const char* why = DxfMisplacedInSection(name, word);
        return !why || Damaged(mGroups.GroupStart(), DxfQuoted(word) + " in the " + name + " section, " + why);
    });
}

bool DxfFileReader::SkipSection(const char* name)
{
    // Sections with the same label share one entry, made before anything is read, so a section
    // with no content is still reported.
    SkippedSections& skipped = mSkippedSections[DxfSectionLabel(name)];
    ++skipped.sections;
    return ReadSectionRecords([&](const char* word) {
        if (IsDxfSectionContent(word))
            ++skipped.content[word];
        return true;
    });
}

void DxfFileReader::SayDamage(const DamageNote& note)
{
    // A note is filed under its entity's place or, when that is negative, under its owner's start.
    // A note equal to one already there is dropped, so reading the same records twice tells of
    // them once.
    std::vector<DamageNote>& said = mDamageSaid[note.entity >= 0 ? note.entity : note.ownerStart];
    if (std::find(said.begin(), said.end(), note) == said.end())
        said.push_back(note);
}

namespace {

// " and 2 more groups" of a count of more, empty for none.
std::string DxfMore(int more, const char* one, const char* many)
{
    // The count is of those beyond the one already named: 0 adds nothing, 1 gives " and 1 more
    // group" and 3 gives " and 3 more groups".
    return more == 0 ? "" : " and " + std::to_string(more) + " more " + (more == 1 ? one : many);
}

} // namespace

std::string DxfFileReader::PlacedText(const DamageNote& note, long long line, long long ownerLine)
{
    const std::string owner = " the " + note.owner + " of line " + std::to_string(ownerLine);
    if (note.kind == DamageNote::Kind::kStrayGroup) {
        // A sequence has one SEQEND and many records of its kind.
        const std::string record = note.member == "SEQEND" ? "the SEQEND"
                                   : note.more == 0        ? "a " + note.member
                                                           : note.member + " records";
        return "Line " + std::to_string(line) + ": group " + note.word + DxfMore(note.more, "group", "groups") +
               " in " + record + " of" + owner + (note.more == 0 ? ", a code no " : ", codes no ") + note.member +
               " holds";
    }
    return "Line " + std::to_string(line) + ": " + DxfQuoted(note.word.c_str()) +
           DxfMore(note.more, "entity", "entities") + " in" + owner + ", where only " + note.member +
           " and SEQEND belong";
}

std::string DxfFileReader::LostOwnerText(const DamageNote& note, long long line)
{
    // Here more is the whole number of VERTEX records, not the number beyond a first one. An empty
    // word means no damaged POLYLINE is known to own them; otherwise the word is the code that
    // stands in place of its 0.
    const std::string records = std::to_string(note.more) + " VERTEX record" + (note.more == 1 ? "" : "s");
    if (note.word.empty())
        return "Line " + std::to_string(line) + ": " + records + (note.more == 1 ? " stands" : " stand") +
               " outside any POLYLINE: " + (note.more == 1 ? "it is" : "they are") + " left out";
    return "Line " + std::to_string(line) + ": group " + note.word + " holds \"POLYLINE\" where a POLYLINE's code 0 "
           "belongs: the POLYLINE and its " + records + " are left out";
}

std::string DxfFileReader::FewPointsText(const DamageNote& note, long long line, long long ownerLine)
{
    const std::string owner = " of the " + note.owner + " of line " + std::to_string(ownerLine);
    // The word describes the points of the first such record only, which is why the plural form
    // adds "the first".
    if (note.more == 0)
        return "Line " + std::to_string(line) + ": a " + note.member + owner +
               " names fewer than three distinct points (" + note.word + "), left out";
    return "Line " + std::to_string(line) + ": a " + note.member + " and " + std::to_string(note.more) + " more" +
           owner + " name fewer than three distinct points (" + note.word + " the first), left out";
}

std::string DxfFileReader::DamageText()
{
    // Each owner stands before what is said of its sequence.
    std::map<int64_t, long long> lines;
    // All the positions needed are collected first, each once however many notes share it, and
    // then turned into lines in ascending file order. The loop that writes the text only looks
    // them up.
    for (const auto& [at, notes] : mDamageSaid) {
        for (const DamageNote& note : notes)
            lines[note.ownerStart] = 0;
        lines[at] = 0;
    }
    for (auto& [at, line] : lines)
        line = mGroups.LineAt(at);
    std::string text;
    for (const auto& [at, notes] : mDamageSaid) {
        for (const DamageNote& note : notes) {
            const long long owner = lines[note.ownerStart];
            // Sentences are parted by one space, with none before the first or after the last.
            text += text.empty() ? "" : " ";
            if (note.kind == DamageNote::Kind::kCount)
                text += "The " + note.owner + " of line " + std::to_string(owner) + " " + note.count + ".";
            else if (note.kind == DamageNote::Kind::kLostOwner)
                text += LostOwnerText(note, lines[at]) + ".";
            else if (note.kind == DamageNote::Kind::kFewPoints)
                text += FewPointsText(note, lines[at], owner) + ".";
            else
                text += PlacedText(note, lines[at], owner) + ".";
        }
    }
    return text;
}

std::string DxfFileReader::CutValuesText(const char* before)
{
    // Each entry pairs the position of a cut value with its full length in bytes. The leading text
    // is added only when there is something to say, so the caller need not ask first.
    const std::map<int64_t, int64_t>& cut = mGroups.CutValues();
    if (cut.empty())
        return "";
    // kLineSize includes the terminating zero, so a value keeps one byte less.
    const std::string kept = std::to_string(DxfGroupReader::kLineSize - 1);
    std::string text = before;
    text += "Cut " + std::to_string(cut.size()) + (cut.size() == 1 ? " value" : " values") + " past " + kept +
            " bytes to " + (cut.size() == 1 ? "its" : "their") + " first " + kept + ":";
    // The first few by line; counting lines reads the file up to there.
    constexpr size_t kListed = 3;
    size_t listed = 0;
    for (const auto& [start, bytes] : cut) {
        if (listed == kListed)
            break;
        text += std::string(listed == 0 ? " " : ", ") + "line " + std::to_string(mGroups.LineAt(start)) + " (" +
                std::to_string(bytes) + " bytes)";
        ++listed;
    }
    // With five values cut, three are listed and the sentence ends in " and 2 more".
    if (cut.size() > listed)
        text += " and " + std::to_string(cut.size() - listed) + " more";
    return text + ".";
}

void DxfFileReader::ReportSkipped()
{
    // Each thing the drawing holds and the read leaves out, a sentence each,
    // damage read past first.
    std::string text = DamageText();
    // One face is named by its line and the others are only counted.
    if (!mFlatFaces.empty()) {
        const size_t more = mFlatFaces.size() - 1;
        text += (text.empty() ? "Line " : " Line ") + std::to_string(mGroups.LineAt(*mFlatFaces.begin())) +
                ": a 3DFACE" + (more ? " and " + std::to_string(more) + " more" : "") +
                " of fewer than three distinct corners, left out.";
    }
    if (!mSkipped.empty())
        text += (text.empty() ? "" : " ") + std::string("Skipped entities that give no meshes:") +
                DxfCountsByKind(mSkipped);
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
    text += CutValuesText(text.empty() ? "" : " ");
    // mBehindEof stays -1 when nothing follows the EOF. ReadSections sets it and mEof just before
    // this report.
    if (mBehindEof >= 0)
        text += (text.empty() ? "Line " : " Line ") + std::to_string(mGroups.LineAt(mEof)) +
                ": the EOF stands before more of the file, from line " + std::to_string(mGroups.LineAt(mBehindEof)) +
                " on, which is not read.";
    // With nothing left out, the status and the notifications stay as they are.
    if (text.empty())
        return;
    // A read that gives nothing must not look like a plain success: the
    // status keeps its success code and carries the count, and the file
    // notification lists it too.
    if (!mStatus->IsError())
        mStatus->SetCode(ZevStatus::kSuccess, "%s", text.c_str());
    // Added even when the status already holds an error, which the text above does not replace.
    ZevAddFileNotification(*mManager, (text + "\n").c_str());
}

ZevNode* DxfFileReader::CreateNode(const char* name, bool renamed)
{
    // The count covers one read and is raised before the node is made, so node kMaxNodes is still
    // allowed and the next one stops the read. Null means Stop has been called, and the caller
    // need only return.
    if (++mNodeCount > kMaxNodes) {
        Stop("Too many nodes in the drawing");
        return nullptr;
    }
    ZevObjectName objectName(name);
    if (renamed)
        mRenamer.Rename(objectName);
    // The node is not linked to a parent here; that is left to the caller, as Read does for its
    // reference node.
    ZevNode* node = ZevNode::Create(mScene, objectName.GetCurrentName());
    if (!node)
        Stop("Unable to create a node");
    return node;
}

bool DxfFileReader::ReadTables()
{
    // Each TABLE is read up to its ENDTAB by ReadTable, so any other word that arrives here stands
    // between tables, where none belongs.
    return ReadSectionRecords([&](const char* word) {
        if (std::strcmp(word, "TABLE") == 0)
            return ReadTable();
        return Damaged(mGroups.GroupStart(),
                       DxfQuoted(word) + " in the TABLES section, " + DxfMisplacedInSection("TABLES", word));
    });
}

bool DxfFileReader::ReadTable()
{
    // The table's own groups and its layers' are checked for one record
    // run into another: a layer's colour would be lost.
    DxfRecordCodes table("TABLE", mGroups.GroupStart(), {2, 70});
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    if (!ReadGroup(code, value) || !TakeRecordGroup(table, code))
        return false;
    // The first group decides what the table is. Colours are gathered only if it is a code 2 with
    // the value LAYER, but any other table is still walked to its ENDTAB.
    const bool layers = code == 2 && std::strcmp(value, "LAYER") == 0;
    DxfRecordCodes layer("LAYER", 0, {2, 62, 70});
    // Points to the record whose codes are checked for repeats: the table until the first code 0,
    // then each LAYER of a layer table. It is null in other records, where codes may repeat.
    DxfRecordCodes* checked = &table;
    char name[DxfGroupReader::kLineSize] = "";
    int color = 0;
    bool inRecord = false;
    while (ReadGroup(code, value)) {
        if (code != 0 && checked && !TakeRecordGroup(*checked, code))
            return false;
        if (code == 0) {
            // A layer is complete only when the next code 0 arrives, so it is stored there: LAYER,
            // 2 WALLS, 62 3 and then 0 ENDTAB files 3 under WALLS. A layer without a group 62 goes
            // in with 0, and one without a name is left out. The number itself is kept in the
            // pointer, so there is nothing to free.
            if (layers && inRecord && name[0])
                mLayerColors.Add(name, reinterpret_cast<void*>(static_cast<intptr_t>(color)));
            inRecord = false;
            checked = nullptr;
            if (std::strcmp(value, "ENDTAB") == 0)
                return true;
            if (layers && std::strcmp(value, "LAYER") == 0) {
                inRecord = true;
                // A new record starts its check afresh, or the second layer's name would count as
                // a repeat of the first one's.
                layer = DxfRecordCodes("LAYER", mGroups.GroupStart(), {2, 62, 70});
                checked = &layer;
                name[0] = '\0';
                color = 0;
            }
        } else if (inRecord && code == 2) {
            // Both buffers are kLineSize long, so the copy fits.
            std::strcpy(name, value);
        } else if (inRecord && code == 62 && !RecordInt(code, value, color)) {
            return false;
        }
    }
    // The groups ran out before ENDTAB, or the read was stopped.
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
    // Everything a read gathers starts anew, since the same reader can read again. The positions
    // use -1 for none because 0 is a valid place in the file.
    mStopped = false;
    mNodeCount = 0;
    mInsertedEntities = 0;
    mSkipped.clear();
    mSkippedSections.clear();
    mMissingBlocks.clear();
    mDamageSaid.clear();
    mFlatFaces.clear();
    mEof = mBehindEof = -1;
    mEntityStart = mEntityBefore = mNamedPolyline = -1;
    // Without settings the defaults hold: derivation 0, which is by layer, with welding and the
    // reference node on.
    mDerivation = mIOSettings ? mIOSettings->GetEnumSelectedIndex("Import|AdvOptGrp|Dxf|ObjectDerivation", 0) : 0;
    mWeld = mIOSettings ? mIOSettings->GetBoolProp("Import|AdvOptGrp|Dxf|WeldVertices", true) : true;
    mReferenceNode = mIOSettings ? mIOSettings->GetBoolProp("Import|AdvOptGrp|Dxf|ReferenceNode", true) : true;

    ZevNode* parent = mScene->GetRootNode();
    if (mReferenceNode) {
        ZevNode* reference = CreateNode("Zev_Root", false);
        if (!reference)
            return false;
        // With this option on, the drawing is read below the turned node instead of directly below
        // the scene's root.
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
    // Where each known section starts; a drawing holds each once.
    std::map<std::string, int64_t> sections;
    // An entry already there is left as it is, so a second section finds the first one's start for
    // its message.
    const auto once = [&](const std::string& name, int64_t start) {
        const auto first = sections.emplace(name, start);
        return first.second || Damaged(start, "a second " + name + " section; the first starts at line " +
                                                  std::to_string(mGroups.LineAt(first.first->second)));
    };
    bool anySection = false;
    while (ReadGroup(code, value)) {
        // Code 999 marks a comment in DXF.
        if (code == 999)
            continue;
        if (code == 0 && std::strcmp(value, "EOF") == 0) {
            // A group damaged into an EOF leaves what follows unread: before
            // any section, the whole drawing.
            mEof = mGroups.GroupStart();
            mBehindEof = mGroups.NextContent();
            // Content behind the EOF is damage only if no section came before it. After at least
            // one section the read succeeds, and ReportSkipped tells of the rest.
            if (mBehindEof >= 0 && !anySection)
                return Damaged(mEof, "an EOF before any section, with more of the file from line " +
                                         std::to_string(mGroups.LineAt(mBehindEof)) +
                                         " on: the drawing's start is damaged");
            ReportSkipped();
            return true;
        }
        // Between sections stand only comments: anything else belongs to a
        // section whose start was damaged.
        if (code != 0 || std::strcmp(value, "SECTION") != 0) {
            // The last group of a drawing cut short inside its EOF.
            if (code == 0 && mGroups.AtEnd())
                return false;
            return Damaged(mGroups.GroupStart(),
                           "group " + std::to_string(code) + " " + DxfQuoted(value) + " outside any section");
        }
        anySection = true;
        const int64_t section = mGroups.GroupStart();
        // Kept so that a group which turns out not to be the section's name can be read again as
        // its content.
        const int64_t afterSection = mGroups.Tell();
        if (!ReadGroup(code, value))
            return false;
        // Which section it is no one can tell: passed over, and said.
        if (code != 2) {
            // For 0 SECTION followed directly by 0 LINE, the seek goes back before the LINE, so
            // that it is counted among what the skipped section holds.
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
        const std::string name = value;
        // What a section holds tells first when it is named as another: a
        // second section of a name is said once that is known.
        const bool entities = sections.count("ENTITIES") > 0;
        // The repeat is tested before reading here, unlike for the sections below, because reading
        // a second one would already add its entities to the scene.
        if (name == "ENTITIES") {
            // Only the first is read.
            if (!once(name, section))
                return false;
            bool read = false;
            // The modes differ in how the entities are grouped into nodes. Mode 2 starts with a
            // default DxfInsert, at the origin with scale 1 and no rotation, so the top level is
            // not moved.
            switch (mDerivation) {
            case 0: read = ReadEntitiesByLayer(parent); break;
            case 1: read = ReadEntitiesByEntity(parent); break;
            case 2: read = ReadEntitiesByBlock(parent, "ENTITIES", DxfInsert(), true); break;
            default: return Stop("Unknown object derivation mode");
            }
            if (!read)
                return false;
        } else if (name == "TABLES" && !entities) {
            if (!ReadTables() || !once(name, section))
                return false;
        } else if (!PassSection(name.c_str()) || !once(name, section)) {
            // Tables after the entities are only checked: their layers
            // would colour nothing.
            return false;
        }
    }
    // The groups ended without an EOF or the read was stopped. Nothing is reported as skipped
    // then, and Read supplies a reason if none is set.
    return false;
}
