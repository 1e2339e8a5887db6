// The size of a C3D frame (its points, reals or integers, and its analog
// samples) and which counts make the frames fill the data section.

#include "scene/formats/motion/zev_c3d_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const char* C3dFormName(bool reals) { return reals ? "reals" : "integers"; }

// An integer scale as the header block's read takes it: a value that
// cannot scale becomes 0.1449.
float C3dIntegerScale(double scale)
{
    return scale > 0.001 && scale < 1000.0 ? static_cast<float>(scale) : 0.1449f;
}

} // namespace

std::string ZevC3dDocument::RealText(double value)
{
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof(text), static_cast<float>(value));
    return std::string(text, written.ptr);
}

void ZevC3dDocument::Say(ZevString& said, const char* text)
{
    if (!text || !*text)
        return;
    if (!said.IsEmpty())
        said += "; ";
    said += text;
}

long long ZevC3dDocument::FrameBytes(int points) const
{
    return mScaleFactor < 0.0f ? points * 16LL + mAnalogPerFrame * 4LL : points * 8LL + mAnalogPerFrame * 2LL;
}

bool ZevC3dDocument::FileBytesAreZero(long from, long to)
{
    if (!mStream)
        return false;
    bool zero = std::fseek(mStream, from, SEEK_SET) == 0;
    uint8_t bytes[kBlockSize];
    for (long at = from; zero && at < to;) {
        const size_t wanted = static_cast<size_t>(std::min<long>(kBlockSize, to - at));
        const size_t read = std::fread(bytes, 1, wanted, mStream);
        zero = read == wanted;
        for (size_t i = 0; zero && i < read; ++i)
            zero = bytes[i] == 0;
        at += static_cast<long>(wanted);
    }
    // The block buffer no longer follows the stream: the next seek loads it.
    mCurrentBlock = -1;
    mBlockFill = 0;
    mBlockPosition = 0;
    return zero;
}

bool ZevC3dDocument::FramesFill(int points, long long frames, long dataBytes)
{
    // The data section ends in its last block, padded with zeros: a count
    // whose frames fill the section to within one block, with nothing but
    // zeros behind them, is the one the data were written by.
    if (points <= 0 || frames > dataBytes)
        return false;
    const long long bytes = frames * FrameBytes(points);
    if (bytes > dataBytes || dataBytes - bytes >= kBlockSize)
        return false;
    const long dataStart = FileSize() - dataBytes;
    return bytes == dataBytes || FileBytesAreZero(dataStart + static_cast<long>(bytes), FileSize());
}

bool ZevC3dDocument::FramesFillByEitherCount(const PointParameters& parameters, long long frames, long dataBytes)
{
    const int used = parameters.used;
    return FramesFill(mPointCount, frames, dataBytes) ||
           (used > 0 && used != mPointCount && FramesFill(used, frames, dataBytes));
}

long long ZevC3dDocument::FramesHeld(int points, long dataBytes)
{
    const long long frameBytes = FrameBytes(points);
    if (points <= 0 || frameBytes <= 0)
        return 0;
    long long held = dataBytes / frameBytes;
    // Only zeros that start inside the last block can be its padding.
    const long dataStart = FileSize() - dataBytes;
    while (held > 0 && (held - 1) * frameBytes > dataBytes - kBlockSize &&
           FileBytesAreZero(dataStart + static_cast<long>((held - 1) * frameBytes),
                            dataStart + static_cast<long>(held * frameBytes)))
        --held;
    return held;
}

