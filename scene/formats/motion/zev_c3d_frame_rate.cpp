// The rate a C3D file's frames are timed by: the header's, compared with
// POINT:RATE, and where the two disagree the one the file's other rates
// (ANALOG:RATE over the analog samples a frame, TRIAL:CAMERA_RATE) vouch for,
// else POINT:RATE.

#include "scene/formats/motion/zev_c3d_document.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// As the header block's read takes a rate: above 0.001 and below 1000.
bool C3dUsableRate(double rate)
{
    const float value = static_cast<float>(rate);
    return value > 0.001f && value < 1000.0f;
}

// A rate the file states besides the header's and POINT:RATE, and its words.
struct C3dOtherRate {
    double rate;
    std::string words;
};

} // namespace

bool ZevC3dDocument::ChooseFrameRate(const PointParameters& parameters, ZevString& said)
{
    const float header = mStoredFrameRate;
    const double point = parameters.rate;
    const bool headerUsable = C3dUsableRate(header);
    const bool pointUsable = C3dUsableRate(point);
    const std::string headerText = RealText(header);
    const std::string pointText = RealText(point);
    const std::string fallback = RealText(mFrameRate);
    std::string text;
    if (std::isnan(point) || static_cast<float>(point) == header) {
        // Nothing disagrees; a header rate that is no rate was replaced.
        if (!headerUsable) {
            text = "the header's frame rate " + headerText + " is no usable rate" +
                   (std::isnan(point) ? std::string(" and no POINT:RATE gives one") : ", nor is POINT:RATE") +
                   "; the frames read at " + fallback + " a second";
            Say(said, text.c_str());
        }
        return true;
    }
    const std::string disagree = "the header's frame rate " + headerText + " disagrees with POINT:RATE " + pointText;
    if (!pointUsable) {
        text = headerUsable ? disagree + ", which is no usable rate; the frames read at the header's " + headerText
                            : "the header's frame rate " + headerText + " and POINT:RATE " + pointText +
                                  " are no usable rates; the frames read at " + fallback;
        text += " a second";
        Say(said, text.c_str());
        return true;
    }
    if (!headerUsable) {
        mFrameRate = static_cast<float>(point);
        text = "the header's frame rate " + headerText + " is no usable rate; the frames read at POINT:RATE " +
               pointText + " a second";
        Say(said, text.c_str());
        return true;
    }
    // Both are rates: another rate of the file decides, the one nearer to
    // it (within one part in a thousand) taken.
    C3dOtherRate others[2];
    int count = 0;
    if (mAnalogSamplesPerFrame > 0 && std::isfinite(parameters.analogRate) && parameters.analogRate > 0.0) {
        others[count++] = {parameters.analogRate / mAnalogSamplesPerFrame,
                           "ANALOG:RATE " + RealText(parameters.analogRate) + " over the header's " +
                               std::to_string(mAnalogSamplesPerFrame) + " analog samples a frame"};
    }
    if (C3dUsableRate(parameters.cameraRate))
        others[count++] = {parameters.cameraRate, "TRIAL:CAMERA_RATE " + RealText(parameters.cameraRate)};
    std::string forHeader;
    std::string forPoint;
    int headerVotes = 0;
    int pointVotes = 0;
    for (int i = 0; i < count; ++i) {
        const double toHeader = std::fabs(others[i].rate - header);
        const double toPoint = std::fabs(others[i].rate - point);
        if (toHeader == toPoint || std::min(toHeader, toPoint) > 1e-3 * others[i].rate)
            continue;
        std::string& votes = toHeader < toPoint ? forHeader : forPoint;
        votes += (votes.empty() ? "" : " and ") + others[i].words;
        ++(toHeader < toPoint ? headerVotes : pointVotes);
    }
    if (forHeader.empty() && forPoint.empty()) {
        // Nothing else to go by: the parameter the group keeps with the
        // points times them rather than the header's copy.
        mFrameRate = static_cast<float>(point);
        text = disagree + ", and no other rate of the file vouches for either; the frames read at POINT:RATE's " +
               pointText + " a second";
        Say(said, text.c_str());
        return true;
    }
    if (!forHeader.empty() && !forPoint.empty()) {
        text = disagree + ", and the file's other rates vouch for both: " + forHeader + " for the header's, " +
               forPoint + " for POINT:RATE";
        Say(said, text.c_str());
        return false;
    }
    const bool byPoint = !forPoint.empty();
    if (byPoint)
        mFrameRate = static_cast<float>(point);
    const int votes = byPoint ? pointVotes : headerVotes;
    text = disagree + "; the frames read at " + (byPoint ? "POINT:RATE's " + pointText : "the header's " + headerText) +
           " a second, as " + (byPoint ? forPoint : forHeader) + (votes > 1 ? " give" : " gives");
    Say(said, text.c_str());
    return true;
}
