#include "scene/formats/motion/zev_c3d_document.h"

#include "scene/core/zev_alloc.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/io/zev_io_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <strings.h>

namespace {

constexpr int kC3dRowsPerRecord = 255;
constexpr int kC3dDescriptionLength = 32;
// A label row's length, its end included.
constexpr int kC3dLongestLabel = 255;

bool C3dNameIs(const ZevC3dParameter& record, const char* name) { return std::strcmp(record.name, name) == 0; }

// The text of one row, trailing white space removed.
ZevString C3dRowText(const char* row, int length)
{
    int end = length;
    while (end > 0 && (row[end - 1] == '\0' || std::isspace(static_cast<unsigned char>(row[end - 1]))))
        --end;
    int stop = 0;
    while (stop < end && row[stop] != '\0')
        ++stop;
    return ZevString(row, static_cast<size_t>(stop));
}

} // namespace

ZevC3dDocument::~ZevC3dDocument() { Close(); }

bool ZevC3dDocument::Open(const char* path, const char* mode)
{
    Close();
    if (mode && std::strchr(mode, 'w'))
        mStream = mOutput.Open(path, mode);
    else
        mStream = path && mode ? std::fopen(path, mode) : nullptr;
    mCurrentBlock = -1;
    mBlockFill = 0;
    mBlockPosition = 0;
    mEndOfFile = false;
    return mStream != nullptr;
}

bool ZevC3dDocument::Close()
{
    if (!mStream)
        return false;
    const bool closed = mOutput.IsOpen() ? mOutput.Finish(mStream, true) : std::fclose(mStream) == 0;
    mStream = nullptr;
    return closed;
}

void ZevC3dDocument::Discard()
{
    if (mOutput.IsOpen()) {
        mOutput.Finish(mStream, false);
        mStream = nullptr;
    }
    Close();
}

