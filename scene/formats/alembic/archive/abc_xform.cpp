/*
 * Composes a stack of transform ops into one 4x4 matrix and derives scale and Euler angles from
 * the result. The schema constructor opens the properties and reads the op codes once, from sample
 * 0; later reads fetch just the channel values and the inherits flag for the requested sample.
 * XformSample then deals the channels out to the ops in order, multiplies the op matrices and
 * decomposes the product. Points are row vectors with translation in the fourth row, and both the
 * multiplication order and the signs in the rotation code depend on that.
 */
#include "scene/formats/alembic/archive/abc_xform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zev_alembic::AbcGeom {

namespace {

constexpr double kDegreesToRadians = M_PI / 180.0;
constexpr double kRadiansToDegrees = 180.0 / M_PI;
// Rows no longer than this count as zero and are not divided by their length.
constexpr double kVanishingLength = 1e-12;

// The values are the op type codes held in the upper four bits of an op byte, so the order must
// not change. For example 0x30 >> 4 is 3, kMatrixOp.
enum XformOpType { kScaleOp, kTranslateOp, kRotateOp, kMatrixOp, kRotateXOp, kRotateYOp, kRotateZOp };

M44d AxisRotation(V3d axis, double degrees)
{
    M44d rotation;
    const double length = axis.length();
    // An axis without direction gives the identity, as M44d starts out as one, and avoids a
    // division by zero.
    if (length <= 0.0)
        return rotation;
    axis /= length;
    const double angle = degrees * kDegreesToRadians;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    // Laid out for row vectors: 90 degrees about z makes the first row (0, 1, 0), so x turns into
    // y.
    rotation[0][0] = x * x * t + c;
    rotation[0][1] = x * y * t + z * s;
    rotation[0][2] = x * z * t - y * s;
    rotation[1][0] = x * y * t - z * s;
    rotation[1][1] = y * y * t + c;
    rotation[1][2] = y * z * t + x * s;
    rotation[2][0] = x * z * t + y * s;
    rotation[2][1] = y * z * t - x * s;
    rotation[2][2] = z * z * t + c;
    return rotation;
}

// Reads as many channels as XformOpChannelCount reports for the op, so the two switches must stay
// in step. An unknown type yields the identity.
M44d OpMatrix(uint8_t op, const double* channel)
{
    M44d matrix;
    switch (op >> 4) {
    case kScaleOp:
        matrix[0][0] = channel[0];
        matrix[1][1] = channel[1];
        matrix[2][2] = channel[2];
        break;
    case kTranslateOp:
        matrix[3][0] = channel[0];
        matrix[3][1] = channel[1];
        matrix[3][2] = channel[2];
        break;
    case kRotateOp:
        // The first three channels are the axis, the fourth is the angle in degrees.
        matrix = AxisRotation(V3d(channel[0], channel[1], channel[2]), channel[3]);
        break;
    case kMatrixOp:
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                matrix[row][column] = channel[row * 4 + column];
        break;
    case kRotateXOp:
        matrix = AxisRotation(V3d(1.0, 0.0, 0.0), channel[0]);
        break;
    case kRotateYOp:
        matrix = AxisRotation(V3d(0.0, 1.0, 0.0), channel[0]);
        break;
    case kRotateZOp:
        matrix = AxisRotation(V3d(0.0, 0.0, 1.0), channel[0]);
        break;
    default:
        break;
    }
    return matrix;
}

V3d MatrixRow(const M44d& matrix, int row) { return V3d(matrix[row][0], matrix[row][1], matrix[row][2]); }

// Scale by orthogonalising the (normalised) rows in turn; a vanishing row
// gives a scale of 0 on its axis.
V3d ScaleOfMatrix(const M44d& matrix)
{
    V3d rows[3] = {MatrixRow(matrix, 0), MatrixRow(matrix, 1), MatrixRow(matrix, 2)};
    double largest = 0.0;
    for (const V3d& row : rows)
        largest = std::max({largest, std::fabs(row.x), std::fabs(row.y), std::fabs(row.z)});
    // Returns before the division below, which a zero or infinite value would spoil.
    if (largest == 0.0 || !std::isfinite(largest))
        return V3d(0.0, 0.0, 0.0);
    // Makes the vanishing test relative to the matrix's own size, so a uniform scale of 1e-20 is
    // still recovered.
    for (V3d& row : rows)
        row /= largest;
    V3d scale(0.0, 0.0, 0.0);
    const auto normalise = [](V3d& row, double& length) {
        length = row.length();
        if (length > kVanishingLength)
            row /= length;
        else
            length = 0.0;
    };
    normalise(rows[0], scale.x);
    // Projection assumes unit rows, so each row is normalised before it is removed from the later
    // ones. Rows (2,0,0), (1,3,0), (0,0,1) lose their shear and give the scale (2, 3, 1).
    rows[1] -= rows[0] * rows[0].dot(rows[1]);
    normalise(rows[1], scale.y);
    rows[2] -= rows[0] * rows[0].dot(rows[2]);
    rows[2] -= rows[1] * rows[1].dot(rows[2]);
    normalise(rows[2], scale.z);
    // A negative determinant means mirroring, and all three factors are negated whichever axis was
    // mirrored: a matrix scaling by (-1, 1, 1) reports (-1, -1, -1).
    if (rows[0].dot(rows[1].cross(rows[2])) < 0.0)
        scale = -scale;
    return scale * largest;
}

// Euler XYZ angles in degrees of the rotation in the matrix rows.
V3d RotationOfMatrix(const M44d& matrix)
{
    V3d n[3] = {MatrixRow(matrix, 0), MatrixRow(matrix, 1), MatrixRow(matrix, 2)};
    for (V3d& row : n) {
        const double length = row.length();
        if (length > kVanishingLength)
            row /= length;
    }
    // The x angle is found first and then undone, so that y and z can be read from what remains.
    // If both arguments are 0, as with y at 90 degrees, it becomes 0 and the leftover turn goes
    // into rz.
    const double rx = std::atan2(n[1][2], n[2][2]);
    // R = X(-rx) * N, X(t) having rows (1,0,0), (0,cos t,sin t), (0,-sin t,cos t).
    const double c = std::cos(-rx);
    const double s = std::sin(-rx);
    V3d r[3];
    r[0] = n[0];
    r[1] = n[1] * c + n[2] * s;
    r[2] = n[1] * -s + n[2] * c;
    // The square root is never negative, which keeps ry between -90 and 90 degrees.
    const double ry = std::atan2(-r[0][2], std::sqrt(r[0][0] * r[0][0] + r[0][1] * r[0][1]));
    const double rz = std::atan2(-r[1][0], r[1][1]);
    return V3d(rx, ry, rz) * kRadiansToDegrees;
}

} // namespace