bool ZevC3dDocument::ChooseFrameForm(const PointParameters& parameters, long long frames, long dataBytes,
                                     ZevString& said)
{
    const double pointScale = parameters.scale;
    const float stored = mStoredScaleFactor;
    if (!(stored == mScaleFactor)) {
        ChooseScaleForUnusable(parameters, frames, dataBytes, said);
        return true;
    }
    if (std::isnan(pointScale) || static_cast<float>(pointScale) == stored)
        return true;
    const bool headerReals = mScaleFactor < 0.0f;
    const bool pointReals = pointScale < 0.0;
    const std::string storedText = RealText(stored);
    const std::string pointText = RealText(pointScale);
    char text[320];
    if (headerReals == pointReals) {
        // The form agrees; integers are scaled by the header's.
        if (headerReals)
            std::snprintf(text, sizeof(text), "the header's scale factor %s disagrees with POINT:SCALE %s; the points "
                          "read as reals", storedText.c_str(), pointText.c_str());
        else
            std::snprintf(text, sizeof(text), "the header's scale factor %s disagrees with POINT:SCALE %s; the points "
                          "read as integers scaled by %s", storedText.c_str(), pointText.c_str(),
                          RealText(mScaleFactor).c_str());
        Say(said, text);
        return true;
    }
    // The sign picks reals or integers, and a frame of reals is twice as
    // long: the data section's length shows which form the frames are in,
    // POINT:SCALE's tried first.
    const float headerScale = mScaleFactor;
    const float scales[2] = {pointReals ? static_cast<float>(pointScale) : C3dIntegerScale(pointScale), headerScale};
    for (const float scale : scales) {
        mScaleFactor = scale;
        if (!FramesFillByEitherCount(parameters, frames, dataBytes))
            continue;
        std::snprintf(text, sizeof(text), "the header's scale factor %s disagrees with POINT:SCALE %s; the points read "
                      "as %s, by which the frames fill the data section", storedText.c_str(), pointText.c_str(),
                      C3dFormName(scale < 0.0f));
        Say(said, text);
        return true;
    }
    mScaleFactor = headerScale;
    std::snprintf(text, sizeof(text), "the header's scale factor %s and POINT:SCALE %s disagree on reals or integers, "
                  "and neither form's %lld frames fill the data section", storedText.c_str(), pointText.c_str(), frames);
    Say(said, text);
    return false;
}

void ZevC3dDocument::ChooseScaleForUnusable(const PointParameters& parameters, long long frames, long dataBytes,
                                            ZevString& said)
{
    // The header's value is no scale (0, tiny, huge or a NaN, whose sign
    // says nothing): POINT:SCALE scales the points where it can, else
    // 0.1449; the form whose frames fill the data section is read,
    // POINT:SCALE's (else integers, as the header's replacement says) first.
    const double pointScale = parameters.scale;
    const bool pointUsable = pointScale < 0.0 || (pointScale > 0.001 && pointScale < 1000.0);
    const float integerScale = pointUsable && pointScale > 0.0 ? static_cast<float>(pointScale) : mScaleFactor;
    const float realScale = pointUsable && pointScale < 0.0 ? static_cast<float>(pointScale) : -1.0f;
    const bool realsFirst = pointUsable && pointScale < 0.0;
    const float forms[2] = {realsFirst ? realScale : integerScale, realsFirst ? integerScale : realScale};
    float chosen = forms[0];
    for (const float form : forms) {
        mScaleFactor = form;
        if (FramesFillByEitherCount(parameters, frames, dataBytes)) {
            chosen = form;
            break;
        }
    }
    mScaleFactor = chosen;
    const bool reals = chosen < 0.0f;
    const bool byPoint = pointUsable && reals == (pointScale < 0.0);
    std::string text = "the header's scale factor " + RealText(mStoredScaleFactor) + " is no usable scale";
    if (!pointUsable && std::isnan(pointScale))
        text += " and no POINT:SCALE gives one";
    else if (!pointUsable)
        text += ", nor is POINT:SCALE " + RealText(pointScale);
    text += std::string("; the points read as ") + C3dFormName(reals);
    if (!reals)
        text += std::string(" scaled by ") + (byPoint ? "POINT:SCALE " : "") + RealText(chosen);
    else if (byPoint)
        text += ", as POINT:SCALE " + RealText(pointScale) + " says";
    if (chosen != forms[0])
        text += ", by which the frames fill the data section";
    if (pointUsable && !byPoint)
        text += std::string(" where POINT:SCALE ") + RealText(pointScale) + "'s " + C3dFormName(!reals) +
                " do not";
    Say(said, text.c_str());
}