bool ZevC3dDocument::ReadHeader(int& markerCount, ZevTime& start, int& frameCount, double& frameRate,
                                double& positionScale)
{
    mHeaderReport.Clear();
    mRefusal.Clear();
    if (!mStream)
        return Refuse("the file is not open");
    std::FILE* stream = mStream;
    const int processor = ReadProcessorType(stream);
    mFileProcessorType = processor >= eIntel && processor <= eMips ? processor : eIntel;
    if (!SeekBlock(0) || !ReadHeaderBlock(stream))
        return Refuse("the header block (bytes 0 to %d) cannot be read: the file holds %ld bytes", kBlockSize - 1,
                      FileSize());
    // Blocks and counts must lie inside the file before anything is sized
    // from them.
    const long size = FileSize();
    if (mParameterBlock < 1 || static_cast<long>(mParameterBlock - 1) * kBlockSize >= size)
        return Refuse("the header's parameter block %d lies outside the file of %ld bytes", mParameterBlock, size);
    const long long headerFrames = static_cast<long long>(mLastFrame) - mFirstFrame + 1;
    if (headerFrames < 1 || headerFrames > INT32_MAX)
        return Refuse("the header's frames %d to %d are no range of frames", mFirstFrame, mLastFrame);
    ZevString said;
    if (!FindParameterSection(stream, said))
        return Refuse("the parameter section at block %d cannot be read", mParameterBlock);
    const PointParameters parameters = ReadPointParameters();
    mHeaderPointGroup = parameters.pointGroup;
    auto say = [&said](const char* text) { Say(said, text); };
    // The header's data start block and the POINT group's "DATA_START"
    // both say where the frames begin; where they disagree the data are
    // read from one of them and that is said.
    const int headerStart = mDataStartBlock;
    mDataStartBlock = ChooseDataStart(parameters, headerFrames);
    char text[400];
    if (parameters.dataStart >= 0 && parameters.dataStart != headerStart) {
        std::snprintf(text, sizeof(text),
                      "the header's data start block %d disagrees with POINT:DATA_START %d; the points read from "
                      "block %d",
                      headerStart, parameters.dataStart, mDataStartBlock);
        say(text);
    } else if (mDataStartBlock != headerStart) {
        std::snprintf(text, sizeof(text),
                      "the header's data start block %d lies %s the parameter section; the points read from block "
                      "%d, behind it",
                      headerStart, headerStart < mParameterBlock ? "before" : "inside", mDataStartBlock);
        say(text);
    }
    if (mDataStartBlock < 1 || static_cast<long>(mDataStartBlock - 1) * kBlockSize > size)
        return Refuse("the data start block %d lies outside the file of %ld bytes", mDataStartBlock, size);
    const long dataBytes = size - static_cast<long>(mDataStartBlock - 1) * kBlockSize;
    // Reals or integers and the analog samples make up a frame's size with
    // the points; where the header and the parameters disagree on one the
    // frames are read by the one they fill the data section by.
    size_t before = said.GetLength();
    if (!ChooseFrameForm(parameters, headerFrames, dataBytes, said) ||
        !ChooseAnalogCount(parameters, headerFrames, dataBytes, said)) {
        mHeaderReport = said;
        return RefuseSaid(said, before);
    }
    // The header's point count, the POINT group's "USED" and the rows of
    // its "LABELS" all count the points of a frame; where they disagree the
    // points are read by one of them and that is said.
    const int headerPoints = mPointCount;
    const int used = parameters.used;
    const PointCount count = ChoosePointCount(parameters, headerFrames, dataBytes);
    mPointCount = count.points;
    if (used >= 0 && used != headerPoints) {
        std::snprintf(text, sizeof(text), "the header's point count %d disagrees with POINT:USED %d; %d markers read",
                      headerPoints, used, mPointCount);
        say(text);
    } else if (count.source == PointCount::eLabels && used >= 0) {
        std::snprintf(text, sizeof(text),
                      "the header's point count and POINT:USED, %d, disagree with POINT:LABELS, which names %d; %d "
                      "markers read",
                      headerPoints, parameters.labels, mPointCount);
        say(text);
    } else if (count.source == PointCount::eLabels) {
        std::snprintf(text, sizeof(text),
                      "the header's point count %d disagrees with POINT:LABELS, which names %d; %d markers read",
                      headerPoints, parameters.labels, mPointCount);
        say(text);
    }
    if (mPointCount <= 0) {
        mHeaderReport = said;
        return Refuse("the header's point count %d leaves the frames without points", headerPoints);
    }
    // Where no parameter vouches for the analog count or the points' form,
    // a header whose frames fit the data section by the other value has
    // that field in doubt, not its frame range.
    before = said.GetLength();
    if ((parameters.frames < 0 || parameters.frames == headerFrames) &&
        !ChooseUnvouchedFrameSize(parameters, headerFrames, dataBytes, said)) {
        mHeaderReport = said;
        return RefuseSaid(said, before);
    }
    // The data section must hold one whole frame, so that nothing is sized
    // from a point count the file cannot back. Frames it lacks after that
    // are not refused here: the reader keeps those the file holds.
    if (FrameBytes(mPointCount) > dataBytes) {
        mHeaderReport = said;
        return Refuse("a frame of %d points and %d analog samples takes %lld bytes, more than the %ld bytes of the "
                      "data section from block %d",
                      mPointCount, mAnalogPerFrame, FrameBytes(mPointCount), dataBytes, mDataStartBlock);
    }
    // The header's frame range, the POINT group's "FRAMES" and the data
    // section's length all count the frames. Frames the data section holds
    // past the header's are read, and that is said, as are fewer where
    // "FRAMES" counts exactly those; a section that ends before them keeps
    // what it holds, which the reader says. Where the header and "FRAMES"
    // agree, it is the frame's size that is in doubt: their frames are read
    // when the parameters vouch for the size (or less than a block is left
    // behind them), else the file is refused.
    long long frames = headerFrames;
    const int first = mFirstFrame;
    const int last = mLastFrame;
    if (!FramesFill(mPointCount, headerFrames, dataBytes)) {
        const long long held = FramesHeld(mPointCount, dataBytes);
        const long long behind = dataBytes - headerFrames * FrameBytes(mPointCount);
        if (held > headerFrames && parameters.frames == headerFrames) {
            if (behind >= kBlockSize && !ParametersVouchForFrameSize(parameters)) {
                std::snprintf(text, sizeof(text),
                              "the header's frames %d to %d (%lld) and POINT:FRAMES %d agree, but frames of %d points "
                              "and %d analog samples (%lld bytes) leave %lld bytes of the data section behind them, "
                              "and no frame size the parameters vouch for fills it",
                              first, last, headerFrames, parameters.frames, mPointCount, mAnalogPerFrame,
                              FrameBytes(mPointCount), behind);
                before = said.GetLength();
                say(text);
                mHeaderReport = said;
                return RefuseSaid(said, before);
            }
            std::snprintf(text, sizeof(text),
                          "the data section holds %lld bytes behind the %lld frames that the header's frames %d to %d "
                          "and POINT:FRAMES announce; they are left out",
                          behind, headerFrames, first, last);
            say(text);
        } else if ((held > headerFrames && held <= INT32_MAX) ||
                   (held > 0 && parameters.frames == held && FramesFill(mPointCount, held, dataBytes))) {
            // More frames than the header's, or fewer where "FRAMES" counts
            // exactly the frames the data section holds.
            frames = held;
            if (parameters.frames == held) {
                std::snprintf(text, sizeof(text),
                              "the header's frames %d to %d (%lld) disagree with POINT:FRAMES %d and the data "
                              "section; %lld frames read",
                              first, last, headerFrames, parameters.frames, frames);
            } else if (parameters.frames >= 0) {
                std::snprintf(text, sizeof(text),
                              "the header's frames %d to %d (%lld), POINT:FRAMES %d and the data section, which holds "
                              "%lld, disagree; %lld frames read",
                              first, last, headerFrames, parameters.frames, held, frames);
            } else {
                std::snprintf(text, sizeof(text),
                              "the header's frames %d to %d (%lld) disagree with the data section, which holds "
                              "%lld; %lld frames read",
                              first, last, headerFrames, held, frames);
            }
            say(text);
        }
    } else if (parameters.frames >= 0 && parameters.frames != headerFrames) {
        std::snprintf(text, sizeof(text),
                      "the header's frames %d to %d (%lld) disagree with POINT:FRAMES %d; %lld frames read, as the "
                      "data section holds",
                      first, last, headerFrames, parameters.frames, frames);
        say(text);
    }
    // The header's rate and POINT:RATE both time the frames.
    before = said.GetLength();
    if (!ChooseFrameRate(parameters, said)) {
        mHeaderReport = said;
        return RefuseSaid(said, before);
    }
    say(parameters.recordReport.Buffer());
    if (parameters.pointGroup == 0) {
        // No group's parameters stand in for the points': only the header counts them.
        std::snprintf(text, sizeof(text),
                      "no POINT group read, so the header's counts, %d points in frames %d to %d, are all there is",
                      headerPoints, first, last);
        say(text);
    }
    mHeaderReport = said;
    markerCount = mPointCount;
    start.SetSeconds(static_cast<float>(mFirstFrame) / mFrameRate);
    frameCount = static_cast<int>(frames);
    frameRate = mFrameRate;
    positionScale = 1.0;
    if (!SeekBlock(mParameterBlock - 1))
        return Refuse("the parameter section at block %d cannot be read", mParameterBlock);
    return true;
}

