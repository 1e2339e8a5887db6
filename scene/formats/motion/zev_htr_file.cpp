/*
 * Reads the header, hierarchy and base positions of an HTR text file, and prints the sections and
 * lines of one. ReadStructure keeps a section state and passes each line to the reader of its
 * section. The header must come before the hierarchy and the hierarchy before the base positions,
 * because the later readers use the segment count, unit factors and segments set earlier.
 * Hierarchy lines create the segments, and base position lines complete them in the same order.
 * The write methods keep no section state, so the caller must call them in file order.
 */
#include "scene/formats/motion/zev_htr_file.h"

#include "scene/core/zev_alloc.h"
#include "scene/formats/motion/zev_motion_document.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_motion_rate_text.h"
#include "scene/io/zev_io_settings.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr const char kHtrDelimiters[] = " \t\r\n";
constexpr const char kHtrCreateReferenceNode[] =
    "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionCreateReferenceNode";

// These values are row numbers of the keys table in ReadHeaderLine, so both lists must keep the
// same order.
enum HtrHeaderKey {
    kHtrFileType,
    kHtrDataType,
    kHtrFileVersion,
    kHtrNumSegments,
    kHtrNumFrames,
    kHtrDataFrameRate,
    kHtrEulerRotationOrder,
    kHtrCalibrationUnits,
    kHtrRotationUnits,
    kHtrGravityAxis,
    kHtrBoneLengthAxis,
    kHtrScaleFactor
};

const char* const kHtrFileTypes[] = {"htr"};
const char* const kHtrDataTypes[] = {"HTRS"};
const char* const kHtrEulerOrders[] = {"ZYX", "YXZ", "XZY", "ZXY", "YZX", "XYZ"};
// Each HTR order is the toolkit order with its letters reversed.
const int kHtrToolkitOrders[] = {0, 4, 2, 3, 1, 5};
const char* const kHtrCalibrationUnitNames[] = {"mm", "cm", "in"};
// Factors to centimetres, in the order of the unit names above: 10 mm * 0.1 = 1 cm.
const double kHtrLengthFactors[] = {0.1, 1.0, 2.54};
const char* const kHtrRotationUnitNames[] = {"Degrees", "Radians"};
// Factors to degrees; the second is 180 / pi.
const double kHtrAngleFactors[] = {1.0, 57.29577951308232};
const char* const kHtrAxes[] = {"X", "Y", "Z"};

} // namespace

ZevHtrFile::ZevHtrFile(bool messagesEnabled) : ZevMotionTextFile("HTR", kHtrDelimiters, "#", true, messagesEnabled)
{
}

ZevHtrFile::~ZevHtrFile()
{
    Close();
    ClearSegments();
}

// Each segment is an object constructed in a ZevMalloc block, so its destructor is called by hand
// before ZevFree; delete would not match the allocation.
void ZevHtrFile::ClearSegments()
{
    for (int i = 0; i < mSegments.GetCount(); ++i) {
        mSegments[i]->~ZevHtrSegment();
        ZevFree(mSegments[i]);
    }
    mSegments.Clear();
}

int ZevHtrFile::MatchValue(const char* const* words, int count)
{
    // Values are keyword tables of their own: case-insensitive prefixes.
    ZevMotionKeyword table[7] = {};
    for (int i = 0; i < count && i < 6; ++i)
        table[i] = {words[i], 0};
    // The empty word ends the table. It takes six words at most, which the Euler orders fill
    // exactly, so a longer list needs a larger table.
    table[count < 6 ? count : 6] = {"", 0};
    return MatchKeyword(table);
}

