/*
 * Parses Acclaim skeleton text into a ZevAsfDocument and prints such a document back as text.
 * Reading is a loop over section keywords: a section reader that succeeds leaves the next
 * section's line, or the end of the file, current for the loop to go on from. Bones first hang
 * straight below the root, and the hierarchy then moves them below their parents, so bone data has
 * to come before the hierarchy. The readers share mDocument, and the units apply from the moment
 * they are read. Base transforms wait until the whole tree stands. Writing walks the finished tree
 * depth first, once for the bone blocks and once for the hierarchy lines.
 */
#include "scene/formats/motion/zev_asf_file.h"

#include "scene/formats/motion/zev_asf_document.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

constexpr const char kAsfDelimiters[] = " \t,()\r\n";

// The values are places in kAsfSections, so both lists must keep the same order. The bare ":"
// entry has place 8, which no enumerator names, and falls to the default case in Read.
enum AsfSection { kAsfVersion, kAsfName, kAsfUnits, kAsfDocumentation, kAsfRoot, kAsfBoneData, kAsfHierarchy,
                  kAsfSkin };
// Places in the keyword table ReadBone builds. They serve both as the cases of ReadBoneLine and as
// indexes for the counts that show which keywords a bone had.
enum AsfBoneKeyword { kAsfBoneId, kAsfBoneName, kAsfBoneDirection, kAsfBoneLength, kAsfBoneAxis, kAsfBoneDof,
                      kAsfBoneLimits, kAsfBoneBodyMass, kAsfBoneCofMass };

const ZevMotionKeyword kAsfSections[] = {{":version", 0},   {":name", 0},      {":units", 0},
                                         {":documentation", 0}, {":root", 0}, {":bonedata", 0},
                                         {":hierarchy", 0}, {":skin", 0},      {":", 0},
                                         {"", 0}};
const ZevMotionKeyword kAsfBlocks[] = {{"begin", 0}, {"end", 0}, {"", 0}};
// The Euler order each axis-order token stands for.
constexpr int kAsfAxisOrderOfToken[6] = {5, 3, 1, 4, 2, 0};

// Matching counts hits in the table it is given, so the constant tables are copied into a local
// one first. The shared N makes a copy between tables of different sizes fail to compile.
template <int N>
void CopyAsfTable(const ZevMotionKeyword (&from)[N], ZevMotionKeyword (&to)[N])
{
    for (int i = 0; i < N; ++i)
        to[i] = from[i];
}

} // namespace

ZevAsfFile::ZevAsfFile(bool messagesEnabled) : ZevMotionTextFile("ASF", kAsfDelimiters, "#", true, messagesEnabled)
{
}

ZevAsfFile::~ZevAsfFile() { Close(); }

// Only peeks, so the section word is still there for Read to match once the current section's
// reader has returned.
bool ZevAsfFile::AtSection() const { return PeekKeyword(kAsfSections) >= 0; }

bool ZevAsfFile::SkipToSection()
{
    // Moves on before it tests, so the rest of the current line is dropped and the section being
    // left is not found again.
    while (NextLine()) {
        if (AtSection())
            return true;
    }
    return false;
}

void ZevAsfFile::SkipToColonLine()
{
    // Stops at a leading ":" even if the word after it is unknown. Reaching the end needs no
    // answer here, because the loop in Read asks for it next.
    while (NextLine() && GetCursor()[0] != ':') {
    }
}