bool ZevC3dDocument::Refuse(const char* format, ...)
{
    if (!mRefusal.IsEmpty())
        return false;
    char text[400];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    mRefusal = text;
    return false;
}

bool ZevC3dDocument::RefuseSaid(const ZevString& said, size_t from)
{
    const char* text = said.Buffer() + (from < said.GetLength() ? from : said.GetLength());
    while (*text == ';' || *text == ' ')
        ++text;
    return Refuse("%s", *text ? text : "the header disagrees with the data section");
}

bool ZevC3dDocument::FindParameterSection(std::FILE* stream, ZevString& said)
{
    const int headerBlock = mParameterBlock;
    if (!SeekBlock(headerBlock - 1))
        return false;
    if (BeginParameterSection() && IsParameterSectionHeader()) {
        // The section header names the processor type of the section; the
        // byte the type was first taken from is only the section's when it
        // starts in block 2.
        const int type = GetSectionProcessorType();
        if (type != mFileProcessorType) {
            mFileProcessorType = type;
            if (!SeekBlock(0) || !ReadHeaderBlock(stream))
                return false;
        }
        return SeekBlock(mParameterBlock - 1);
    }
    char text[160];
    constexpr int kUsualBlock = 2;
    if (headerBlock != kUsualBlock && static_cast<long>(kUsualBlock) * kBlockSize < FileSize() &&
        SeekBlock(kUsualBlock - 1) && BeginParameterSection() && IsParameterSectionHeader()) {
        std::snprintf(text, sizeof(text),
                      "the header's parameter block %d holds no parameter section; the parameters read from block %d",
                      headerBlock, kUsualBlock);
        said = text;
        mParameterBlock = kUsualBlock;
        return SeekBlock(mParameterBlock - 1);
    }
    std::snprintf(text, sizeof(text), "the header's parameter block %d holds no parameter section header",
                  headerBlock);
    said = text;
    return SeekBlock(headerBlock - 1);
}