// Takes key and value pairs until a word is no known key, then moves to the next line and returns
// true, so that the caller can test for a section heading again. Unknown header entries are thus
// skipped, not refused.
bool ZevHtrFile::ReadHeaderLine()
{
    ZevMotionKeyword keys[] = {{"FileType", 0},
                               {"DataType", 0},
                               {"FileVersion", 0},
                               {"NumSegments", 0},
                               {"NumFrames", 0},
                               {"DataFrameRate", 0},
                               {"EulerRotationOrder", 0},
                               {"CalibrationUnits", 0},
                               {"RotationUnits", 0},
                               {"GlobalAxisofGravity", 0},
                               {"BoneLengthAxis", 0},
                               {"ScaleFactor", 0},
                               {"", 0}};
    for (;;) {
        const int key = MatchKeyword(keys);
        if (key < 0) {
            if (!NextLine() && IsEndOfFile())
                return Fail("Unexpected end of file");
            return true;
        }
        int value = 0;
        switch (key) {
        case kHtrFileType:
            if ((value = MatchValue(kHtrFileTypes, 1)) < 0)
                return Fail("Unknown file type");
            mFileType = value;
            break;
        case kHtrDataType:
            if ((value = MatchValue(kHtrDataTypes, 1)) < 0)
                return Fail("Unknown data type");
            mDataType = value;
            break;
        case kHtrFileVersion:
            if (!ReadInt(mFileVersion))
                Warning("Can't read version");
            break;
        case kHtrNumSegments:
            if (!ReadInt(mSegmentCount))
                return Fail("Can't read segment count");
            break;
        case kHtrNumFrames:
            if (!ReadInt(mFrameCount))
                return Fail("Can't read frame count");
            if (mIOSettings)
                mIOSettings->SetIntProp(zev_motion_options::kImportFrameCount, mFrameCount);
            break;
        case kHtrDataFrameRate: {
            // Read as the file gives it, 29.97 as well as 30: the frames are
            // keyed at the file's own times. A rate no frame time follows
            // from is refused, never replaced.
            double rate = 0.0;
            if (!ReadDouble(rate))
                return Fail("Can't read data frame rate");
            // The negated comparison also refuses NaN, for which rate > 0.0 is false.
            if (!(rate > 0.0) || !std::isfinite(rate))
                return Refuse("\"DataFrameRate %g\" is no rate above 0", rate);
            mFrameRate = rate;
            mFrameRateLine = GetLineNumber();
            zev_motion_options::UseFileFrameRate(mIOSettings, rate);
            break;
        }
        case kHtrEulerRotationOrder:
            if ((value = MatchValue(kHtrEulerOrders, 6)) < 0)
                return Fail("Unknown euler rotation order");
            mEulerOrder = value;
            // The two numberings differ: YXZ is word 1 of the HTR list but toolkit order 4.
            mRotationOrder = kHtrToolkitOrders[value];
            break;
        case kHtrCalibrationUnits:
            if ((value = MatchValue(kHtrCalibrationUnitNames, 3)) < 0)
                Warning("Unknown calibration units");
            else
                mCalibrationUnits = value;
            // An unknown unit only warns and leaves mCalibrationUnits as it was, so the factor
            // then comes from the earlier unit.
            mLengthFactor = kHtrLengthFactors[mCalibrationUnits];
            break;
        case kHtrRotationUnits:
            if ((value = MatchValue(kHtrRotationUnitNames, 2)) < 0)
                return Fail("Unknown rotation units");
            mRotationUnits = value;
            mAngleFactor = kHtrAngleFactors[value];
            break;
        case kHtrGravityAxis:
            if ((value = MatchValue(kHtrAxes, 3)) < 0)
                Warning("Unknown axis of gravity");
            else
                mGravityAxis = value;
            break;
        case kHtrBoneLengthAxis:
            if ((value = MatchValue(kHtrAxes, 3)) < 0)
                return Fail("Unknown bone length axis");
            mBoneLengthAxis = value;
            break;
        case kHtrScaleFactor: {
            double scale = 0.0;
            // Lengths are divided by it: zero or a non-finite factor would
            // turn every length into infinity or NaN.
            if (!ReadDouble(scale) || scale == 0.0 || !std::isfinite(scale))
                return Fail("Can't read scale factor");
            mScaleFactor = scale;
            break;
        }
        default:
            break;
        }
    }
}