bool ZevAsfFile::Read(ZevAsfDocument& document, bool removeDummies, bool baseTInOffset, bool baseRInPreRotation)
{
    // Set before anything is parsed: the section readers take no document argument and reach it
    // through this member.
    mDocument = &document;
    ZevMotionKeyword sections[sizeof(kAsfSections) / sizeof(kAsfSections[0])];
    CopyAsfTable(kAsfSections, sections);
    Rewind();
    ResetKeywordCounts(sections);
    // Sections may be repeated or come in another order. Each case has to move past its own line,
    // or the same keyword would be matched again without end.
    for (;;) {
        if (IsEndOfFile())
            break;
        bool answered = true;
        switch (MatchKeyword(sections)) {
        case kAsfVersion:
            answered = ReadVersion();
            break;
        case kAsfName:
            answered = ReadSkeletonName();
            break;
        case kAsfUnits:
            answered = ReadUnits();
            break;
        case kAsfDocumentation:
            answered = SkipToSection();
            break;
        case kAsfRoot:
            answered = ReadRoot();
            break;
        case kAsfBoneData:
            answered = ReadBlocks(&ZevAsfFile::ReadBone, false);
            break;
        case kAsfHierarchy:
            answered = ReadBlocks(&ZevAsfFile::ReadHierarchyBlock, true);
            break;
        case kAsfSkin:
            answered = ReadSkin();
            break;
        default:
            Warning("Ignoring unknown keyword (:%s)\n", GetCursor());
            SkipToColonLine();
            break;
        }
        if (!answered)
            return Refuse("the file ends inside a section, before the skeleton is whole");
    }
    ZevAsfSegment* root = document.GetRoot();
    if (!root)
        return Refuse("the file holds no :root and no bone");
    // Runs after the last section because the hierarchy changes which parent a bone has, and the
    // base transforms depend on the parent.
    root->ComputeBaseTransforms(baseTInOffset, baseRInPreRotation);
    // The same two flags go to both calls, so segments that get a new parent are placed by the
    // same convention as the rest.
    if (removeDummies)
        root->RemoveDummySegments(baseTInOffset, baseRInPreRotation);
    return true;
}

bool ZevAsfFile::ReadVersion()
{
    double version = 0.0;
    if (ReadDouble(version)) {
        // Only 1.10 up to 1.1099...: the hundredths cut to a whole 110.
        const double hundredths = version * 100.0;
        // Written as a negated range so that a NaN warns too. 1.105 gives 110.5 and passes, 1.2
        // gives 120 and warns; neither stops the reading.
        if (!(hundredths >= 110.0 && hundredths < 111.0))
            Warning("Bad File format version (%f), trying 1.10\n", version);
    } else {
        Warning("Can't read file format version (%s), trying version 1.10\n", GetCursor());
    }
    return SkipToSection();
}

bool ZevAsfFile::ReadSkeletonName()
{
    char name[ZevAsfDocument::kNameSize];
    if (ReadCutWord(name, ZevAsfDocument::kNameSize - 1)) {
        mDocument->SetName(name);
    } else {
        mDocument->SetName("Untitled");
        Warning("Can't read skeleton name, using \"%s\"\n", mDocument->GetName());
    }
    // Unit lines may follow the name directly, without a ":units" line between. Any other line
    // before the next section only gets a warning.
    return ReadUnits();
}

bool ZevAsfFile::ReadUnits()
{
    ZevMotionKeyword units[] = {{"mass", 0}, {"length", 0}, {"angle", 0}, {"", 0}};
    ZevMotionKeyword angles[] = {{"deg", 0}, {"rad", 0}, {"", 0}};
    while (NextLine()) {
        if (AtSection())
            return true;
        switch (MatchKeyword(units)) {
        case 0:
            if (!ReadDouble(mDocument->massUnit))
                Warning("Can't read mass unit, using %f\n", mDocument->massUnit);
            break;
        case 1:
            // Bone lengths are scaled as they are read, so this value counts only for bones
            // further down the file. The document starts with 1.0.
            if (!ReadDouble(mDocument->lengthUnit))
                Warning("Can't read length unit, using %f\n", mDocument->lengthUnit);
            break;
        case 2: {
            const int unit = MatchKeyword(angles);
            if (unit < 0)
                Warning("Unknown angle unit, using default (deg)\n");
            // The unit is a factor from file angles to degrees: 1.0 for degrees and about 57.2958
            // for radians, so 1.5708 rad stands for about 90 degrees. An unknown word gives -1 and
            // so 1.0.
            mDocument->angleUnit = unit == 1 ? ZevAsfDocument::kRadiansAngleUnit : 1.0;
            break;
        }
        default:
            Warning("Unknown unit token\n");
            break;
        }
    }
    return false;
}

