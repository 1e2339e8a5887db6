#pragma once

// Pieces the skeleton readers (BVH, HTR) share: limb nodes, the take's
// stack, the X/Y/Z curves of a node property in that stack, keys with the
// readers' attributes, and the clean-up filters run on keyed curves.

#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"

#include <cstdio>

class ZevAnimCurve;
class ZevAnimCurveNode;
class ZevAnimStack;
class ZevIOSettings;
class ZevManager;
class ZevNode;
class ZevProperty;
class ZevScene;

// A node with an unnamed limb-node skeleton as its attribute.
ZevNode* ZevCreateLimbNode(ZevManager& manager, const char* name);

// Creates the stack when missing and makes it the active one.
ZevAnimStack* ZevPrepareMotionTake(ZevScene& scene, const char* takeName);

// The property's curve node in the stack (created when missing) and its
// curves of channels 0..2 (created "X", "Y", "Z" when missing).
ZevAnimCurveNode* ZevGetChannelCurves(ZevProperty& property, ZevAnimStack* stack, ZevAnimCurve* curves[3]);

// Key storage sized once and an edit opened (or closed) on each curve;
// the keys set in between are gathered per curve and written when the
// curve is closed.
void ZevOpenKeyedCurves(ZevAnimCurve* const* curves, int count, int keyCount);
void ZevCloseKeyedCurves(ZevAnimCurve* const* curves, int count);

// Cubic, automatic tangents, weights of a third.
void ZevSetMotionKey(ZevAnimCurve* curve, int index, const ZevTime& time, double value);

// The toolkit's rotation filter on three rotation curves.
void ZevFilterImportedRotation(ZevAnimCurve* const curves[3]);
// Constant keys dropped. Each channel whose curve lost all its keys plays
// that curve's default value, and one left with a single key (it wandered
// within the tolerance) that key's value, which becomes the curve's
// default: the property (X, Y, Z of a three-double one) and the curve
// node's channel, when given, take it too, so a writer that reads the value
// of a still channel writes what the take plays.
void ZevReduceConstantKeys(ZevAnimCurve* const curves[3], ZevProperty* property, ZevAnimCurveNode* curveNode);

// How many lines of at least bytesPerLine bytes (the last one may lack its
// line feed) the rest of the stream can hold: key storage is never sized
// beyond it, whatever count a header announces.
int ZevLinesThatFit(std::FILE* stream, long long bytesPerLine);

// The frames to key: the frame count option, lowered to the file's count
// (and the option with it); never negative.
int ZevImportFrameCount(ZevIOSettings* settings, int fileFrameCount);
