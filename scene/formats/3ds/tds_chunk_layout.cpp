/*
 * Maps a chunk id to a static description of the chunk's payload: which kind of record it becomes
 * and, for plain value records, which typed fields make it up. The small field arrays come first,
 * two constexpr helpers wrap them into layouts, and one table sorted by id ties a layout to each
 * listed id. A lookup is a binary search over that table and falls back to a shared Unlisted
 * layout, so callers get a valid reference for every id. Nothing here changes at run time, so
 * there is no state to set up and no order of calls to keep.
 */
#include "scene/formats/3ds/tds_chunk_layout.h"

#include "scene/formats/3ds/tds_chunk.h"

#include <cstddef>
#include <iterator>

namespace {

using Kind = ThreeDsLayoutKind;
using Ft = ThreeDsFieldType;

// Offsets are narrowed to 16 bits, so a field has to start within the first 65536 bytes of its
// record. The offset is a place in the memory record; the place in the file follows from the
// field's position in its array.
constexpr ThreeDsLayoutField Field(Ft type, size_t offset) { return {type, uint16_t(offset)}; }

// The arrays down to kByteFields describe records of a single value at offset 0. They are named by
// type and not by chunk because many ids share them: this one serves 0x0002, 0x1440, 0x3D3E and
// 0xB009.
const ThreeDsLayoutField kInt32Fields[] = {Field(Ft::I32, 0)};
// Used by 0xD000 alone, where the four bytes stand ahead of the sub-chunks.
const ThreeDsLayoutField kUInt32Fields[] = {Field(Ft::U32, 0)};
// Signed and unsigned shorts have the same size but are kept as separate types, so that a value
// such as 0xFFFF is described as -1 here and as 65535 by kUInt16Fields.
const ThreeDsLayoutField kInt16Fields[] = {Field(Ft::I16, 0)};
const ThreeDsLayoutField kUInt16Fields[] = {Field(Ft::U16, 0)};
const ThreeDsLayoutField kFloatFields[] = {Field(Ft::F32, 0)};
const ThreeDsLayoutField kByteFields[] = {Field(Ft::U8, 0)};
// Shared by float colours and points, so both record types must begin with three adjacent floats.
// Changing the offsets for one of them would change the other as well.
const ThreeDsLayoutField kThreeFloatFields[] = {Field(Ft::F32, 0), Field(Ft::F32, 4), Field(Ft::F32, 8)};
// One byte per component with no gaps, so the offsets step by 1 and the payload is 3 bytes long.
const ThreeDsLayoutField kThreeByteFields[] = {Field(Ft::U8, 0), Field(Ft::U8, 1), Field(Ft::U8, 2)};
// Describes 16 bytes of floats and serves both 0x2200 and 0x2300, which use the same record type.
const ThreeDsLayoutField kFourFloatFields[] = {Field(Ft::F32, 0), Field(Ft::F32, 4), Field(Ft::F32, 8),
                                               Field(Ft::F32, 12)};
// As long as kFourFloatFields, 16 bytes, but the last four are an unsigned integer. Describing
// them as a float would misread their bits, which is why 0x2302 has an array of its own.
const ThreeDsLayoutField kLayerFogFields[] = {Field(Ft::F32, 0), Field(Ft::F32, 4), Field(Ft::F32, 8),
                                              Field(Ft::U32, 12)};
// Width first, then the target point.
const ThreeDsLayoutField kViewFields[] = {
    Field(Ft::F32, offsetof(ThreeDsViewData, width)), Field(Ft::F32, 0), Field(Ft::F32, 4), Field(Ft::F32, 8)};
// The file order differs from the record order: width and the three angles come first in the file,
// while the three floats at offsets 0, 4 and 8 open the record but come last in the file. Sorting
// these entries by offset would assign the values to the wrong members. The seven floats take 28
// bytes in the file.
const ThreeDsLayoutField kViewUserFields[] = {
    Field(Ft::F32, offsetof(ThreeDsViewUserData, width)),
    Field(Ft::F32, offsetof(ThreeDsViewUserData, horizontalAngle)),
    Field(Ft::F32, offsetof(ThreeDsViewUserData, verticalAngle)),
    Field(Ft::F32, offsetof(ThreeDsViewUserData, backAngle)),
    Field(Ft::F32, 0), Field(Ft::F32, 4), Field(Ft::F32, 8)};
// Five floats in a row, 20 bytes, with the same order in the file and in the record.
const ThreeDsLayoutField kSpotlightFields[] = {Field(Ft::F32, 0), Field(Ft::F32, 4), Field(Ft::F32, 8),
                                               Field(Ft::F32, 12), Field(Ft::F32, 16)};
// The fields add up to 4 + 4 + 2 = 10 bytes in the file. The record size is taken from sizeof
// instead, which also counts padding, so the two numbers need not agree and neither can stand in
// for the other.
const ThreeDsLayoutField kLocalShadowFields[] = {Field(Ft::F32, 0), Field(Ft::F32, 4),
                                                 Field(Ft::I16, offsetof(ThreeDsLocalShadowData, mapSize))};
// Eight consecutive floats, so the last one starts at 7 * 4 = 28 and the payload is 32 bytes.
const ThreeDsLayoutField kCameraFields[] = {Field(Ft::F32, 0),  Field(Ft::F32, 4),  Field(Ft::F32, 8),
                                            Field(Ft::F32, 12), Field(Ft::F32, 16), Field(Ft::F32, 20),
                                            Field(Ft::F32, 24), Field(Ft::F32, 28)};
const ThreeDsLayoutField kTwoFloatFields[] = {Field(Ft::F32, 0), Field(Ft::F32, 4)};
// Seven signed shorts at steps of 2, the last at offset 12, which makes 14 bytes.
const ThreeDsLayoutField kSevenShortFields[] = {Field(Ft::I16, 0), Field(Ft::I16, 2),  Field(Ft::I16, 4),
                                                Field(Ft::I16, 6), Field(Ft::I16, 8),  Field(Ft::I16, 10),
                                                Field(Ft::I16, 12)};
// Four unsigned shorts, 8 bytes; read as signed, sizes above 32767 would turn negative.
const ThreeDsLayoutField kFourUShortFields[] = {Field(Ft::U16, 0), Field(Ft::U16, 2), Field(Ft::U16, 4),
                                                Field(Ft::U16, 6)};
// Mixed widths, 1 + 1 + 2 + 4 + 4 = 12 bytes in the file. The offsets come from offsetof, so they
// follow the struct if its members move, while the order of the entries must stay that of the
// file.
const ThreeDsLayoutField kAcubicFields[] = {
    Field(Ft::U8, offsetof(ThreeDsAcubicData, shadeLevel)), Field(Ft::U8, offsetof(ThreeDsAcubicData, antialias)),
    Field(Ft::I16, offsetof(ThreeDsAcubicData, flags)), Field(Ft::U32, offsetof(ThreeDsAcubicData, mapSize)),
    Field(Ft::U32, offsetof(ThreeDsAcubicData, frameInterval))};
// Twelve floats from offset 0 to 44, 48 bytes, used for the mesh matrix of 0x4160.
const ThreeDsLayoutField kTwelveFloatFields[] = {
    Field(Ft::F32, 0),  Field(Ft::F32, 4),  Field(Ft::F32, 8),  Field(Ft::F32, 12),
    Field(Ft::F32, 16), Field(Ft::F32, 20), Field(Ft::F32, 24), Field(Ft::F32, 28),
    Field(Ft::F32, 32), Field(Ft::F32, 36), Field(Ft::F32, 40), Field(Ft::F32, 44)};
// A 16-bit value followed by 21 floats: 22 fields and 2 + 21 * 4 = 86 bytes in the file. The
// floats follow the short directly there, while the compiler may pad after it in the record, so
// offsets are taken from the struct and not counted up by hand. Array members are listed element
// by element, because a field describes one scalar; the matrix thus takes twelve entries, at + 0
// to + 44.
const ThreeDsLayoutField kTextureInfoFields[] = {
    Field(Ft::U16, offsetof(ThreeDsMeshTextureInfoData, mapType)),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xTiling)),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, yTiling)),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, iconPosition) + 0),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, iconPosition) + 4),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, iconPosition) + 8),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, iconScaling)),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 0),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 4),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 8),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 12),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 16),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 20),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 24),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 28),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 32),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 36),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 40),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, xmatrix) + 44),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, iconWidth)),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, iconHeight)),
    Field(Ft::F32, offsetof(ThreeDsMeshTextureInfoData, cylinderIconHeight))};
