#pragma once

// A closed interval of the triangulation kernel. Low > high is the unset
// state, made as (1, 0): it stands for "everything" (it contains and
// overlaps all, extending it changes nothing, distances to it are 0).

struct ZevGeomInterval {
    double low = 1.0;
    double high = 0.0;

    // Unset.
    ZevGeomInterval() = default;
    constexpr ZevGeomInterval(double lowValue, double highValue) : low(lowValue), high(highValue) {}

    bool IsUnset() const { return low > high; }
    void Set(double lowValue, double highValue)
    {
        low = lowValue;
        high = highValue;
    }
    void SetValue(double value) { low = high = value; }
    double Centre() const { return (low + high) / 2.0; }
    // -1 when unset.
    double Length() const { return IsUnset() ? -1.0 : high - low; }

    // Unset stays unset.
    void Extend(double value);
    // With an unset other this becomes unset (1, 0).
    void Union(const ZevGeomInterval& other);
    bool Contains(double value, double tolerance = 0.0) const;
    bool Contains(const ZevGeomInterval& other, double tolerance = 0.0) const;
    bool Overlaps(const ZevGeomInterval& other, double tolerance = 0.0) const;
    // Both ends strictly closer than the tolerance.
    bool IsWithin(const ZevGeomInterval& other, double tolerance) const;
    // 0 inside or when unset.
    double Distance(double value) const;
    // The empty stretch between the two; 0 when either is unset or they
    // overlap.
    double Gap(const ZevGeomInterval& other) const;
};

inline bool operator==(const ZevGeomInterval& a, const ZevGeomInterval& b)
{
    return a.low == b.low && a.high == b.high;
}
inline bool operator!=(const ZevGeomInterval& a, const ZevGeomInterval& b) { return !(a == b); }