ZevC3dDocument::PointParameters ZevC3dDocument::ReadPointParameters()
{
    // Every group's values are kept: the POINT group record may come after
    // its parameters.
    constexpr int kGroups = 128;
    int used[kGroups];
    int frames[kGroups];
    int dataStart[kGroups];
    int labels[kGroups];
    double scale[kGroups];
    double rate[kGroups];
    double cameraRate[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        used[g] = frames[g] = dataStart[g] = labels[g] = -1;
        scale[g] = rate[g] = cameraRate[g] = kNone;
    }
    std::string groupNames[kGroups];
    // No other group's parameters stand in for a POINT group the walk does
    // not read: ANALOG has its own "USED" and "LABELS".
    int pointGroup = 0;
    int analogGroup = 0;
    int trialGroup = 0;
    PointParameters found;
    if (!BeginParameterSection())
        return found;
    auto scalar = [](const ZevC3dParameter& record) {
        return record.value && record.value->data && record.value->GetElementCount() > 0 &&
               record.value->type != ZevC3dValue::eText;
    };
    while (ZevC3dParameter* record = ReadParameter()) {
        const int group = record->groupNumber;
        if (group < 0 && -group < kGroups && groupNames[-group].empty())
            groupNames[-group] = record->name;
        if (C3dNameIs(*record, "POINT") && group < 0) {
            pointGroup = -group;
        } else if (C3dNameIs(*record, "ANALOG") && group < 0) {
            analogGroup = -group;
        } else if (C3dNameIs(*record, "TRIAL") && group < 0) {
            trialGroup = -group;
        } else if (group > 0 && std::isnan(scale[group]) && C3dNameIs(*record, "SCALE") && scalar(*record)) {
            scale[group] = record->value->GetAsDouble();
        } else if (group > 0 && std::isnan(rate[group]) && C3dNameIs(*record, "RATE") && scalar(*record)) {
            rate[group] = record->value->GetAsDouble();
        } else if (group > 0 && std::isnan(cameraRate[group]) && C3dNameIs(*record, "CAMERA_RATE") &&
                   scalar(*record)) {
            cameraRate[group] = record->value->GetAsDouble();
        } else if (group > 0 && used[group] < 0 && C3dNameIs(*record, "USED") && scalar(*record)) {
            used[group] = record->value->GetAsUInt16();
        } else if (group > 0 && dataStart[group] < 0 && C3dNameIs(*record, "DATA_START") && scalar(*record)) {
            dataStart[group] = record->value->GetAsUInt16();
        } else if (group > 0 && frames[group] < 0 && C3dNameIs(*record, "FRAMES") && scalar(*record)) {
            // A count past 65535 frames is stored as a real.
            const ZevC3dValue& value = *record->value;
            const double count = value.type == ZevC3dValue::eReal ? value.GetAsDouble() : value.GetAsUInt16();
            frames[group] = count >= 0.0 && count <= INT32_MAX ? static_cast<int>(count) : -1;
        } else if (group > 0 && std::strstr(record->name, "LABELS") && record->value && record->value->GetText()) {
            // As the names are taken: a row per entry of the outer
            // dimension, at most 255 a record.
            const ZevC3dValue& value = *record->value;
            const int rows = value.dimensionCount >= 2 ? value.GetDimension(0) : 1;
            labels[group] = std::max(labels[group], 0) + std::min(rows, kC3dRowsPerRecord);
        }
        ReleaseParameter(record);
    }
    const ZevC3dRecordDisagreement& disagreement = GetRecordDisagreement();
    // A damaged walk may have run on into the data.
    found.end = disagreement.count == 0 ? Tell() : 0;
    if (pointGroup > 0 && pointGroup < kGroups) {
        found.pointGroup = pointGroup;
        found.used = used[pointGroup];
        found.frames = frames[pointGroup];
        found.dataStart = dataStart[pointGroup];
        found.labels = labels[pointGroup];
        found.scale = scale[pointGroup];
        found.rate = rate[pointGroup];
    }
    if (analogGroup > 0 && analogGroup < kGroups) {
        found.analogUsed = used[analogGroup];
        found.analogRate = rate[analogGroup];
    }
    if (trialGroup > 0 && trialGroup < kGroups)
        found.cameraRate = cameraRate[trialGroup];
    if (disagreement.count == 0)
        return found;
    const int group = std::abs(static_cast<int>(disagreement.groupNumber));
    // A damaged walk reads names from any bytes; those that are no text
    // are shown as "?".
    auto printable = [](std::string text) {
        for (char& c : text) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                c = '?';
        }
        return text;
    };
    std::string name;
    if (disagreement.groupNumber < 0) {
        name = "the group record " + printable(disagreement.name);
    } else {
        const std::string groupName =
            group < kGroups && !groupNames[group].empty() ? groupNames[group] : std::to_string(group);
        name = "the parameter record " + printable(groupName) + ":" + printable(disagreement.name);
    }
    char text[512];
    switch (disagreement.kind) {
    case ZevC3dRecordDisagreement::eLengths:
        std::snprintf(text, sizeof(text), "%s is %s%ld bytes long by its contents, %ld by its next offset",
                      name.c_str(), disagreement.atLeast ? "at least " : "", disagreement.contentBytes,
                      disagreement.offsetBytes);
        break;
    case ZevC3dRecordDisagreement::ePastSection:
        std::snprintf(text, sizeof(text), "%s, the section's last, ends at byte %ld, past the section's end at %ld",
                      name.c_str(), disagreement.end, disagreement.sectionEnd);
        break;
    case ZevC3dRecordDisagreement::eFileEnd:
        std::snprintf(text, sizeof(text), "the file ends inside %s at byte %ld", name.c_str(), disagreement.start);
        break;
    case ZevC3dRecordDisagreement::eHalfEnd:
        std::snprintf(text, sizeof(text),
                      "the parameter record at byte %ld has a name length of %d and group number %d: the parameters "
                      "end there",
                      disagreement.start, disagreement.nameLength, static_cast<int>(disagreement.groupNumber));
        break;
    case ZevC3dRecordDisagreement::eNotLast:
        std::snprintf(text, sizeof(text), "%s has a next offset below 2, marking it last, but a record follows it; the parameters end there",
                      name.c_str());
        break;
    }
    found.recordReport = text;
    if (disagreement.count > 1) {
        std::snprintf(text, sizeof(text), " (%d records disagree)", disagreement.count);
        found.recordReport += text;
    }
    return found;
}