ZevAsfSegment& ZevAsfFile::RootForBones()
{
    // Bones read before any root hang below a plain one; a root read later
    // takes them over.
    if (!mDocument->GetRoot()) {
        if (ZevAsfSegment* root = ZevAsfSegment::Create("root")) {
            root->UpdateAxisMatrices();
            mDocument->SetRoot(root);
        }
    }
    return *mDocument->GetRoot();
}

// Only an unknown axis order answers false; a bad position, orientation or keyword is warned about
// and the line is left.
bool ZevAsfFile::ReadRootLine(ZevAsfSegment& root)
{
    ZevMotionKeyword keys[] = {{"axis", 0}, {"order", 0}, {"position", 0}, {"orientation", 0}, {"", 0}};
    ZevMotionKeyword orders[] = {{"zyx", 0}, {"xzy", 0}, {"yxz", 0}, {"yzx", 0}, {"zxy", 0}, {"xyz", 0}, {"", 0}};
    // The places in this list are stored as dof numbers, so it must follow EDof: "tx" is 0 and
    // "rx" is 5.
    ZevMotionKeyword dofs[] = {{"tx", 0}, {"ty", 0}, {"tz", 0}, {"rz", 0}, {"ry", 0}, {"rx", 0}, {"", 0}};
    switch (MatchKeyword(keys)) {
    case 0: {
        const int token = MatchKeyword(orders);
        if (token < 0) {
            return Refuse("Unknown rotation order\n");
        }
        // The token's place in orders picks the entry: "zyx" is place 0 and gives order 5, "xyz"
        // is place 5 and gives order 0. The two lists must be changed together.
        root.axisOrder = kAsfAxisOrderOfToken[token];
        break;
    }
    case 1:
        // A second "order" line replaces the first instead of adding to it. Entries past the sixth
        // are matched, so the loop moves on, but not stored.
        root.dofCount = 0;
        for (int dof = MatchKeyword(dofs); dof >= 0; dof = MatchKeyword(dofs)) {
            if (root.dofCount < ZevAsfSegment::kMaxDofs)
                root.dofs[root.dofCount++] = dof;
        }
        break;
    case 2:
        if (!ReadVector(root.boneVector))
            Warning("Can't read position, using 0.0 0.0 0.0\n");
        break;
    case 3:
        if (!ReadVector(root.axisAngles))
            Warning("Can't read orientation, using 0.0 0.0 0.0\n");
        break;
    default:
        Warning("Unknown %s token (%s)\n", ":root", GetCursor());
        break;
    }
    return true;
}

bool ZevAsfFile::ReadRoot()
{
    // The new root belongs to this method until SetRoot takes it. Every way out before that
    // destroys it and leaves the document's earlier root in place.
    ZevAsfSegment* root = ZevAsfSegment::Create("root");
    if (!root)
        return false;
    while (NextLine()) {
        if (AtSection()) {
            // Axis order and orientation come on separate lines in either order, so the matrices
            // are made only when the section is over.
            root->UpdateAxisMatrices();
            // For the root, boneVector holds the "position" line, and it serves as the rotation
            // offset as well.
            root->rotationOffset = root->boneVector;
            if (ZevAsfSegment* previous = mDocument->GetRoot()) {
                // The bones have to move before SetRoot, which destroys the previous root together
                // with the children it still has. Taking child 0 each time keeps their order while
                // the list shrinks.
                while (previous->GetChildCount() > 0) {
                    ZevAsfSegment* bone = previous->GetChild(0);
                    previous->RemoveChild(bone);
                    root->AddChild(bone);
                }
            }
            mDocument->SetRoot(root);
            return true;
        }
        if (!ReadRootLine(*root)) {
            root->DestroyAndFree();
            return false;
        }
    }
    root->DestroyAndFree();
    return false;
}