bool ZevHtrFile::Fail(const char* message)
{
    Error("%s", message);
    return false;
}

// Reports two errors, first the field that could not be read and then the unexpected end, and
// returns false for the caller to pass on.
bool ZevHtrFile::IncompleteLine(const char* message)
{
    Error("%s", message);
    return Fail("Unexpected end of file");
}

bool ZevHtrFile::ReadHierarchyLine()
{
    void* block = ZevMalloc(sizeof(ZevHtrSegment));
    if (!block)
        return false;
    ZevHtrSegment* segment = new (block) ZevHtrSegment();
    const bool named = ReadWord(segment->name) && !segment->name.IsEmpty();
    const bool parented = named && ReadWord(segment->parentName) && !segment->parentName.IsEmpty();
    // The segment is not in mSegments yet, so ClearSegments would not find it and it must be freed
    // here.
    if (!named || !parented) {
        segment->~ZevHtrSegment();
        ZevFree(segment);
        return IncompleteLine(named ? "Can't read parent name" : "Can't read segment name");
    }
    segment->dataType = mDataType;
    mSegments.Add(segment);
    NextLine();
    // At the announced count the section closes and further lines are skipped. A shorter list is
    // caught at [BasePosition], where the counts are compared.
    if (++mIndex == mSegmentCount)
        mSection = eNoSection;
    return true;
}

bool ZevHtrFile::ReadBasePositionLine()
{
    ZevString name;
    if (!ReadWord(name) || name.IsEmpty())
        return IncompleteLine("Can't read segment name");
    // Millimetres with a ScaleFactor of 2 give 0.1 / 2 = 0.05, so a length of 100 in the file
    // becomes 5 cm.
    const double lengthScale = mLengthFactor / mScaleFactor;
    ZevVector4 translation;
    ZevVector4 rotation;
    double length = 0.0;
    if (!ReadVector(translation, lengthScale))
        return IncompleteLine("Can't read segment base translation");
    if (!ReadVector(rotation, mAngleFactor))
        return IncompleteLine("Can't read segment base rotation");
    if (!ReadDouble(length, lengthScale))
        return IncompleteLine("Can't read segment length");
    // A positive NumSegments ends the section on its last segment, so this is met when the count
    // is 0; without it the index below would run past the list.
    if (mIndex >= mSegments.GetCount())
        return Refuse("more base positions than segments");
    ZevHtrSegment& segment = *mSegments[mIndex];
    // Lines are paired with segments by position and the name only confirms the pair, so base
    // positions must follow the hierarchy's order.
    if (segment.name != name)
        return Refuse("base position of \"%s\" where \"%s\" comes in the hierarchy", name.Buffer(),
                      segment.name.Buffer());
    NextLine();
    // The segment is changed only after the whole line has been read and matched, so a bad line
    // leaves it as it was.
    segment.baseTranslation = translation;
    segment.baseRotation = EulerMatrix(rotation);
    segment.boneLength = length;
    if (++mIndex == mSegmentCount)
        mSection = eDone;
    return true;
}

