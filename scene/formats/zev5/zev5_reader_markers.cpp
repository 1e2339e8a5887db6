// ZEV 5 marker and effector bodies.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_marker.h"

#include <cstring>

namespace {

// Older markers keep their colour as the default values of a "Color"
// channel tree: X, Y and Z give red, green and blue.
void Zev5ReadMarkerChannelColor(ZevStreamFieldFile& file, ZevDouble3& color)
{
    while (file.FieldReadBegin("Channel")) {
        const bool isColor = std::strcmp(Zev5ContentReader::StripPrefix(file.FieldReadString()), "Color") == 0;
        if (isColor && file.FieldReadBlockBegin()) {
            while (file.FieldReadBegin("Channel")) {
                const char* axis = file.FieldReadString();
                // Any other channel name gives -1, which skips the block but still reaches the end
                // call below.
                const int component = std::strcmp(axis, "X") == 0   ? 0
                                      : std::strcmp(axis, "Y") == 0 ? 1
                                      : std::strcmp(axis, "Z") == 0 ? 2
                                                                    : -1;
                if (component >= 0 && file.FieldReadBlockBegin()) {
                    // The current component is the fallback, so a channel without a "Default"
                    // value leaves that part of the colour unchanged.
                    color[component] = file.FieldReadNamedDouble("Default", color[component]);
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
        // The search stops at the first "Color" channel. The break comes after the end call so
        // that the opened field is closed first.
        if (isColor)
            break;
    }
    // Puts the read position back after the walk, whether the colour was found or the channels ran
    // out.
    file.FieldReadRewind();
}

} // namespace

// Reads a marker in either of two layouts: a "Properties" block with direct fields, or the older
// channel tree when that field is absent. A "Properties" field without a colour does not fall back
// to the channels.
bool Zev5ContentReader::ReadMarker(ZevMarker& marker)
{
    // Starting from the marker's own colour means that whatever the file leaves out is written
    // back unchanged at the end.
    ZevDouble3 color = marker.Color.Get();
    if (mFile.FieldReadBegin("Properties")) {
        if (mFile.FieldReadBlockBegin()) {
            // The marker's present values serve as the defaults here and below, so absent fields
            // change nothing.
            marker.Look.Set(mFile.FieldReadNamedInt("Look", marker.Look.Get()));
            marker.Size.Set(mFile.FieldReadNamedDouble("Size", marker.Size.Get()));
            if (mFile.FieldReadBegin("Color")) {
                double values[3];
                mFile.FieldReadDouble3(values);
                color = ZevDouble3(values[0], values[1], values[2]);
                mFile.FieldReadEnd();
            }
            if (mFile.FieldReadBegin("IKPivot")) {
                double values[3];
                mFile.FieldReadDouble3(values);
                marker.IKPivot.Set(ZevDouble3(values[0], values[1], values[2]));
                mFile.FieldReadEnd();
            }
            // The flag is stored as an integer, so the current boolean is passed as 1 or 0 and the
            // result is compared with 0 to turn it back.
            marker.ShowLabel.Set(mFile.FieldReadNamedInt("ShowLabel", marker.ShowLabel.Get() ? 1 : 0) != 0);
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    } else {
        Zev5ReadMarkerChannelColor(mFile, color);
    }
    marker.Color.Set(color);
    // The two reach values are set for this marker type only, with 0 for a missing field.
    if (marker.GetType() == ZevMarker::eEffectorIK) {
        // The type made the two reach properties.
        marker.SetDefaultIKReachTranslation(mFile.FieldReadNamedDouble("IKReachTranslation", 0.0));
        marker.SetDefaultIKReachRotation(mFile.FieldReadNamedDouble("IKReachRotation", 0.0));
    }
    return true;
}