bool ZevAsfFile::ReadBlocks(BlockResult (ZevAsfFile::*readBlock)(), bool answerAtEnd)
{
    ZevMotionKeyword blocks[3];
    CopyAsfTable(kAsfBlocks, blocks);
    // The file may end after a closed block; one that ends before any
    // block was closed, or inside one, was cut off there.
    bool closed = false;
    if (!NextLine())
        return Refuse("the file ends before the section's first begin");
    for (;;) {
        // A section without a single block is accepted as long as another section follows it.
        if (AtSection())
            return true;
        switch (MatchKeyword(blocks)) {
        case 0: {
            // A block leaves its closing line current.
            const BlockResult result = (this->*readBlock)();
            // The end of the file gets its own message here, since the block readers only report
            // that they ran into it.
            if (result == kBlockAtEnd)
                return Refuse("the file ends inside a begin ... end block");
            if (result != kBlockRead)
                return false;
            break;
        }
        case 1:
            closed = true;
            // After a closed block the caller decides: a file may end after its hierarchy, but not
            // straight after its bone data, which still needs another section.
            if (!NextLine())
                return answerAtEnd;
            break;
        default:
            Warning("Begin/End keyword expected\n");
            // Stray lines after the last "end" of a hierarchy cost only a warning. In bone data,
            // or before any "end" was seen, running out of lines here is refused.
            if (!NextLine())
                return (answerAtEnd && closed) || Refuse("the file ends before a begin ... end block was closed");
            break;
        }
    }
}

// Destroys the bone, so a caller must not touch or free it afterwards. The constant false lets
// callers return the call itself.
bool ZevAsfFile::FailBone(ZevAsfSegment* bone, const char* message)
{
    Error("%s", message);
    bone->DestroyAndFree();
    return false;
}

bool ZevAsfFile::ReadDofList(ZevAsfSegment& bone)
{
    ZevMotionKeyword dofs[] = {{"tx", 0}, {"ty", 0}, {"tz", 0}, {"rz", 0}, {"ry", 0},
                               {"rx", 0}, {"l", 0},  {"", 0}};
    bone.dofCount = 0;
    while (GetCursor()[0]) {
        // Kept before matching because a match moves the cursor; the warning can then show the
        // line from the token it complains about.
        const char* rest = GetCursor();
        const int dof = MatchKeyword(dofs);
        // "l" has place 6, equal to kMaxDofs, so it is recognised and passed over but never stored
        // as a dof.
        if (dof >= 0 && dof < ZevAsfSegment::kMaxDofs) {
            if (bone.dofCount < ZevAsfSegment::kMaxDofs)
                bone.dofs[bone.dofCount++] = dof;
            continue;
        }
        Warning("Unknown degree of freedom (%s)\n", rest);
        // A word that matched nothing is still at the cursor and must be read away, or the loop
        // would meet it forever. An "l" has already been consumed.
        if (dof < 0) {
            ZevString skipped;
            ReadWord(skipped);
        }
    }
    return true;
}

bool ZevAsfFile::ReadDofLimits(ZevAsfSegment& bone)
{
    // Ranges are paired with the dofs by their order in the list, so the "dof" line has to come
    // first. Without it the count is 0 and no range is read.
    for (int i = 0; i < bone.dofCount; ++i) {
        double range[2];
        // A range may stand on the current line or on the next one, which allows the first beside
        // the keyword and the others on lines of their own.
        if (!ReadRange(range) && !(NextLine() && ReadRange(range)))
            return false;
        // Limits are stored by dof number, not by place in the list: a bone with "rx" alone has
        // its range at index 5.
        const int dof = bone.dofs[i];
        // An infinite bound means no limit and is stored as 0.0, so the number means something
        // only while its flag is set. (-inf 45) gives flags false and true with values 0 and 45.
        bone.hasLimit[dof][0] = range[0] > -INFINITY;
        bone.limits[dof][0] = bone.hasLimit[dof][0] ? range[0] : 0.0;
        bone.hasLimit[dof][1] = range[1] < INFINITY;
        bone.limits[dof][1] = bone.hasLimit[dof][1] ? range[1] : 0.0;
    }
    return true;
}