bool ZevHtrFile::ReadStructure()
{
    if (!Rewind())
        return Refuse("the file holds no line");
    mSection = eNoSection;
    mHeaderSeen = false;
    mHierarchySeen = false;
    ZevMotionKeyword sections[] = {
        {"[Header]", 0}, {"[SegmentNames&Hierarchy]", 0}, {"[BasePosition]", 0}, {"[EndOfFile]", 0}, {"", 0}};
    for (;;) {
        // Tested before the end of the file, because the last base position may be the file's last
        // line.
        if (mSection == eDone)
            return true;
        if (IsEndOfFile())
            return Refuse("the file ends before [BasePosition] holds every segment");
        const int section = MatchKeyword(sections);
        if (section == 0) {
            // No NextLine is needed here: ReadHeaderLine finds no key in the rest of this line and
            // moves on itself. The hierarchy and base position readers take their words at once,
            // so their headings are stepped over first.
            mSection = eHeader;
            mHeaderSeen = true;
            continue;
        }
        if (section == 1) {
            if (!mHeaderSeen)
                return Fail("Header not found");
            // A second hierarchy section replaces the first instead of adding to it.
            ClearSegments();
            mIndex = 0;
            mSection = eHierarchy;
            mHierarchySeen = true;
            NextLine();
            continue;
        }
        if (section == 2) {
            if (!mHierarchySeen)
                return Fail("Hierarchy not found");
            // The counts must agree because ReadBasePositionLine ends the section by mSegmentCount
            // but indexes mSegments.
            if (mSegmentCount != mSegments.GetCount())
                return Refuse("the header's NumSegments %d and the %d segments of the hierarchy disagree",
                              mSegmentCount, mSegments.GetCount());
            mSection = eBasePosition;
            mIndex = 0;
            NextLine();
            continue;
        }
        if (section == 3)
            return Fail("Animation data not found");
        bool read = true;
        if (mSection == eHeader)
            read = ReadHeaderLine();
        else if (mSection == eHierarchy)
            read = ReadHierarchyLine();
        else if (mSection == eBasePosition)
            read = ReadBasePositionLine();
        else
            NextLine();
        if (!read)
            return false;
    }
}

// Applies the header values, some of which ReadHeaderLine puts into the import settings, without
// building segments. A file that ends inside its header is refused, since read becomes true only
// at a later section heading that follows [Header].
bool ZevHtrFile::ReadOptions()
{
    bool read = false;
    bool headerSeen = false;
    if (Rewind()) {
        int section = eNoSection;
        ZevMotionKeyword sections[] = {{"[Header]", 0},
                                       {"[SegmentNames&Hierarchy]", 0},
                                       {"[BasePosition]", 0},
                                       {"[EndOfFile]", 0},
                                       {"", 0}};
        for (;;) {
            if (IsEndOfFile())
                break;
            const int found = MatchKeyword(sections);
            if (found == 0) {
                section = eHeader;
                headerSeen = true;
                continue;
            }
            if (found > 0) {
                ReadHeaderLine();
                read = headerSeen;
                break;
            }
            if (section == eHeader) {
                if (!ReadHeaderLine())
                    break;
            } else {
                NextLine();
            }
        }
    }
    if (!read)
        Refuse(headerSeen ? "the [Header] section cannot be read" : "the file holds no [Header] section");
    if (mIOSettings)
        mIOSettings->SetBoolProp(kHtrCreateReferenceNode, true);
    return read;
}

