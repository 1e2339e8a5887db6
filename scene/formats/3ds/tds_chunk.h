#pragma once

// One node of a 3DS chunk tree and the in-memory records of the chunk data
// the toolkit understands. A chunk owns its data record with every block
// the record points to, its children and the siblings that follow it.

#include <cstdint>

struct ThreeDsChunk {
    uint32_t id;
    // Header, own data and sub-chunks, as in the chunk header.
    uint32_t length;
    // File offset of the header in the file the chunk was read from.
    uint32_t position;
    void* data;
    ThreeDsChunk* next;
    ThreeDsChunk* child;
    uint8_t readSlot;
    uint8_t writeSlot;
    // Kept by the tree operations so that insertion by rank does not walk
    // a long children list: the last child, and a rank no child is below.
    // Children lists change only through the tree operations.
    ThreeDsChunk* lastChildHint;
    uint8_t lowestChildRank;
    // The child an insertion by rank last placed before others, and its
    // rank then: every child ahead of it ranks at least that high, so an
    // insertion of that rank or below walks on from it instead of past
    // every earlier child again.
    ThreeDsChunk* insertHint;
    uint8_t insertHintRank;
};

struct ThreeDsPoint {
    float x, y, z;
};

struct ThreeDsTexVert {
    float u, v;
};

struct ThreeDsFace {
    uint16_t v1, v2, v3;
    uint16_t flags;
};

struct ThreeDsTrackHeader {
    uint16_t flags;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t keyCount;
};

struct ThreeDsKeyHeader {
    uint32_t frame;
    uint16_t splineFlags;
    float tension;
    float continuity;
    float bias;
    float easeTo;
    float easeFrom;
};

// Value records.
struct ThreeDsInt32Data { int32_t value; };
struct ThreeDsInt16Data { int16_t value; };
struct ThreeDsUInt16Data { uint16_t value; };
struct ThreeDsUInt32Data { uint32_t value; };
struct ThreeDsFloatData { float value; };
struct ThreeDsByteData { uint8_t value; };
struct ThreeDsPointData { ThreeDsPoint point; };
struct ThreeDsColorFloatData { float red, green, blue; };
struct ThreeDsColor24Data { uint8_t red, green, blue; };
// FOG and DISTANCE_CUE.
struct ThreeDsFogData { float nearPlane, nearDensity, farPlane, farDensity; };
struct ThreeDsLayerFogData { float zMin, zMax, density; uint32_t type; };
// VIEW_TOP .. VIEW_BACK; the file holds the width first.
struct ThreeDsViewData { ThreeDsPoint target; float width; };
// VIEW_USER; the file holds the four floats first.
struct ThreeDsViewUserData { ThreeDsPoint target; float width, horizontalAngle, verticalAngle, backAngle; };
struct ThreeDsSpotlightData { ThreeDsPoint target; float hotspot, falloff; };
struct ThreeDsLocalShadowData { float bias, filter; int16_t mapSize; };
struct ThreeDsCameraData { ThreeDsPoint position, target; float bank, focalLength; };
struct ThreeDsCameraRangesData { float nearPlane, farPlane; };
struct ThreeDsViewportLayoutData { int16_t values[7]; };
struct ThreeDsViewportSizeData { uint16_t values[4]; };
struct ThreeDsAcubicData { uint8_t shadeLevel, antialias; int16_t flags; uint32_t mapSize, frameInterval; };
struct ThreeDsMeshMatrixData { float xmatrix[12]; };
struct ThreeDsMeshTextureInfoData {
    uint16_t mapType;
    float xTiling, yTiling;
    ThreeDsPoint iconPosition;
    float iconScaling;
    float xmatrix[12];
    float iconWidth, iconHeight, cylinderIconHeight;
};
struct ThreeDsKfSegData { int32_t firstFrame, lastFrame; };
struct ThreeDsBoundBoxData { ThreeDsPoint minimum, maximum; };

// One owned text.
struct ThreeDsTextData { char* text; };
// A whole payload of length - 6 bytes.
struct ThreeDsRawBlockData { uint32_t size; uint8_t* bytes; };

struct ThreeDsPointArrayData { uint16_t count; ThreeDsPoint* points; };
struct ThreeDsPointFlagArrayData { uint16_t count; int16_t* flags; };
struct ThreeDsFaceArrayData { uint16_t count; ThreeDsFace* faces; };
struct ThreeDsMatGroupData { char* name; uint16_t count; uint16_t* faces; };
struct ThreeDsTexVertsData { uint16_t count; ThreeDsTexVert* texVerts; };
struct ThreeDsSmoothGroupData { uint16_t count; uint32_t* groups; };
struct ThreeDsBoxMapData { char* names[6]; };
struct ThreeDsViewportData {
    int16_t flags[7];
    float zoom;
    ThreeDsPoint center;
    float horizontalAngle, verticalAngle;
    char* cameraName;
};
struct ThreeDsKfHdrData { int16_t revision; char* name; int32_t animationLength; };
struct ThreeDsNodeHdrData { char* name; uint16_t flags1, flags2; int16_t parentIndex; };