// A false answer means that FailBone has already destroyed the bone.
bool ZevAsfFile::ReadBoneLine(ZevAsfSegment& bone, ZevMotionKeyword* table)
{
    ZevMotionKeyword orders[] = {{"zyx", 0}, {"xzy", 0}, {"yxz", 0}, {"yzx", 0}, {"zxy", 0}, {"xyz", 0}, {"", 0}};
    switch (MatchKeyword(table)) {
    case kAsfBoneId: {
        int id = 0;
        if (!ReadInt(id))
            Warning("Can't read bone id value\n");
        return true;
    }
    case kAsfBoneName: {
        ZevString name;
        if (!ReadWord(name) || name.IsEmpty())
            return FailBone(&bone, "Can't read bone name\n");
        // The hierarchy uses "root" for the top segment, so a bone of that name could not be told
        // from it there.
        if (name == "root")
            return FailBone(&bone, "Forbidden bone name\n");
        bone.SetName(name.Buffer());
        return true;
    }
    case kAsfBoneDirection:
        if (!ReadVector(bone.direction))
            return FailBone(&bone, "Can't read bone direction\n");
        // A zero vector has no direction to normalize and is kept as zero.
        if (bone.direction.Length() > 0.0)
            bone.direction.Normalize();
        return true;
    case kAsfBoneLength:
        if (!ReadDouble(bone.length))
            return FailBone(&bone, "Can't read bone length\n");
        // Its children would stand against its direction, or nowhere.
        if (!std::isfinite(bone.length))
            return FailBone(&bone, "Bone length is not finite\n");
        if (bone.length < 0.0)
            return FailBone(&bone, "Bone length is negative\n");
        // Turns file lengths into centimetres: with a unit of 0.45, a length of 10 becomes 10 *
        // 2.54 / 0.45, about 56.44. A zero or negative unit leaves the number as it was read.
        if (mDocument->lengthUnit > 0.0)
            bone.length *= 2.54 / mDocument->lengthUnit;
        return true;
    // Angles and order must both stand on this line; unlike most of the root's values, a missing
    // one fails the bone.
    case kAsfBoneAxis: {
        if (!ReadVector(bone.axisAngles))
            return FailBone(&bone, "Can't read bone local coordinate system\n");
        const int token = MatchKeyword(orders);
        if (token < 0)
            return FailBone(&bone, "Unknown rotation order\n");
        bone.axisOrder = kAsfAxisOrderOfToken[token];
        return true;
    }
    case kAsfBoneDof:
        return ReadDofList(bone);
    case kAsfBoneLimits:
        return ReadDofLimits(bone) || FailBone(&bone, "Can't read dof limits\n");
    case kAsfBoneBodyMass: {
        double mass = 0.0;
        // Parsed only to warn about a bad value; the segment has no place for a mass or its
        // centre.
        if (!ReadDouble(mass, mDocument->massUnit))
            Warning("Can't read bodymass value\n");
        return true;
    }
    case kAsfBoneCofMass: {
        double centre = 0.0;
        if (!ReadDouble(centre))
            Warning("Can't read cofmass value\n");
        return true;
    }
    default:
        Warning("Unknown bonedata token\n");
        return true;
    }
}

ZevAsfFile::BlockResult ZevAsfFile::ReadBone()
{
    ZevAsfSegment* bone = ZevAsfSegment::Create();
    if (!bone)
        return kBlockFailed;
    ZevMotionKeyword table[] = {{"id", 0},     {"name", 0},     {"direction", 0}, {"length", 0}, {"axis", 0},
                                {"dof", 0},    {"limits", 0},   {"bodymass", 0},  {"cofmass", 0}, {"", 0}};
    ResetKeywordCounts(table);
    for (;;) {
        if (!NextLine()) {
            bone->DestroyAndFree();
            return kBlockAtEnd;
        }
        // The line is only peeked at, so ReadBlocks still finds its "begin" or "end". A "begin"
        // closes the bone as well, and the next block starts from it.
        if (PeekKeyword(kAsfBlocks) >= 0)
            break;
        // The bone is gone by now, so it must not be freed a second time here.
        if (!ReadBoneLine(*bone, table))
            return kBlockFailed;
    }
    // Name, direction and length are required, and the first one missing is reported. The other
    // keywords are optional and leave the segment's defaults.
    const char* missing = table[kAsfBoneName].count == 0        ? "Bone has no name\n"
                          : table[kAsfBoneDirection].count == 0 ? "Bone has no direction\n"
                          : table[kAsfBoneLength].count == 0    ? "Bone has no length\n"
                                                                : nullptr;
    if (missing) {
        FailBone(bone, missing);
        return kBlockFailed;
    }
    bone->UpdateAxisMatrices();
    // Bones start as direct children of the root, whatever the hierarchy says later; a bone the
    // hierarchy never names stays there.
    RootForBones().AddChild(bone);
    return kBlockRead;
}

