#pragma once

// The value a property's channel plays through a take where no curve
// animates it. A reader may keep a channel that stands (nearly) still as a
// curve of one key beside a property it leaves at its default, and a file
// from elsewhere may hold anything there: a writer that writes a still
// channel's value writes the one the take plays, not the property's.

class ZevAnimCurve;
class ZevAnimLayer;
class ZevProperty;

// Whether the curve animates its channel: two keys or more.
bool ZevCurveAnimates(const ZevAnimCurve* curve);

// The value of the property's channel (0 for a property of one value) in
// the layer's take: the value of its curve there (one key's, or with no
// key the curve's own), else that of the layer's curve node's channel.
// `stated`, the property's own value of the channel, where the layer has
// no curve node for the property or a curve of two keys or more animates
// the channel.
double ZevHeldChannelValue(ZevProperty& property, int channel, ZevAnimLayer* layer, double stated);