ZevC3dDocument::AnalogCounts ZevC3dDocument::AnalogCountsOf(const PointParameters& parameters) const
{
    AnalogCounts counts;
    const int used = parameters.analogUsed;
    if (used < 0)
        return counts;
    counts.bySamples = static_cast<long long>(used) * mAnalogSamplesPerFrame;
    // The analog rate is a whole multiple of the points' rate.
    const double ratio = parameters.analogRate / parameters.rate;
    if (std::isfinite(ratio) && ratio >= 0.5 && parameters.rate > 0.0) {
        const double whole = std::floor(ratio + 0.5);
        if (std::fabs(ratio - whole) <= 1e-3 * whole && whole <= 65535.0) {
            counts.ratesSamples = static_cast<int>(whole);
            counts.byRates = static_cast<long long>(used) * counts.ratesSamples;
        }
    }
    return counts;
}

bool ZevC3dDocument::ChooseAnalogCount(const PointParameters& parameters, long long frames, long dataBytes,
                                       ZevString& said)
{
    const AnalogCounts counts = AnalogCountsOf(parameters);
    const int header = mAnalogPerFrame;
    const int used = parameters.analogUsed;
    const std::string analogRate = RealText(parameters.analogRate);
    const std::string pointRate = RealText(parameters.rate);
    char text[400];
    if (counts.bySamples < 0 || header == counts.bySamples)
        return true;
    if (header == counts.byRates) {
        // The count agrees with the channels at the rates' samples a frame:
        // the header's samples a frame are what disagrees.
        if (used > 0) {
            std::snprintf(text, sizeof(text), "the header's analog samples a frame, %d, disagree with ANALOG:RATE %s "
                          "over POINT:RATE %s (%d)", mAnalogSamplesPerFrame, analogRate.c_str(), pointRate.c_str(),
                          counts.ratesSamples);
            Say(said, text);
        }
        return true;
    }
    // The ANALOG group's count, and by which samples a frame.
    const bool sameSamples = counts.byRates < 0 || counts.byRates == counts.bySamples;
    auto describe = [&](long long count) {
        char words[200];
        if (sameSamples)
            std::snprintf(words, sizeof(words), "ANALOG:USED %d x %d samples a frame (%lld)", used,
                          mAnalogSamplesPerFrame, count);
        else if (count == counts.byRates)
            std::snprintf(words, sizeof(words), "ANALOG:USED %d x ANALOG:RATE %s over POINT:RATE %s (%lld)", used,
                          analogRate.c_str(), pointRate.c_str(), count);
        else
            std::snprintf(words, sizeof(words), "ANALOG:USED %d x the header's %d samples a frame (%lld)", used,
                          mAnalogSamplesPerFrame, count);
        return std::string(words);
    };
    // The rates' count first, as the header's samples a frame may be off
    // too; then the header's own count.
    const long long candidates[3] = {counts.byRates, counts.bySamples, header};
    for (const long long candidate : candidates) {
        if (candidate < 0 || candidate > 0xFFFF)
            continue;
        mAnalogPerFrame = static_cast<int32_t>(candidate);
        if (!FramesFillByEitherCount(parameters, frames, dataBytes))
            continue;
        const long long group = candidate == header ? (counts.byRates >= 0 ? counts.byRates : counts.bySamples)
                                                    : candidate;
        std::snprintf(text, sizeof(text), "the header's analog count %d disagrees with %s; the frames read with %lld "
                      "analog samples, by which they fill the data section", header, describe(group).c_str(),
                      candidate);
        Say(said, text);
        return true;
    }
    mAnalogPerFrame = header;
    std::snprintf(text, sizeof(text), "the header's analog count %d disagrees with %s, and neither count's %lld frames "
                  "fill the data section", header,
                  describe(counts.byRates >= 0 ? counts.byRates : counts.bySamples).c_str(), frames);
    Say(said, text);
    return false;
}