// A morph key's object name: at most 12 characters.
constexpr int kThreeDsMorphNameSize = 13;

// Keyframer tracks: header, key headers, then the values of all keys one
// after another (point, four floats, three floats, one float, a 13-byte
// morph name slot, or none for the hide track).
struct ThreeDsTrack {
    uint16_t flags;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t keyCount;
    ThreeDsKeyHeader* keys;
    void* values;
};

// Chunk ids the toolkit's code names.
enum ThreeDsChunkId : uint32_t {
    NULL_CHUNK = 0x0000,
    M3D_VERSION = 0x0002,
    COLOR_F = 0x0010,
    COLOR_24 = 0x0011,
    LIN_COLOR_24 = 0x0012,
    LIN_COLOR_F = 0x0013,
    INT_PERCENTAGE = 0x0030,
    FLOAT_PERCENTAGE = 0x0031,
    MASTER_SCALE = 0x0100,
    BIT_MAP = 0x1100,
    USE_BIT_MAP = 0x1101,
    SOLID_BGND = 0x1200,
    USE_SOLID_BGND = 0x1201,
    V_GRADIENT = 0x1300,
    USE_V_GRADIENT = 0x1301,
    LO_SHADOW_BIAS = 0x1400,
    SHADOW_MAP_SIZE = 0x1420,
    SHADOW_FILTER = 0x1450,
    RAY_BIAS = 0x1460,
    O_CONSTS = 0x1500,
    AMBIENT_LIGHT = 0x2100,
    SMAGIC = 0x2D2D,
    LMAGIC = 0x2D3D,
    MDATA = 0x3D3D,
    MESH_VERSION = 0x3D3E,
    MLIBMAGIC = 0x3DAA,
    MATMAGIC = 0x3DFF,
    NAMED_OBJECT = 0x4000,
    OBJ_HIDDEN = 0x4010,
    OBJ_VIS_LOFTER = 0x4011,
    OBJ_DOESNT_CAST = 0x4012,
    OBJ_MATTE = 0x4013,
    OBJ_FAST = 0x4014,
    OBJ_PROCEDURAL = 0x4015,
    OBJ_FROZEN = 0x4016,
    OBJ_DONT_RCVSHADOW = 0x4017,
    N_TRI_OBJECT = 0x4100,
    POINT_ARRAY = 0x4110,
    POINT_FLAG_ARRAY = 0x4111,
    FACE_ARRAY = 0x4120,
    MSH_MAT_GROUP = 0x4130,
    TEX_VERTS = 0x4140,
    SMOOTH_GROUP = 0x4150,
    MESH_MATRIX = 0x4160,
    MESH_COLOR = 0x4165,
    MESH_TEXTURE_INFO = 0x4170,
    PROC_NAME = 0x4181,
    PROC_DATA = 0x4182,
    MSH_BOXMAP = 0x4190,
    N_DIRECT_LIGHT = 0x4600,
    DL_SPOTLIGHT = 0x4610,
    DL_OFF = 0x4620,
    DL_ATTENUATE = 0x4625,
    DL_RAYSHAD = 0x4627,
    DL_SHADOWED = 0x4630,
    DL_LOCAL_SHADOW = 0x4640,
    DL_LOCAL_SHADOW2 = 0x4641,
    DL_SEE_CONE = 0x4650,
    DL_SPOT_RECTANGULAR = 0x4651,
    DL_SPOT_OVERSHOOT = 0x4652,
    DL_SPOT_PROJECTOR = 0x4653,
    DL_EXCLUDE = 0x4654,
    DL_SPOT_ROLL = 0x4656,
    DL_SPOT_ASPECT = 0x4657,
    DL_RAY_BIAS = 0x4658,
    DL_INNER_RANGE = 0x4659,
    DL_OUTER_RANGE = 0x465A,
    DL_MULTIPLIER = 0x465B,
    N_CAMERA = 0x4700,
    CAM_SEE_CONE = 0x4710,
    CAM_RANGES = 0x4720,
    M3DMAGIC = 0x4D4D,
    XDATA_SECTION = 0x8000,
    XDATA_ENTRY = 0x8001,
    XDATA_APPNAME = 0x8002,
    XDATA_STRING = 0x8003,
    XDATA_GROUP = 0x8009,
    XDATA_RFU1 = 0x800F,
    PARENT_NAME = 0x80F0,
    MAT_NAME = 0xA000,
    MAT_AMBIENT = 0xA010,
    MAT_DIFFUSE = 0xA020,
    MAT_SPECULAR = 0xA030,
    MAT_SHININESS = 0xA040,
    MAT_SHIN2PCT = 0xA041,
    MAT_SHIN3PCT = 0xA042,
    MAT_TRANSPARENCY = 0xA050,
    MAT_XPFALL = 0xA052,
    MAT_REFBLUR = 0xA053,
    MAT_SELF_ILLUM = 0xA080,
    MAT_TWO_SIDE = 0xA081,
    MAT_ADDITIVE = 0xA083,
    MAT_SELF_ILPCT = 0xA084,
    MAT_WIRE = 0xA085,
    MAT_WIRESIZE = 0xA087,
    MAT_FACEMAP = 0xA088,
    MAT_XPFALLIN = 0xA08A,
    MAT_PHONGSOFT = 0xA08C,
    MAT_WIREABS = 0xA08E,
    MAT_SHADING = 0xA100,
    MAT_TEXMAP = 0xA200,
    MAT_SPECMAP = 0xA204,
    MAT_OPACMAP = 0xA210,
    MAT_REFLMAP = 0xA220,
    MAT_BUMPMAP = 0xA230,
    MAT_USE_XPFALL = 0xA240,
    MAT_USE_REFBLUR = 0xA250,
    MAT_BUMP_PERCENT = 0xA252,
    MAT_MAPNAME = 0xA300,
    MAT_ACUBIC = 0xA310,
    MAT_SXP_TEXT_DATA = 0xA320,
    MAT_SXP_TEXT2_DATA = 0xA321,
    MAT_SXP_OPAC_DATA = 0xA322,
    MAT_SXP_BUMP_DATA = 0xA324,
    MAT_SXP_SPEC_DATA = 0xA325,
    MAT_SXP_SHIN_DATA = 0xA326,
    MAT_SXP_SELFI_DATA = 0xA328,
    MAT_SXP_TEXT_MASKDATA = 0xA32A,
    MAT_SXP_TEXT2_MASKDATA = 0xA32C,
    MAT_SXP_OPAC_MASKDATA = 0xA32E,
    MAT_SXP_BUMP_MASKDATA = 0xA330,
    MAT_SXP_SPEC_MASKDATA = 0xA332,
    MAT_SXP_SHIN_MASKDATA = 0xA334,
    MAT_SXP_SELFI_MASKDATA = 0xA336,
    MAT_SXP_REFL_MASKDATA = 0xA338,
    MAT_TEX2MAP = 0xA33A,
    MAT_SHINMAP = 0xA33C,
    MAT_SELFIMAP = 0xA33D,
    MAT_TEXMASK = 0xA33E,
    MAT_TEX2MASK = 0xA340,
    MAT_OPACMASK = 0xA342,
    MAT_BUMPMASK = 0xA344,
    MAT_SHINMASK = 0xA346,
    MAT_SPECMASK = 0xA348,
    MAT_SELFIMASK = 0xA34A,
    MAT_REFLMASK = 0xA34C,
    MAT_MAP_TILING = 0xA351,
    MAT_MAP_TEXBLUR = 0xA353,
    MAT_MAP_USCALE = 0xA354,
    MAT_MAP_VSCALE = 0xA356,
    MAT_MAP_UOFFSET = 0xA358,
    MAT_MAP_VOFFSET = 0xA35A,
    MAT_MAP_ANG = 0xA35C,
    MAT_MAP_COL1 = 0xA360,
    MAT_MAP_COL2 = 0xA362,
    MAT_MAP_RCOL = 0xA364,
    MAT_MAP_GCOL = 0xA366,
    MAT_MAP_BCOL = 0xA368,
    MAT_ENTRY = 0xAFFF,
    KFDATA = 0xB000,
    AMBIENT_NODE_TAG = 0xB001,
    OBJECT_NODE_TAG = 0xB002,
    CAMERA_NODE_TAG = 0xB003,
    TARGET_NODE_TAG = 0xB004,
    LIGHT_NODE_TAG = 0xB005,
    L_TARGET_NODE_TAG = 0xB006,
    SPOTLIGHT_NODE_TAG = 0xB007,
    KFSEG = 0xB008,
    KFCURTIME = 0xB009,
    KFHDR = 0xB00A,
    NODE_HDR = 0xB010,
    INSTANCE_NAME = 0xB011,
    PIVOT = 0xB013,
    BOUNDBOX = 0xB014,
    MORPH_SMOOTH = 0xB015,
    POS_TRACK_TAG = 0xB020,
    ROT_TRACK_TAG = 0xB021,
    SCL_TRACK_TAG = 0xB022,
    FOV_TRACK_TAG = 0xB023,
    ROLL_TRACK_TAG = 0xB024,
    COL_TRACK_TAG = 0xB025,
    MORPH_TRACK_TAG = 0xB026,
    HOT_TRACK_TAG = 0xB027,
    FALL_TRACK_TAG = 0xB028,
    HIDE_TRACK_TAG = 0xB029,
    NODE_ID = 0xB030,
    CMAGIC = 0xC23D,
    VPDATA = 0xD000,
};