bool ZevAsfFile::ReadHierarchyBlockLine()
{
    ZevString parentName;
    if (!ReadWord(parentName) || parentName.IsEmpty()) {
        Warning("Can't read parent bone name\n");
        return true;
    }
    ZevAsfSegment* root = mDocument->GetRoot();
    // Bones are below the root already, so a line that begins with it has nothing to move and its
    // children are not looked up.
    if (parentName == "root")
        return true;
    ZevAsfSegment* parent = root ? root->FindSegment(parentName.Buffer()) : nullptr;
    if (!parent) {
        Error("Unknown parent bone name (%s)\n", parentName.Buffer());
        return false;
    }
    ZevString childName;
    while (ReadWord(childName) && !childName.IsEmpty()) {
        ZevAsfSegment* child = root->FindSegment(childName.Buffer());
        if (!child) {
            Error("Unknown child bone name (%s)\n", childName.Buffer());
            return false;
        }
        // Only bones still directly below the root are moved. One that has found its parent keeps
        // it when a later line names it again, and the root itself, having no parent, is passed
        // over too.
        if (child->parent != root)
            continue;
        // Moving a bone below itself would cut it and its bones off the tree.
        if (child->IsSelfOrAncestorOf(parent)) {
            // After "a b" has put b below a, a line "b a" ends here, since a is an ancestor of b.
            Error("Bone would be its own ancestor (%s)\n", childName.Buffer());
            return false;
        }
        // Every walk over the tree recurses once per level.
        if (parent->GetDepth() + 1 + child->GetHeight() > kMaxDepth) {
            // The root has depth 0, so a leaf below a parent at depth 255 lands at 256 and is
            // accepted, while one below a parent at depth 256 is refused.
            Error("Bone hierarchy too deep (%s)\n", childName.Buffer());
            return false;
        }
        // Taken from the root's list first, so that the bone is never a child of two segments.
        root->RemoveChild(child);
        parent->AddChild(child);
    }
    return true;
}

ZevAsfFile::BlockResult ZevAsfFile::ReadHierarchyBlock()
{
    for (;;) {
        if (!NextLine())
            return kBlockAtEnd;
        if (PeekKeyword(kAsfBlocks) >= 0)
            return kBlockRead;
        if (!ReadHierarchyBlockLine())
            return kBlockFailed;
    }
}

bool ZevAsfFile::ReadSkin()
{
    // Nothing of the skin is kept. The ":skin" line and the two after it are passed without
    // looking for a section, and a file that ends among them is still whole.
    for (int i = 0; i < 3; ++i) {
        ZevString word;
        ReadWord(word);
        if (!NextLine())
            return true;
    }
    // Leaves a line with a leading ":" current, so Read can match it as the next section.
    while (GetCursor()[0] != ':' && NextLine()) {
    }
    return true;
}

// ---- writing

std::string ZevAsfFile::NameAsWritten(const std::string& name)
{
    std::string written = name;
    for (char& c : written) {
        if (c == ',' || c == '(' || c == ')' || c == '\r' || c == '\n' || c == '\t')
            c = '_';
    }
    const char first = written.empty() ? '\0' : written[0];
    // The cast keeps characters above 127 from reaching isdigit as negative values, which is
    // undefined. "2,Arm" first becomes "2_Arm" and then "_2_Arm"; an empty name stays empty.
    if (first == ':' || first == '#' || first == '-' || first == '+' || first == '.' ||
        std::isdigit(static_cast<unsigned char>(first)))
        written.insert(written.begin(), '_');
    return written;
}