// The result 0 doubles as the mark of an unknown op, on which the schema constructor rejects the
// whole stack.
size_t XformOpChannelCount(uint8_t op)
{
    switch (op >> 4) {
    case kScaleOp:
    case kTranslateOp:
        return 3;
    case kRotateOp:
        return 4;
    case kMatrixOp:
        return 16;
    case kRotateXOp:
    case kRotateYOp:
    case kRotateZOp:
        return 1;
    default:
        return 0;
    }
}

XformSample::XformSample(const std::vector<uint8_t>& ops, const std::vector<double>& channels, bool inherits)
    : m_inherits(inherits), m_numOps(ops.size())
{
    // Channels run op after op; unassigned ones stay 0.
    size_t first = 0;
    // Sized for the matrix op, which has the highest channel count.
    double opChannels[16];
    for (uint8_t op : ops) {
        const size_t count = XformOpChannelCount(op);
        for (size_t i = 0; i < count; ++i)
            opChannels[i] = first + i < channels.size() ? channels[first + i] : 0.0;
        first += count;
        // Multiplying on the left makes the last op act on a point first. With translate (5,0,0)
        // followed by scale 2, the point (1,0,0) is scaled to 2 and then moved to 7.
        m_matrix = OpMatrix(op, opChannels) * m_matrix;
    }
    // Taken from the composed matrix, not from the op channels, so a single x rotation of 270
    // degrees reads back as about -90.
    m_scale = ScaleOfMatrix(m_matrix);
    m_rotation = RotationOfMatrix(m_matrix);
}