const ThreeDsLayoutField kTwoIntFields[] = {Field(Ft::I32, 0), Field(Ft::I32, 4)};
// Six floats, 24 bytes, describing the bounding box record of 0xB014.
const ThreeDsLayoutField kSixFloatFields[] = {Field(Ft::F32, 0),  Field(Ft::F32, 4),  Field(Ft::F32, 8),
                                              Field(Ft::F32, 12), Field(Ft::F32, 16), Field(Ft::F32, 20)};

// N is deduced from the array, so the field count cannot drift from the entries when a field is
// added. It is stored in 8 bits, which limits an array to 255 fields, and the record size in 16
// bits. The layout keeps a pointer to the array, which therefore has to have static storage, as
// the arrays above do.
template <size_t N>
constexpr ThreeDsLayout Values(const ThreeDsLayoutField (&fields)[N], size_t recordSize)
{
    return {Kind::Values, uint16_t(recordSize), uint8_t(N), fields};
}

// For kinds that are not described field by field: the count is 0 and the field pointer null, so a
// reader of the layout must go by its kind before touching fields. Containers leave the record
// size at 0, since they have no record of their own.
constexpr ThreeDsLayout Simple(Kind kind, size_t recordSize = 0) { return {kind, uint16_t(recordSize), 0, nullptr}; }