void ZevAsfFile::Write(ZevAsfDocument& document)
{
    mDocument = &document;
    ZevAsfSegment* root = document.GetRoot();
    Print(0, "%s 1.10\n", ":version");
    Print(0, "%s %s\n", ":name", document.GetName());
    Print(0, "%s\n", ":units");
    Print(1, "%s %g\n", "mass", 1.0);
    Print(1, "%s %g\n", "length", document.lengthUnit);
    // Angles go out as the segments hold them, so they have to be in degrees whatever angleUnit
    // the document carries.
    Print(1, "%s %s\n", "angle", "deg");
    Print(0, "%s\n", ":documentation");
    Print(1, "%s\n", "ASF file generated by Divirod");
    Print(0, "%s\n", ":root");
    Print(1, "%s %s\n", "axis", "xyz");
    Print(1, "%s ", "order");
    // A document without a root still gets all its sections, with an empty order line and an empty
    // hierarchy block.
    for (int i = 0; root && i < root->dofCount; ++i)
        Print(0, " %s", zev_asf::DofToken(root->dofs[i]));
    Print(0, "\n");
    Print(1, "%s %g %g %g\n", "position", 0.0, 0.0, 0.0);
    Print(1, "%s %g %g %g\n", "orientation", 0.0, 0.0, 0.0);
    Print(0, "%s\n", ":bonedata");
    // Passed by reference through the recursion, so ids run 1, 2, 3 across the whole tree, depth
    // first. The root gets no block and no id.
    int number = 1;
    if (root) {
        for (const ZevAsfSegment* child : root->children)
            WriteSegmentBlocks(*child, number);
    }
    Print(0, "%s\n", ":hierarchy");
    Print(1, "%s\n", "begin");
    if (root)
        WriteHierarchyLines(*root);
    Print(1, "%s\n", "end");
}

void ZevAsfFile::WriteSegmentBlocks(const ZevAsfSegment& segment, int& number)
{
    Print(1, "%s\n", "begin");
    Print(2, "%s %d\n", "id", number++);
    Print(2, "%s %s\n", "name", segment.NameInFile());
    Print(2, "%s %g %g %g\n", "direction", segment.direction[0], segment.direction[1], segment.direction[2]);
    Print(2, "%s %g\n", "length", segment.length);
    // The order is always written as "xyz", so axisAngles must hold angles of axis order 0, as
    // BuildFromScene leaves them.
    Print(2, "%s %g %g %g %s\n", "axis", segment.axisAngles[0], segment.axisAngles[1], segment.axisAngles[2], "xyz");
    if (segment.dofCount > 0) {
        Print(2, "%s", "dof");
        for (int i = 0; i < segment.dofCount; ++i)
            Print(0, " %s", zev_asf::DofToken(segment.dofs[i]));
        Print(0, "\n");
        Print(2, "%s", "limits");
        // Ranges follow the order of the dof line, one to a line with the first beside the
        // keyword, which is how ReadDofLimits pairs them again.
        for (int i = 0; i < segment.dofCount; ++i) {
            const int dof = segment.dofs[i];
            Print(0, "( ");
            // limitsOff opens both ends without clearing the stored limits. A lower bound of -10
            // with no upper one prints as "( -10.000000 , inf )".
            if (segment.hasLimit[dof][0] && !segment.limitsOff)
                Print(0, "%f", segment.limits[dof][0]);
            else
                Print(0, "-inf");
            Print(0, " , ");
            if (segment.hasLimit[dof][1] && !segment.limitsOff)
                Print(0, "%f", segment.limits[dof][1]);
            else
                Print(0, "inf");
            Print(0, " )");
            Print(0, "\n");
        }
        Print(0, "\n");
    }
    Print(1, "%s\n", "end");
    // Child blocks come after this one's "end", never inside it; parentage is told only by the
    // hierarchy section.
    for (const ZevAsfSegment* child : segment.children)
        WriteSegmentBlocks(*child, number);
}

void ZevAsfFile::WriteHierarchyLine(const ZevAsfSegment& segment)
{
    // Uses the same NameInFile as the bone blocks, since the reader finds bones by exact name.
    Print(2, "%s", segment.NameInFile());
    for (const ZevAsfSegment* child : segment.children)
        Print(0, " %s", child->NameInFile());
    Print(0, "\n");
}

void ZevAsfFile::WriteHierarchyLines(const ZevAsfSegment& segment)
{
    // A leaf gets no line of its own, as its parent's line already names it. Parents are written
    // before their descendants.
    if (segment.GetChildCount() > 0)
        WriteHierarchyLine(segment);
    for (const ZevAsfSegment* child : segment.children)
        WriteHierarchyLines(*child);
}