namespace {

// The matrix takes its angles in the order's application order, the file
// gives them about x, y and z: entry k of an order's row is the axis of
// its k-th angle.
const int kHtrAxisTables[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

} // namespace

// HTR order YXZ is toolkit order 4 with row {2, 0, 1}, so the angles x = 10, y = 20, z = 30 are
// passed to the matrix as (30, 10, 20).
ZevAffineMatrix ZevHtrFile::EulerMatrix(const ZevVector4& xyzAngles) const
{
    const int* table = kHtrAxisTables[mRotationOrder >= 0 && mRotationOrder < 6 ? mRotationOrder : 0];
    const ZevVector4 ordered(xyzAngles[table[0]], xyzAngles[table[1]], xyzAngles[table[2]], 0.0);
    ZevAffineMatrix matrix;
    matrix.SetEulerRotation(ordered, mRotationOrder);
    return matrix;
}

ZevVector4 ZevHtrFile::EulerAngles(const ZevAffineMatrix& rotation) const
{
    const int order = mRotationOrder >= 0 && mRotationOrder < 6 ? mRotationOrder : 0;
    const int* table = kHtrAxisTables[order];
    const ZevVector4 ordered = rotation.GetEulerRotation(order);
    ZevVector4 angles(0.0, 0.0, 0.0, 0.0);
    // Undoes the reordering of EulerMatrix: for order 4, (30, 10, 20) goes back to x = 10, y = 20,
    // z = 30.
    for (int k = 0; k < 3; ++k)
        angles[table[k]] = ordered[k];
    return angles;
}

// Units, rotation order and axes are fixed text, so the numbers given to the other write methods
// must agree with them, with rotations in degrees and in ZYX order.
void ZevHtrFile::WriteHeader(int segmentCount, int frameCount, double frameRate)
{
    Print(0, "[Header]\n");
    Print(0, "FileType HTR\n");
    Print(0, "DataType HTRS\n");
    Print(0, "FileVersion 1\n");
    Print(0, "NumSegments %d\n", segmentCount);
    Print(0, "NumFrames %d\n", frameCount);
    Print(0, "DataFrameRate %s\n", ZevRateText(frameRate, "%g").c_str());
    Print(0, "EulerRotationOrder ZYX\n");
    Print(0, "CalibrationUnits mm\n");
    Print(0, "RotationUnits Degrees\n");
    Print(0, "GlobalAxisofGravity Y\n");
    Print(0, "BoneLengthAxis Y\n");
    Print(0, "ScaleFactor 1.0\n");
}

void ZevHtrFile::WriteHierarchyHeader() { Print(0, "[SegmentNames&Hierarchy]\n"); }

// A carriage return is one of the delimiters, a leading # is the mark given to the base class, and
// GLOBAL stands for no parent, so such names are altered: "#hip" becomes "_#hip" and "GLOBAL"
// becomes "_GLOBAL". One spelling must serve the hierarchy and base position lines, since
// ReadBasePositionLine compares the names.
std::string ZevHtrFile::NameAsWritten(const std::string& name)
{
    std::string written = name;
    for (char& c : written) {
        if (c == '\r')
            c = '_';
    }
    if ((!written.empty() && written[0] == '#') || written == "GLOBAL")
        return "_" + written;
    return written;
}

void ZevHtrFile::WriteHierarchyLine(const char* segment, const char* parent)
{
    Print(0, "%s\t%s\n", segment, parent ? parent : "GLOBAL");
}

void ZevHtrFile::WriteBasePositionHeader() { Print(0, "[BasePosition]\n"); }

// Prints the numbers as given, with no length factor such as WriteFrameLine passes, so translation
// and bone length must already be in millimetres. The columns follow the order in which
// ReadBasePositionLine takes them.
void ZevHtrFile::WriteBasePosition(const char* segment, const ZevVector4& translation, const ZevVector4& rotation,
                                   double boneLength)
{
    Print(0, "%s\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\n", segment, translation[0], translation[1],
          translation[2], rotation[0], rotation[1], rotation[2], boneLength);
}

void ZevHtrFile::WriteFrameBlockHeader(const char* segment) { Print(0, "[%s]\n", segment); }

void ZevHtrFile::WriteFrameLine(int frameNumber, const ZevVector4& translation, const ZevVector4& rotation)
{
    // Millimetres, as the header says, and degrees.
    Print(0, "%d", frameNumber);
    for (int axis = 0; axis < 3; ++axis)
        PrintReal("\t", translation[axis], kHtrLengthFactors[0]);
    for (int axis = 0; axis < 3; ++axis)
        PrintReal("\t", rotation[axis]);
    // The last of the eight columns is constant; no scale passes through this method.
    Print(0, "\t1.0\n");
}

// Belongs after the last frame block; ReadStructure fails if it meets this heading before the base
// positions are complete.
void ZevHtrFile::WriteEndOfFile() { Print(0, "[EndOfFile]\n"); }