bool ZevC3dDocument::ChooseUnvouchedFrameSize(const PointParameters& parameters, long long frames, long dataBytes,
                                              ZevString& said)
{
    const int32_t analog = mAnalogPerFrame;
    const float scale = mScaleFactor;
    const bool analogOpen = parameters.analogUsed < 0 && analog != 0;
    // A header scale that was no scale has had both forms tried already.
    const bool formOpen = std::isnan(parameters.scale) && mStoredScaleFactor == scale;
    if ((!analogOpen && !formOpen) || FramesFill(mPointCount, frames, dataBytes))
        return true;
    const float otherForm = scale < 0.0f ? C3dIntegerScale(-scale) : -(scale > 0.0f ? scale : 1.0f);
    auto fills = [&](bool noAnalog, bool flipped) {
        mAnalogPerFrame = noAnalog ? 0 : analog;
        mScaleFactor = flipped ? otherForm : scale;
        const bool filled = FramesFill(mPointCount, frames, dataBytes);
        mAnalogPerFrame = analog;
        mScaleFactor = scale;
        return filled;
    };
    // One field in doubt before both.
    const bool byAnalog = analogOpen && fills(true, false);
    const bool byForm = formOpen && fills(false, true);
    const bool byBoth = !byAnalog && !byForm && analogOpen && formOpen && fills(true, true);
    const std::string scaleText = RealText(scale);
    char text[400];
    if (byAnalog && byForm) {
        std::snprintf(text, sizeof(text), "the header's analog count %d and scale factor %s (%s) do not fit the data: "
                      "the %lld frames announced fit it with an analog count of 0 and with the points read as %s, and "
                      "no parameter tells which", analog, scaleText.c_str(), C3dFormName(scale < 0.0f), frames,
                      C3dFormName(otherForm < 0.0f));
        Say(said, text);
        return false;
    }
    // Without POINT:FRAMES the header's frame range may be what is off: a
    // whole count of frames of the header's size that fills the data
    // section as well leaves two readings, and no parameter tells which.
    const long long held = FramesHeld(mPointCount, dataBytes);
    if ((byAnalog || byForm || byBoth) && parameters.frames < 0 && held > 0 && held != frames &&
        FramesFill(mPointCount, held, dataBytes)) {
        std::string other = byForm ? std::string("with the points read as ") + C3dFormName(otherForm < 0.0f)
                                   : "with an analog count of 0";
        if (byBoth)
            other += std::string(" and the points read as ") + C3dFormName(otherForm < 0.0f);
        std::snprintf(text, sizeof(text), "the header's frames %d to %d (%lld) do not fill the data section at its "
                      "frame size: it holds %lld such frames, or the frames announced %s, and no parameter tells "
                      "which", mFirstFrame, mLastFrame, frames, held, other.c_str());
        Say(said, text);
        return false;
    }
    if (byAnalog || byBoth)
        mAnalogPerFrame = 0;
    if (byForm || byBoth)
        mScaleFactor = otherForm;
    if (byAnalog || byBoth) {
        std::snprintf(text, sizeof(text), "the header's analog count %d does not fit the data; read as 0, the %lld "
                      "frames announced fit", analog, frames);
        Say(said, text);
    }
    if (byForm || byBoth) {
        std::snprintf(text, sizeof(text), "the header's scale factor %s (%s) does not fit the data; read as %s, the "
                      "%lld frames announced fit", scaleText.c_str(), C3dFormName(scale < 0.0f),
                      C3dFormName(otherForm < 0.0f), frames);
        Say(said, text);
    }
    return true;
}

bool ZevC3dDocument::ParametersVouchForFrameSize(const PointParameters& parameters) const
{
    const AnalogCounts counts = AnalogCountsOf(parameters);
    return parameters.used == mPointCount && !std::isnan(parameters.scale) &&
           (parameters.scale < 0.0) == (mScaleFactor < 0.0f) &&
           (mAnalogPerFrame == counts.bySamples || mAnalogPerFrame == counts.byRates);
}