V3d XformSample::getTranslation() const { return V3d(m_matrix[3][0], m_matrix[3][1], m_matrix[3][2]); }

IXformSchema::IXformSchema(const ICompoundProperty& parent, const std::string& name)
    : ICompoundProperty(parent, name)
{
    // The qualified call matters: this class's own valid() returns m_valid, which is still false
    // here.
    if (!ICompoundProperty::valid())
        return;
    // Optional properties of another kind or type count as absent.
    m_inherits = IBoolProperty(*this, ".inherits");
    m_arrayValues = IDoubleArrayProperty(*this, ".vals");
    m_scalarValues = IScalarProperty(*this, ".vals");
    // The untyped scalar reader accepts any data type, yet readChannels copies its bytes as
    // doubles.
    if (m_scalarValues.valid() && m_scalarValues.getDataType().getPod() != AbcCoreAbstract::kFloat64POD)
        m_scalarValues.reset();
    // The typed array reader lets plain numbers have any extent, so extent 1 has to be enforced
    // here.
    if (m_arrayValues.valid() && m_arrayValues.getDataType().getExtent() != 1)
        m_arrayValues.reset();

    IScalarProperty ops(*this, ".ops");
    if (ops.valid() && ops.getDataType().getPod() == AbcCoreAbstract::kUint8POD) {
        // The index_t cast selects the index constructor over the time one. The stack read here
        // serves every sample.
        if (!ops.getBytes(m_ops, ISampleSelector(index_t(0))))
            return;
        for (uint8_t op : m_ops) {
            // Without a channel count for this op, the offsets of the ops after it would be
            // unknown.
            if (XformOpChannelCount(op) == 0)
                return;
        }
    }
    // Reached without ops too; the stack is then empty and the matrix is the identity.
    m_valid = true;
}

size_t IXformSchema::getNumSamples() const { return m_inherits.getNumSamples(); }

TimeSamplingPtr IXformSchema::getTimeSampling() const
{
    if (m_inherits.valid())
        return m_inherits.getTimeSampling();
    return std::make_shared<TimeSampling>();
}

bool IXformSchema::isConstant() const
{
    // Prefers the scalar form when it is valid, just as readChannels does.
    const bool valuesConstant = m_scalarValues.valid() ? m_scalarValues.isConstant() : m_arrayValues.isConstant();
    return valuesConstant && m_inherits.isConstant();
}

std::vector<double> IXformSchema::readChannels(const ISampleSelector& selector) const
{
    std::vector<double> channels;
    if (m_scalarValues.valid()) {
        std::vector<uint8_t> bytes;
        // Trailing bytes short of a whole double are dropped, so 20 bytes give 2 channels. A
        // failed read returns an empty list, which XformSample treats as zeros.
        if (m_scalarValues.getBytes(bytes, selector) && bytes.size() >= sizeof(double)) {
            channels.resize(bytes.size() / sizeof(double));
            std::memcpy(channels.data(), bytes.data(), channels.size() * sizeof(double));
        }
    } else if (m_arrayValues.valid()) {
        IDoubleArrayProperty::sample_ptr_type sample;
        if (m_arrayValues.get(sample, selector))
            channels = sample->getValues();
    }
    return channels;
}

bool IXformSchema::get(XformSample& out, const ISampleSelector& selector) const
{
    if (!m_valid)
        return false;
    out = XformSample(m_ops, readChannels(selector), getInheritsXforms(selector));
    return true;
}

XformSample IXformSchema::getValue(const ISampleSelector& selector) const
{
    // Stays the identity with inheritance on if the schema is not valid.
    XformSample sample;
    get(sample, selector);
    return sample;
}

bool IXformSchema::getInheritsXforms(const ISampleSelector& selector) const
{
    bool inherits = true;
    if (!m_inherits.valid() || !m_inherits.get(inherits, selector))
        return true;
    return inherits;
}

} // namespace zev_alembic::AbcGeom