int ZevC3dDocument::ChooseDataStart(const PointParameters& parameters, long long frames)
{
    const int dataStart = parameters.dataStart;
    const long size = FileSize();
    auto fills = [&](int block) {
        if (block <= mParameterBlock || static_cast<long>(block - 1) * kBlockSize > size)
            return false;
        return FramesFillByEitherCount(parameters, frames, size - static_cast<long>(block - 1) * kBlockSize);
    };
    if (fills(mDataStartBlock))
        return mDataStartBlock;
    // Where the header's block leaves the frames short of the data's end
    // or past it, "DATA_START" and then the block behind the parameter
    // section are tried.
    if (dataStart >= 0 && dataStart != mDataStartBlock && fills(dataStart))
        return dataStart;
    const bool section = IsParameterSectionHeader() && GetSectionBlockCount() > 0;
    const int sectionEnd = mParameterBlock + GetSectionBlockCount();
    if (section && mDataStartBlock < sectionEnd && fills(sectionEnd))
        return sectionEnd;
    // The frames cannot start inside the header or the parameter section,
    // whatever they fill: they are read from the block behind the records
    // (as a whole walk found them), else behind the blocks the section
    // header counts.
    int behind = section ? sectionEnd : 0;
    if (parameters.end > 0)
        behind = static_cast<int>((parameters.end + kBlockSize - 1) / kBlockSize) + 1;
    if (mDataStartBlock < behind && static_cast<long>(behind - 1) * kBlockSize < size)
        return behind;
    return mDataStartBlock;
}

ZevC3dDocument::PointCount ZevC3dDocument::ChoosePointCount(const PointParameters& parameters, long long frames,
                                                            long dataBytes)
{
    PointCount count;
    count.points = mPointCount;
    const int used = parameters.used;
    if (used >= 0 && used != mPointCount) {
        if (FramesFill(mPointCount, frames, dataBytes) && !FramesFill(used, frames, dataBytes))
            return count;
        count.points = used;
        count.source = PointCount::eUsed;
        return count;
    }
    // No "USED" to say otherwise: the labels' rows count the markers too.
    const int labels = parameters.labels;
    if (labels > 0 && labels != mPointCount && !FramesFill(mPointCount, frames, dataBytes) &&
        FramesFill(labels, frames, dataBytes)) {
        count.points = labels;
        count.source = PointCount::eLabels;
    }
    return count;
}

