/*
 * Keeps a blend mode and an alpha for each texture connected to a layered texture. The layers
 * themselves are the connected source textures, while their settings sit in a separate list
 * matched by index. ConnectNotify keeps the two in step by adding a record on connection and
 * removing one on disconnection. The accessors check the index against the record list, not the
 * layer count.
 */
#include "scene/core/zev_connect_event.h"
#include "scene/geometry/zev_texture.h"

#include <cmath>

int ZevLayeredTexture::GetLayerCount() const { return GetSrcObjectCount<ZevTexture>(); }

bool ZevLayeredTexture::SetTextureBlendMode(int index, int mode)
{
    if (index < 0 || index >= mInputs.GetCount() || mode < 0)
        return false;
    mInputs[index].mBlendMode = mode;
    return true;
}

bool ZevLayeredTexture::GetTextureBlendMode(int index, int& mode) const
{
    if (index < 0 || index >= mInputs.GetCount())
        return false;
    mode = mInputs[index].mBlendMode;
    return true;
}

bool ZevLayeredTexture::SetTextureAlpha(int index, double alpha)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (index < 0 || index >= mInputs.GetCount() || !(alpha >= 0.0 && alpha <= 1.0))
        return false;
    mInputs[index].mAlpha = alpha;
    return true;
}

bool ZevLayeredTexture::GetTextureAlpha(int index, double& alpha) const
{
    if (index < 0 || index >= mInputs.GetCount())
        return false;
    alpha = mInputs[index].mAlpha;
    return true;
}

ZevObject& ZevLayeredTexture::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevTexture::Copy(other);
    mInputs = static_cast<const ZevLayeredTexture&>(other).mInputs;
    return *this;
}

bool ZevLayeredTexture::ConnectNotify(const ZevConnectEvent& event)
{
    const bool result = ZevTexture::ConnectNotify(event);
    if (event.direction != eZevConnectEventSrc || !event.source || !event.source->IsRoot())
        return result;
    ZevObject* texture = event.source->GetZevObject();
    if (!texture || texture == this || !texture->GetClassId().Is(ZevTexture::ClassId))
        return result;
    const int layers = GetLayerCount();
    if (event.type == eZevConnected) {
        // Only a record made for this connection starts as a normal, opaque
        // layer: one a reader put there first keeps its mode and alpha.
        if (mInputs.GetCount() < layers) {
            // With 2 records and 3 layers the new record is number 3, so it becomes normal with
            // alpha 1. With 1 record and 3 layers it only brings the list to 2 and stays
            // translucent with alpha 0.
            mInputs.Add(InputData{eTranslucent, 0.0});
            if (mInputs.GetCount() == layers)
                mInputs[layers - 1] = InputData{eNormal, 1.0};
        }
    } else if (event.type == eZevDisconnecting) {
        // The texture is still among the sources during this event, so its index can be found.
        // Searching from the end and stopping at the first match removes one record at most.
        for (int i = layers - 1; i >= 0; --i) {
            if (GetSrcObject<ZevTexture>(i) == texture) {
                if (i < mInputs.GetCount())
                    mInputs.RemoveAt(i);
                break;
            }
        }
    }
    return result;
}

bool ZevLayeredTexture::operator==(const ZevLayeredTexture& other) const
{
    const int layers = GetLayerCount();
    if (layers != other.GetLayerCount())
        return false;
    for (int i = 0; i < layers; ++i) {
        // Textures are compared by pointer. A layer without a record in either list makes the two
        // unequal, and that test comes before the modes are read.
        if (GetSrcObject<ZevTexture>(i) != other.GetSrcObject<ZevTexture>(i) || i >= mInputs.GetCount() ||
            i >= other.mInputs.GetCount() || mInputs[i].mBlendMode != other.mInputs[i].mBlendMode)
            return false;
    }
    return ZevTexture::operator==(other);
}
