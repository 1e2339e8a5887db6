#include "scene/formats/dxf/dxf_held_codes.h"

#include <cstddef>

namespace {

struct DxfCodeRange {
    int first;
    int last;
};

// By the format's ranges: strings (handle, linetype, layer), the location,
// reals (thickness, widths, bulge, linetype scale, tangent), 16-bit
// integers (visibility, colour, space, flags, polyface numbers), 32-bit
// integers (identifier, proxy size), subclass and application groups,
// extrusion, handles and names of the entity's owners, lineweight, plot
// style, layout, true colour and transparency, comments, extended data.
constexpr DxfCodeRange kVertexCodes[] = {
    {5, 6},     {8, 8},     {10, 10},   {20, 20},   {30, 30},   {39, 42},   {48, 48},   {50, 50},
    {60, 60},   {62, 62},   {67, 67},   {70, 74},   {91, 92},   {100, 100}, {102, 102}, {160, 160},
    {210, 210}, {220, 220}, {230, 230}, {284, 284}, {310, 310}, {330, 330}, {347, 348}, {360, 360},
    {370, 370}, {380, 380}, {390, 390}, {410, 410}, {420, 420}, {430, 430}, {440, 440}, {999, 999},
    {1000, 1071},
};

// What every entity may give, a SEQEND nothing more.
constexpr DxfCodeRange kEntityCodes[] = {
    {5, 6},     {8, 8},     {39, 39},   {48, 48},   {60, 60},   {62, 62},   {67, 67},   {92, 92},
    {100, 100}, {102, 102}, {160, 160}, {284, 284}, {310, 310}, {330, 330}, {347, 348}, {360, 360},
    {370, 370}, {380, 380}, {390, 390}, {410, 410}, {420, 420}, {430, 430}, {440, 440}, {999, 999},
    {1000, 1071},
};

template <size_t N>
bool DxfCodeIn(const DxfCodeRange (&ranges)[N], int code)
{
    for (const DxfCodeRange& range : ranges) {
        if (code >= range.first && code <= range.last)
            return true;
    }
    return false;
}

} // namespace

bool DxfHeldCodes::Holds(int code, const char* value)
{
    if (code == 102) {
        mInApplicationGroup = value[0] == '{';
        return true;
    }
    if (mInApplicationGroup)
        return true;
    return mRecord == Record::kVertex ? DxfCodeIn(kVertexCodes, code) : DxfCodeIn(kEntityCodes, code);
}