void ZevC3dDocument::ApplyScreenAxis(const char* text, int entry)
{
    if (!text)
        return;
    int sign = 1;
    if (*text == '+' || *text == '-') {
        sign = *text == '-' ? -1 : 1;
        ++text;
    }
    const int axis = std::toupper(static_cast<unsigned char>(*text)) - 'X' + 1;
    if (axis < 1 || axis > 3)
        return;
    for (int k = 0; k < 3; ++k) {
        if (std::abs(mAxisMap[k]) == axis) {
            mAxisMap[k] = sign * std::abs(mAxisMap[entry]);
            break;
        }
    }
    mAxisMap[entry] = sign * axis;
}

void ZevC3dDocument::ApplyParameter(const ZevC3dParameter& record, ZevArray<ZevString*>& names, int& named,
                                    bool actorPrefix)
{
    if (C3dNameIs(record, "POINT"))
        mPointGroup = std::abs(static_cast<int>(record.groupNumber));
    const ZevC3dValue* value = record.value;
    if (!value || (!value->data && value->GetElementCount() == 0))
        return;
    const char* text = value->GetText();
    const int textLength = text ? static_cast<int>(value->GetElementCount()) : 0;
    if (C3dNameIs(record, "USES_PREFIXES")) {
        if (actorPrefix)
            mKeepPrefixes = true;
    } else if (C3dNameIs(record, "UNITS")) {
        // Only the points' units scale them; other groups (analog volts,
        // force newtons) have units of their own.
        if (textLength < 1 || std::abs(static_cast<int>(record.groupNumber)) != mPointGroup)
            return;
        const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        const char second = textLength > 1 ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[1]))) : 0;
        constexpr double kCentimetresPerMillimetre = 0.1;
        if (first == 'c')
            mUnitFactor = kCentimetresPerMillimetre * 10.0;
        else if (first == 'f')
            mUnitFactor = kCentimetresPerMillimetre * 304.79999999999995;
        else if (first == 'i')
            mUnitFactor = kCentimetresPerMillimetre * 25.4;
        else if (first == 'm')
            // "mm" and "millimeters" are millimetres; any other m-word metres.
            mUnitFactor = kCentimetresPerMillimetre *
                          ((second == 'm' || (textLength >= 3 && strncasecmp(text, "mil", 3) == 0)) ? 1.0 : 1000.0);
    } else if (C3dNameIs(record, "X_SCREEN") || C3dNameIs(record, "Y_SCREEN")) {
        if (textLength < 1)
            return;
        const ZevString axis(text, static_cast<size_t>(std::min(textLength, 2)));
        ApplyScreenAxis(axis.Buffer(), C3dNameIs(record, "X_SCREEN") ? 0 : 1);
    } else if (std::strstr(record.name, "LABELS") && record.groupNumber == mPointGroup && text) {
        int rows = 1;
        int rowLength = textLength;
        if (value->dimensionCount >= 2) {
            rows = value->GetDimension(0);
            rowLength = rows > 0 ? static_cast<int>(value->GetElementCount() / rows) : 0;
        }
        for (int row = 0; row < rows && row < kC3dRowsPerRecord && named < names.GetCount(); ++row)
            *names[named++] = C3dRowText(text + static_cast<long>(row) * rowLength, rowLength);
    }
}

bool ZevC3dDocument::GetMarkerNames(ZevArray<ZevString*>& names, bool actorPrefix)
{
    mPointGroup = mHeaderPointGroup;
    mKeepPrefixes = false;
    mUnitFactor = 0.1;
    mAxisMap[0] = 1;
    mAxisMap[1] = 3;
    mAxisMap[2] = 2;
    int named = 0;
    if (BeginParameterSection()) {
        while (ZevC3dParameter* record = ReadParameter()) {
            ApplyParameter(*record, names, named, actorPrefix);
            ReleaseParameter(record);
        }
    }
    for (int i = named; i < names.GetCount(); ++i) {
        char number[16];
        std::snprintf(number, sizeof(number), "%04d", i);
        *names[i] = number;
    }
    // Markers without a label where "LABELS" names some, or where a damaged
    // record or a lost POINT group may have hidden it, are said with their
    // numbers.
    const int count = names.GetCount();
    const bool damaged = GetRecordDisagreement().count > 0 || mHeaderPointGroup == 0;
    if (named < count && (named > 0 || damaged)) {
        char numbers[32];
        if (count - named == 1)
            std::snprintf(numbers, sizeof(numbers), "%04d", named);
        else
            std::snprintf(numbers, sizeof(numbers), "%04d to %04d", named, count - 1);
        char text[160];
        if (named > 0)
            std::snprintf(text, sizeof(text), "POINT:LABELS names %d of the %d markers; the others are numbered %s",
                          named, count, numbers);
        else
            std::snprintf(text, sizeof(text), "no POINT:LABELS read; the %d markers are numbered %s", count, numbers);
        if (!mHeaderReport.IsEmpty())
            mHeaderReport += "; ";
        mHeaderReport += text;
    }
    for (ZevString* name : names) {
        const char* text = name->Buffer();
        const char* colon = mKeepPrefixes ? nullptr : std::strchr(text, ':');
        ZevString cleaned(colon ? colon + 1 : text);
        for (size_t c = 0; c < cleaned.GetLength(); ++c) {
            if (cleaned[static_cast<int>(c)] == ':')
                cleaned[static_cast<int>(c)] = '_';
        }
        *name = cleaned;
    }
    if (!SeekBlock(mDataStartBlock - 1))
        return Refuse("the data start block %d cannot be read", mDataStartBlock);
    return true;
}

