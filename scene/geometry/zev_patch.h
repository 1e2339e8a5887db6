/*
 * Keeps a patch's grid, basis types, steps and closing and capping flags as plain fields behind
 * simple accessors. The setters store values without touching the control points, whereas the
 * four-argument InitControlPoints sets counts and types and resizes the points in one step. Copy
 * and the content methods carry all of these fields along with the geometry's own data.
 */
#pragma once

// Patch surfaces: a U x V grid of control points of one basis type per
// direction. The off-load content is the patch fields (34 bytes) then the
// geometry-base content.

#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"

class ZevPatch : public ZevRegisteredClass<ZevPatch, ZevGeometry> {
public:
    // These numbers are written to the content as they stand, so reordering them would change the
    // meaning of stored patches.
    enum EType { eBezier, eBezierQuadric, eCardinal, eBSpline, eLinear };

    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;
    int GetAttributeType() const override { return ePatch; }
    // A null stream gives false, here and in ReadContent; otherwise the work is done by the
    // Content methods below.
    bool WriteContent(ZevStream* stream) override { return stream && ContentWriteTo(*stream); }
    bool ReadContent(ZevStream* stream) override { return stream && ContentReadFrom(*stream); }
    // Sizes the points from a flat count and leaves the U and V counts alone; the overload with
    // types keeps both in step.
    void InitControlPoints(int count) override { ZevGeometry::InitControlPoints(count); }

    // Negative counts, or a grid larger than an int can index, change nothing.
    void InitControlPoints(int uCount, EType uType, int vCount, EType vType);
    void Reset();

    void SetStep(int uStep, int vStep) { mUStep = uStep, mVStep = vStep; }
    void SetClosed(bool u, bool v) { mUClosed = u, mVClosed = v; }
    void SetUCapped(bool bottom, bool top) { mUCappedBottom = bottom, mUCappedTop = top; }
    void SetVCapped(bool bottom, bool top) { mVCappedBottom = bottom, mVCappedTop = top; }
    void SetSurfaceMode(int mode) { mSurfaceMode = mode; }

    // The field is a plain int, as the content stores it, and becomes the enumeration here.
    EType GetPatchUType() const { return static_cast<EType>(mUType); }
    EType GetPatchVType() const { return static_cast<EType>(mVType); }
    int GetUCount() const { return mUCount; }
    int GetVCount() const { return mVCount; }
    int GetUStep() const { return mUStep; }
    int GetVStep() const { return mVStep; }
    bool GetUClosed() const { return mUClosed; }
    bool GetVClosed() const { return mVClosed; }
    bool GetUCappedBottom() const { return mUCappedBottom; }
    bool GetUCappedTop() const { return mUCappedTop; }
    bool GetVCappedBottom() const { return mVCappedBottom; }
    bool GetVCappedTop() const { return mVCappedTop; }
    int GetSurfaceMode() const { return mSurfaceMode; }

    bool ContentWriteTo(ZevStream& stream) const;
    // Also false when the number of points read differs from U count times V count.
    bool ContentReadFrom(ZevStream& stream);

private:
    int mUType = eLinear;
    int mVType = eLinear;
    // After the four-argument InitControlPoints, a control point count of U times V goes with
    // these two.
    int mUCount = 0;
    int mVCount = 0;
    int mUStep = 0;
    int mVStep = 0;
    bool mUClosed = false;
    bool mVClosed = false;
    bool mUCappedBottom = false;
    bool mUCappedTop = false;
    bool mVCappedBottom = false;
    bool mVCappedTop = false;
    // Reset returns to this same value, as it does for the other defaults here.
    int mSurfaceMode = 4;
};