// One table entry. The id is 16 bits wide while lookups take 32, and the comparison widens it, so
// an id such as 0x10002 is not mistaken for 0x0002.
struct ThreeDsLayoutRow {
    uint16_t id;
    ThreeDsLayout layout;
};

// Sorted by id.
const ThreeDsLayoutRow kThreeDsLayouts[] = {
    {0x0002, Values(kInt32Fields, sizeof(ThreeDsInt32Data))},
    {0x0010, Values(kThreeFloatFields, sizeof(ThreeDsColorFloatData))},
    {0x0011, Values(kThreeByteFields, sizeof(ThreeDsColor24Data))},
    {0x0012, Values(kThreeByteFields, sizeof(ThreeDsColor24Data))},
    {0x0013, Values(kThreeFloatFields, sizeof(ThreeDsColorFloatData))},
    {0x0030, Values(kInt16Fields, sizeof(ThreeDsInt16Data))},
    {0x0031, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x0100, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x1100, Simple(Kind::Text, sizeof(ThreeDsTextData))},
    {0x1200, Simple(Kind::Container)},
    {0x1300, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x1400, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x1410, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x1420, Values(kInt16Fields, sizeof(ThreeDsInt16Data))},
    {0x1430, Values(kInt16Fields, sizeof(ThreeDsInt16Data))},
    {0x1440, Values(kInt32Fields, sizeof(ThreeDsInt32Data))},
    {0x1450, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x1460, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x1500, Values(kThreeFloatFields, sizeof(ThreeDsPointData))},
    {0x2100, Simple(Kind::Container)},
    {0x2200, Values(kFourFloatFields, sizeof(ThreeDsFogData))},
    {0x2300, Values(kFourFloatFields, sizeof(ThreeDsFogData))},
    {0x2302, Values(kLayerFogFields, sizeof(ThreeDsLayerFogData))},
    // Their sub-chunks are their payload: held as containers so that
    // writing does not repeat it.
    {0x2D2D, Simple(Kind::Container)},
    {0x2D3D, Simple(Kind::Container)},
    {0x3000, Simple(Kind::Container)},
    {0x3010, Values(kViewFields, sizeof(ThreeDsViewData))},
    {0x3020, Values(kViewFields, sizeof(ThreeDsViewData))},
    {0x3030, Values(kViewFields, sizeof(ThreeDsViewData))},
    {0x3040, Values(kViewFields, sizeof(ThreeDsViewData))},
    {0x3050, Values(kViewFields, sizeof(ThreeDsViewData))},
    {0x3060, Values(kViewFields, sizeof(ThreeDsViewData))},
    {0x3070, Values(kViewUserFields, sizeof(ThreeDsViewUserData))},
    {0x3080, Simple(Kind::Text, sizeof(ThreeDsTextData))},
    {0x3D3D, Simple(Kind::Container)},
    {0x3D3E, Values(kInt32Fields, sizeof(ThreeDsInt32Data))},
    {0x3DAA, Simple(Kind::Container)},
    {0x3DFF, Simple(Kind::Container)},
    {0x4000, Simple(Kind::Text, sizeof(ThreeDsTextData))},
    {0x4100, Simple(Kind::Container)},
    {0x4110, Simple(Kind::PointArray, sizeof(ThreeDsPointArrayData))},
    {0x4111, Simple(Kind::PointFlagArray, sizeof(ThreeDsPointFlagArrayData))},
    {0x4120, Simple(Kind::FaceArray, sizeof(ThreeDsFaceArrayData))},
    {0x4130, Simple(Kind::MatGroup, sizeof(ThreeDsMatGroupData))},
    {0x4140, Simple(Kind::TexVerts, sizeof(ThreeDsTexVertsData))},
    {0x4150, Simple(Kind::SmoothGroup, sizeof(ThreeDsSmoothGroupData))},
    {0x4160, Values(kTwelveFloatFields, sizeof(ThreeDsMeshMatrixData))},
    {0x4165, Values(kByteFields, sizeof(ThreeDsByteData))},
    {0x4170, Values(kTextureInfoFields, sizeof(ThreeDsMeshTextureInfoData))},
    {0x4181, Simple(Kind::Text, sizeof(ThreeDsTextData))},
    {0x4182, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0x4190, Simple(Kind::BoxMap, sizeof(ThreeDsBoxMapData))},
    {0x4600, Values(kThreeFloatFields, sizeof(ThreeDsPointData))},
    {0x4610, Values(kSpotlightFields, sizeof(ThreeDsSpotlightData))},
    {0x4641, Values(kLocalShadowFields, sizeof(ThreeDsLocalShadowData))},
    {0x4653, Simple(Kind::Text, sizeof(ThreeDsTextData))},
    {0x4654, Simple(Kind::Text, sizeof(ThreeDsTextData))},
    {0x4656, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x4657, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x4658, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x4659, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x465A, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x465B, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0x4700, Values(kCameraFields, sizeof(ThreeDsCameraData))},
    {0x4720, Values(kTwoFloatFields, sizeof(ThreeDsCameraRangesData))},
    {0x4D4D, Simple(Kind::Container)},
    {0x7001, Values(kSevenShortFields, sizeof(ThreeDsViewportLayoutData))},
    {0x7011, Simple(Kind::Viewport, sizeof(ThreeDsViewportData))},
    {0x7012, Simple(Kind::Viewport, sizeof(ThreeDsViewportData))},
    {0x7020, Values(kFourUShortFields, sizeof(ThreeDsViewportSizeData))},
    {0x8000, Simple(Kind::Container)},
    // The entry's payload is its kept sub-chunks.
    {0x8001, Simple(Kind::Container)},
    {0x8002, Simple(Kind::XDataText, sizeof(ThreeDsTextData))},
    {0x8003, Simple(Kind::XDataText, sizeof(ThreeDsTextData))},
    {0x80F0, Simple(Kind::ParentName, sizeof(ThreeDsTextData))},
    {0xA000, Simple(Kind::Text, sizeof(ThreeDsTextData))},
    {0xA010, Simple(Kind::Container)},
    {0xA020, Simple(Kind::Container)},
    {0xA030, Simple(Kind::Container)},
    {0xA040, Simple(Kind::Container)},
    {0xA041, Simple(Kind::Container)},
    {0xA042, Simple(Kind::Container)},
    {0xA050, Simple(Kind::Container)},
    {0xA052, Simple(Kind::Container)},
    {0xA053, Simple(Kind::Container)},
    {0xA084, Simple(Kind::Container)},
    {0xA087, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0xA100, Values(kInt16Fields, sizeof(ThreeDsInt16Data))},
    {0xA200, Simple(Kind::Container)},
    {0xA204, Simple(Kind::Container)},
    {0xA210, Simple(Kind::Container)},
    {0xA220, Simple(Kind::Container)},
    {0xA230, Simple(Kind::Container)},
    {0xA252, Values(kInt16Fields, sizeof(ThreeDsInt16Data))},
    {0xA300, Simple(Kind::Text, sizeof(ThreeDsTextData))},
    {0xA310, Values(kAcubicFields, sizeof(ThreeDsAcubicData))},
    {0xA320, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA321, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA322, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA324, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA325, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA326, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA328, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA32A, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA32C, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA32E, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA330, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA332, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA334, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA336, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA338, Simple(Kind::RawBlock, sizeof(ThreeDsRawBlockData))},
    {0xA33A, Simple(Kind::Container)},
    {0xA33C, Simple(Kind::Container)},
    {0xA33D, Simple(Kind::Container)},
    {0xA33E, Simple(Kind::Container)},
    {0xA340, Simple(Kind::Container)},
    {0xA342, Simple(Kind::Container)},
    {0xA344, Simple(Kind::Container)},
    {0xA346, Simple(Kind::Container)},
    {0xA348, Simple(Kind::Container)},
    {0xA34A, Simple(Kind::Container)},
    {0xA34C, Simple(Kind::Container)},
    {0xA351, Values(kUInt16Fields, sizeof(ThreeDsUInt16Data))},
    {0xA353, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0xA354, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0xA356, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0xA358, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0xA35A, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0xA35C, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0xA360, Values(kThreeByteFields, sizeof(ThreeDsColor24Data))},
    {0xA362, Values(kThreeByteFields, sizeof(ThreeDsColor24Data))},
    {0xA364, Values(kThreeByteFields, sizeof(ThreeDsColor24Data))},
    {0xA366, Values(kThreeByteFields, sizeof(ThreeDsColor24Data))},
    {0xA368, Values(kThreeByteFields, sizeof(ThreeDsColor24Data))},
    {0xAFFF, Simple(Kind::Container)},
    {0xB000, Simple(Kind::Container)},
    {0xB001, Simple(Kind::Container)},
    {0xB002, Simple(Kind::Container)},
    {0xB003, Simple(Kind::Container)},
    {0xB004, Simple(Kind::Container)},
    {0xB005, Simple(Kind::Container)},
    {0xB006, Simple(Kind::Container)},
    {0xB007, Simple(Kind::Container)},
    {0xB008, Values(kTwoIntFields, sizeof(ThreeDsKfSegData))},
    {0xB009, Values(kInt32Fields, sizeof(ThreeDsInt32Data))},
    {0xB00A, Simple(Kind::KfHdr, sizeof(ThreeDsKfHdrData))},
    {0xB010, Simple(Kind::NodeHdr, sizeof(ThreeDsNodeHdrData))},
    {0xB011, Simple(Kind::Text, sizeof(ThreeDsTextData))},
    {0xB013, Values(kThreeFloatFields, sizeof(ThreeDsPointData))},
    {0xB014, Values(kSixFloatFields, sizeof(ThreeDsBoundBoxData))},
    {0xB015, Values(kFloatFields, sizeof(ThreeDsFloatData))},
    {0xB020, Simple(Kind::Track, sizeof(ThreeDsTrack))},
    {0xB021, Simple(Kind::Track, sizeof(ThreeDsTrack))},
    {0xB022, Simple(Kind::Track, sizeof(ThreeDsTrack))},
    {0xB023, Simple(Kind::Track, sizeof(ThreeDsTrack))},
    {0xB024, Simple(Kind::Track, sizeof(ThreeDsTrack))},
    {0xB025, Simple(Kind::Track, sizeof(ThreeDsTrack))},
    {0xB026, Simple(Kind::Track, sizeof(ThreeDsTrack))},
    {0xB027, Simple(Kind::Track, sizeof(ThreeDsTrack))},
    {0xB028, Simple(Kind::Track, sizeof(ThreeDsTrack))},
    {0xB029, Simple(Kind::Track, sizeof(ThreeDsTrack))},
    {0xB030, Values(kInt16Fields, sizeof(ThreeDsInt16Data))},
    {0xC23D, Simple(Kind::Container)},
    // Four bytes of its own before its sub-chunks.
    {0xD000, Values(kUInt32Fields, sizeof(ThreeDsUInt32Data))},
};