bool ZevC3dDocument::ReadFrame(ZevArray<ZevVector4>& points, int markerCount, ZevTime& time, int& frameNumber,
                               const ZevTime& framePeriod, bool)
{
    const int first = points.GetCount();
    if (markerCount < 0 || !points.SetCount(first + markerCount))
        return false;
    for (int i = 0; i < markerCount; ++i) {
        ZevC3dPoint point;
        if (!ReadPoint(point, mScaleFactor, 0, mUnitFactor))
            return Refuse("point %d of frame %d cannot be read from the data section", i + 1, frameNumber + 1);
        const double file[3] = {point.x, point.y, point.z};
        ZevVector4 stored(0.0, 0.0, 0.0, point.valid ? 0.0 : 1.0);
        for (int c = 0; c < 3; ++c) {
            const int entry = mAxisMap[c];
            const int axis = std::abs(entry) - 1;
            if (axis < 0 || axis > 2)
                continue;
            const bool negate = c == 0 ? entry > 0 : entry < 0;
            stored[axis] = negate ? -file[c] : file[c];
        }
        points[first + i] = stored;
    }
    const int analogBytes = mAnalogPerFrame * (mScaleFactor < 0.0f ? 4 : 2);
    if (analogBytes > 0 && Skip(analogBytes) != analogBytes)
        return Refuse("the analog samples of frame %d cannot be read from the data section", frameNumber + 1);
    ++frameNumber;
    time = ZevTime(time.Get() + framePeriod.Get());
    return true;
}

void ZevC3dDocument::WriteHeader(int markerCount, const ZevTime& start, int frameCount, double frameRate,
                                 double pointScale)
{
    if (!mStream)
        return;
    mPointCount = markerCount;
    mAnalogPerFrame = 0;
    mMaxGap = 0;
    // Points are stored as reals whatever the point scale asks: the fixed
    // integer step moved every value and could not hold one past 4.7 m.
    // Files of integer points still read.
    (void)pointScale;
    mScaleFactor = -1.0f;
    mWriteError = nullptr;
    mAnalogSamplesPerFrame = 1;
    mFrameRate = static_cast<float>(frameRate);
    mFirstFrame = static_cast<int32_t>(std::floor(start.GetSeconds() * frameRate + 0.5));
    mLastFrame = mFirstFrame + frameCount - 1;
    mDataStartBlock = 0;
    WriteHeaderBlock(mStream);
    mParameterBlock = 2;
    const long position = std::ftell(mStream);
    if (position < kBlockSize)
        WriteBytes(0, static_cast<int>(kBlockSize - position));
}

ZevString ZevC3dDocument::MarkerNameAsWritten(const ZevString& name, int) const
{
    // What SetText copies of a row and the reader takes back of it.
    const char* text = name.Buffer();
    int stored = 0;
    while (stored < kC3dLongestLabel && static_cast<signed char>(text[stored]) >= 2)
        ++stored;
    return C3dRowText(text, stored);
}

