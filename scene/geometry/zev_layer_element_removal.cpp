/*
 * Compares each layer's fixed-type, UV and texture slots with the element by pointer, sets the
 * matches to null, then releases the element once.
 */
#include "scene/geometry/zev_layer_element_removal.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"

namespace {

using LE = ZevLayerElement;

void EmptySlotsHolding(ZevLayer& layer, const LE* element)
{
    // Both ranges include their last value, and a match does not end the scan.
    for (int type = LE::Normal; type <= LE::kLastFixedType; ++type) {
        if (layer.GetLayerElementOfType(type) == element)
            layer.SetLayerElementOfType(nullptr, type);
    }
    for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
        if (layer.GetUVs(channel) == element)
            layer.SetUVs(nullptr, channel);
        // Through the setter: the slot gives its reference back.
        if (layer.GetTextures(channel) == element)
            layer.SetTextures(channel, nullptr);
    }
}

} // namespace

void ZevRemoveLayerElement(ZevLayerContainer& container, ZevLayerElement* element)
{
    if (!element)
        return;
    for (int k = 0; k < container.GetLayerCount(); ++k) {
        if (ZevLayer* layer = container.GetLayer(k))
            EmptySlotsHolding(*layer, element);
    }
    // Comes after the loop because the setters may still need the element while a slot gives its
    // reference back.
    element->Release();
}