// A single shared object, so that a failed lookup can return a reference that outlives the call,
// just as a table row does.
const ThreeDsLayout kUnlistedLayout = Simple(Kind::Unlisted);

}  // namespace

// Finds the first row whose id is not below the wanted one, then checks that it is an exact match.
// This depends on the table staying sorted: a row added out of order may never be found and its
// chunk would count as unlisted. The result refers to static data and must not be freed.
const ThreeDsLayout& ThreeDsLayoutOf(uint32_t id)
{
    const ThreeDsLayoutRow* first = std::begin(kThreeDsLayouts);
    const ThreeDsLayoutRow* last = std::end(kThreeDsLayouts);
    // The answer stays within first to last, with last excluded as a row to examine. Each turn
    // drops at least the middle row or everything behind it, so the loop ends with first equal to
    // last.
    while (first < last) {
        // Half the distance is added to first because two pointers cannot be added together. The
        // result is below last, so it points at a real row.
        const ThreeDsLayoutRow* middle = first + (last - first) / 2;
        // A row with a smaller id cannot be the answer, so it is skipped along with those before
        // it. On an equal id the row has to stay in range, which is why last moves to middle and
        // not one before it.
        if (middle->id < id)
            first = middle + 1;
        else
            last = middle;
    }
    // The end test must come first, since an id above the last row, such as 0xD001, leaves first
    // past the table. An id in a gap stops at the next larger one: 0x2301 stops at the row of
    // 0x2302, does not match, and is unlisted.
    if (first != std::end(kThreeDsLayouts) && first->id == id)
        return first->layout;
    return kUnlistedLayout;
}

// Gives the bytes a field takes in the file. Summing it over an array gives the length of the
// value data, for example 1 + 1 + 2 + 4 + 4 = 12 for kAcubicFields, with no padding counted.
uint32_t ThreeDsFieldSize(ThreeDsFieldType type)
{
    switch (type) {
    case ThreeDsFieldType::U8:
        return 1;
    case ThreeDsFieldType::I16:
    case ThreeDsFieldType::U16:
        return 2;
    // Covers I32, U32 and F32. A new field type of another width needs its own case, or it would
    // silently be taken as four bytes.
    default:
        return 4;
    }
}
