#pragma once

#include <cmath>

class ZevQuaternion;

// Plain value tuples: the storage of property values and matrix rows.
struct ZevDouble2 {
    ZevDouble2() : mData{0.0, 0.0} {}
    ZevDouble2(double a, double b) : mData{a, b} {}
    double& operator[](int index) { return mData[index]; }
    double operator[](int index) const { return mData[index]; }
    double mData[2];
};

struct ZevDouble3 {
    ZevDouble3() : mData{0.0, 0.0, 0.0} {}
    ZevDouble3(double a, double b, double c) : mData{a, b, c} {}
    double& operator[](int index) { return mData[index]; }
    double operator[](int index) const { return mData[index]; }
    double mData[3];
};

struct ZevDouble4 {
    ZevDouble4() : mData{0.0, 0.0, 0.0, 0.0} {}
    ZevDouble4(double a, double b, double c, double d) : mData{a, b, c, d} {}
    double& operator[](int index) { return mData[index]; }
    double operator[](int index) const { return mData[index]; }
    double mData[4];
};

// 4x4 doubles, row-major: element [r][c] is column c of row r.
struct ZevDouble4x4 {
    ZevDouble4x4() = default;
    ZevDouble4& operator[](int row) { return mRows[row]; }
    const ZevDouble4& operator[](int row) const { return mRows[row]; }
    ZevDouble4 mRows[4];
};

static_assert(sizeof(ZevDouble2) == 16 && sizeof(ZevDouble3) == 24 && sizeof(ZevDouble4) == 32);
static_assert(sizeof(ZevDouble4x4) == 128);

// 2-D value (texture coordinates).
class ZevVector2 {
public:
    ZevVector2() : mData{0.0, 0.0} {}
    ZevVector2(double x, double y) : mData{x, y} {}

    void Set(double x, double y);

    double& operator[](int index) { return mData[index]; }
    double operator[](int index) const { return mData[index]; }

    ZevVector2 operator+(double value) const;
    ZevVector2 operator-(double value) const;
    ZevVector2 operator*(double value) const;
    ZevVector2 operator/(double value) const;
    ZevVector2& operator+=(double value);
    ZevVector2& operator-=(double value);
    ZevVector2& operator*=(double value);
    ZevVector2& operator/=(double value);

    ZevVector2 operator+(const ZevVector2& other) const;
    ZevVector2 operator-(const ZevVector2& other) const;
    ZevVector2 operator*(const ZevVector2& other) const;
    ZevVector2 operator/(const ZevVector2& other) const;
    ZevVector2& operator+=(const ZevVector2& other);
    ZevVector2& operator-=(const ZevVector2& other);
    ZevVector2& operator*=(const ZevVector2& other);
    ZevVector2& operator/=(const ZevVector2& other);

    ZevVector2 operator-() const;

    // Exact comparison; a NaN component never compares equal.
    bool operator==(const ZevVector2& other) const;
    bool operator!=(const ZevVector2& other) const;

    double DotProduct(const ZevVector2& other) const;
    double Length() const;
    double SquareLength() const;
    double Distance(const ZevVector2& other) const;
    // Returns the length it divided by; a zero vector stays zero.
    double Normalize();

    // True when the first count components (clamped to 0..2) are bit-wise zero.
    bool IsZero(int count = 2) const;
    // NaN and infinite components become 0.
    void FixIncorrectValue();

    double* Buffer() { return mData; }
    const double* Buffer() const { return mData; }

private:
    double mData[2];
};

// General 3-D value (positions, directions, Euler angles in degrees,
// scalings) with a fourth component that only some operations carry.
class ZevVector4 {
public:
    ZevVector4() : mData{0.0, 0.0, 0.0, 0.0} {}
    ZevVector4(double x, double y, double z, double w = 0.0) : mData{x, y, z, w} {}
    explicit ZevVector4(const ZevDouble4& value);
    explicit ZevVector4(const ZevDouble3& value); // w = 1

    ZevVector4& operator=(const ZevDouble4& value);
    ZevVector4& operator=(const ZevDouble3& value); // w = 1

    void Set(double x, double y, double z, double w = 0.0);

    double& operator[](int index) { return mData[index]; }
    double operator[](int index) const { return mData[index]; }

    ZevVector4 operator+(double value) const;
    ZevVector4 operator-(double value) const;
    ZevVector4 operator*(double value) const;
    ZevVector4 operator/(double value) const;
    ZevVector4& operator+=(double value);
    ZevVector4& operator-=(double value);
    ZevVector4& operator*=(double value);
    ZevVector4& operator/=(double value);

    ZevVector4 operator+(const ZevVector4& other) const;
    ZevVector4 operator-(const ZevVector4& other) const;
    ZevVector4 operator*(const ZevVector4& other) const;
    ZevVector4 operator/(const ZevVector4& other) const;
    ZevVector4& operator+=(const ZevVector4& other);
    ZevVector4& operator-=(const ZevVector4& other);
    ZevVector4& operator*=(const ZevVector4& other);
    ZevVector4& operator/=(const ZevVector4& other);

    ZevVector4 operator-() const;

    // x, y, z only; each may differ by at most 1e-6 (a NaN difference counts as equal).
    bool operator==(const ZevVector4& other) const;
    bool operator!=(const ZevVector4& other) const;

    // x, y, z only. Threshold 0 compares the bytes (memcmp result); otherwise
    // 1 when a difference exceeds the threshold, else 0.
    int Compare(const ZevVector4& other, double threshold = 0.0) const;

    double DotProduct(const ZevVector4& other) const;
    ZevVector4 CrossProduct(const ZevVector4& other) const; // w = 1
    double Length() const;
    double SquareLength() const;
    double Distance(const ZevVector4& other) const;
    // x, y, z divided by the length (zeroed for a zero length); w untouched.
    void Normalize();

    // True when the first count components (clamped to 0..4) are bit-wise zero.
    bool IsZero(int count) const;
    // NaN and out-of-range x, y, z become 0; w untouched.
    void FixIncorrectValue();

    double* Buffer() { return mData; }
    const double* Buffer() const { return mData; }

    // (x, y, z) = Euler XYZ angles in degrees of the quaternion's rotation, w = 0.
    void SetEulerXYZFromQuaternion(const ZevQuaternion& rotation);

    // Euler XYZ angles (degrees) of the rotation turning direction a->b into
    // a->c, written to out's x, y, z. Always true.
    static bool AlignmentAngles(const ZevVector4& a, const ZevVector4& b, const ZevVector4& c, ZevVector4& out);

private:
    double mData[4];
};

// The x, y, z of a homogeneous vector, their length, and a vector from three values.
inline ZevDouble3 ZevToDouble3(const ZevVector4& v) { return ZevDouble3(v[0], v[1], v[2]); }
inline double ZevLength3(const ZevVector4& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
inline ZevVector4 ZevToVector4(const ZevDouble3& v, double w = 0.0) { return ZevVector4(v[0], v[1], v[2], w); }
// True when the first three components are all finite numbers.
inline bool ZevIsFinite3(const ZevVector4& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