void ZevC3dDocument::WriteTextRows(const char* baseName, const ZevArray<ZevString*>& names, bool labels)
{
    int rowLength = kC3dDescriptionLength;
    if (labels) {
        size_t longest = 0;
        for (const ZevString* name : names)
            longest = std::max(longest, name->GetLength());
        rowLength = static_cast<int>(std::min<size_t>(longest + 1, kC3dLongestLabel));
    }
    const int count = names.GetCount();
    for (int chunk = 0; chunk * kC3dRowsPerRecord < count; ++chunk) {
        const int first = chunk * kC3dRowsPerRecord;
        const int rows = std::min(kC3dRowsPerRecord, count - first);
        ZevC3dParameter record;
        if (chunk == 0)
            std::snprintf(record.name, sizeof(record.name), "%s", baseName);
        else
            std::snprintf(record.name, sizeof(record.name), "%s%i", baseName, chunk + 1);
        record.groupNumber = 1;
        const int32_t dimensions[2] = {rows, rowLength};
        ZevC3dValue value;
        value.Allocate(ZevC3dValue::eText, dimensions, 2);
        for (int row = 0; row < rows; ++row) {
            ZevC3dValue line;
            if (value.GetRow(line, row))
                line.SetText(labels ? names[first + row]->Buffer() : "", rowLength);
        }
        record.value = &value;
        WriteParameter(record);
        record.value = nullptr;
    }
}

void ZevC3dDocument::WriteMarkerNames(const ZevArray<ZevString*>& names)
{
    if (!mStream)
        return;
    WritePointGroup();
    WriteTextRows("LABELS", names, true);
    WriteTextRows("DESCRIPTIONS", names, false);
    const long position = std::ftell(mStream);
    const long padded = (position + kBlockSize - 1) / kBlockSize * kBlockSize;
    WriteBytes(0, static_cast<int>(padded - position));
    mDataStartBlock = static_cast<int32_t>(padded / kBlockSize + 1);
    const long end = std::ftell(mStream);
    if (mParameterBlockCountOffset >= 0 && std::fseek(mStream, mParameterBlockCountOffset, SEEK_SET) == 0)
        std::fputc(static_cast<uint8_t>(mDataStartBlock - mParameterBlock), mStream);
    if (mDataStartValueOffset >= 0 && std::fseek(mStream, mDataStartValueOffset, SEEK_SET) == 0)
        WriteInt16(static_cast<uint16_t>(mDataStartBlock));
    std::fseek(mStream, end, SEEK_SET);
}

void ZevC3dDocument::WriteFrame(const ZevArray<ZevVector4>& points, int count, const ZevTime&, int)
{
    if (!mStream)
        return;
    for (int i = 0; i < count && i < points.GetCount(); ++i) {
        const ZevVector4& source = points[i];
        ZevC3dPoint point;
        point.valid = source[3] <= 0.5 ? 1 : 0;
        double xyz[3] = {-source[0], source[2], source[1]};
        bool storable = true;
        for (const double value : xyz) {
            // Millimetres as a DEC real: refused past its range, never clipped.
            if (!(std::fabs(value / 0.1) <= static_cast<double>(kLargestDecReal)))
                storable = false;
        }
        if (!storable && point.valid)
            mWriteError = "A marker position is beyond what a C3D file can store";
        else if (!storable)
            xyz[0] = xyz[1] = xyz[2] = 0.0; // a gap's position is not data
        WritePoint(point, mScaleFactor, xyz, 0.1);
    }
}

void ZevC3dDocument::EndWrite()
{
    if (!mStream)
        return;
    Patch(mWordOnePatch, mStream, static_cast<int16_t>(0x5000 | mParameterBlock));
    Patch(mWordNinePatch, mStream, static_cast<int16_t>(mDataStartBlock));
}

int ZevC3dDocument::ApplyTimecodeStart()
{
    if (!mStream)
        return -1;
    const long position = std::ftell(mStream);
    if (BeginParameterSection()) {
        while (ZevC3dParameter* record = ReadParameter()) {
            const bool found = C3dNameIs(*record, "TIMECODES") && record->value && record->value->data;
            if (found) {
                // Only the elements present count; missing ones are 0.
                int64_t parts[4] = {0, 0, 0, 0};
                const ZevC3dValue& value = *record->value;
                if (value.type != ZevC3dValue::eText) {
                    for (int i = 0; i < 4 && i < value.GetElementCount(); ++i)
                        parts[i] = value.ElementAsInt64(i);
                }
                ZevTime code;
                code.SetTime(static_cast<int>(parts[0]), static_cast<int>(parts[1]), static_cast<int>(parts[2]),
                             parts[3], 0, 0);
                if (mIOSettings) {
                    const ZevTime start =
                        mIOSettings->GetTimeProp(zev_motion_options::kImportStart, ZevTime());
                    mIOSettings->SetTimeProp(zev_motion_options::kImportStart, ZevTime(start.Get() + code.Get()));
                }
            }
            ReleaseParameter(record);
            if (found)
                break;
        }
    }
    return std::fseek(mStream, position, SEEK_SET);
}
