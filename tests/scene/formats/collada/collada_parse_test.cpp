#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_affine_matrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>

namespace {

struct ColladaDoubleCase {
    const char* text;
    double value;
    bool ok;
    int endOffset;
};

TEST(ColladaParse, DoubleTable)
{
    const double inf = INFINITY;
    const ColladaDoubleCase cases[] = {
        {"  -1.5e+2xyz", -150.0, true, 9},
        {".", 0.0, false, 1},
        {"1e2000", inf, false, 6},
        {"-1e2000", -inf, false, 7},
        {"1e-2000", 0.0, false, 7},
        {"0.5", 0.5, true, 3},
        {"+7", 7.0, true, 2},
        {"abc", 0.0, false, 0},
        {"2E-1", 0.2, true, 4},
    };
    for (const ColladaDoubleCase& c : cases) {
        double value = 42.0;
        const char* end = nullptr;
        EXPECT_EQ(ColladaSupport::ParseDouble(c.text, value, &end), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.endOffset) << c.text;
    }
}

TEST(ColladaParse, DoubleIgnoresTheNumericLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    double value = 0.0;
    EXPECT_TRUE(ColladaSupport::ParseDouble("0.5", value));
    EXPECT_EQ(value, 0.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ColladaParse, IntSaturatesOnOverflow)
{
    int value = 5;
    EXPECT_FALSE(ColladaSupport::ParseInt("+", value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(ColladaSupport::ParseInt(" -12x", value));
    EXPECT_EQ(value, -12);
    EXPECT_FALSE(ColladaSupport::ParseInt("99999999999", value));
    EXPECT_EQ(value, INT_MAX);
    EXPECT_FALSE(ColladaSupport::ParseInt("-99999999999", value));
    EXPECT_EQ(value, INT_MIN);
}

TEST(ColladaParse, VectorStopsAtTheMissingNumber)
{
    ZevVector4 v(9, 9, 9, 9);
    EXPECT_FALSE(ColladaSupport::ParseVectorXYZ("1 2", v));
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 2.0);
    EXPECT_EQ(v[2], 0.0);
    EXPECT_EQ(v[3], 9.0);
    EXPECT_TRUE(ColladaSupport::ParseVectorXYZ("1 2 3", v));
    EXPECT_EQ(v[3], 1.0);
}

TEST(ColladaParse, MatrixTranslationLandsInTheFourthRow)
{
    ZevDouble4x4 m;
    ASSERT_TRUE(ColladaSupport::ParseMatrix("1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1", m));
    EXPECT_EQ(m[3].mData[0], 5.0);
    EXPECT_EQ(m[3].mData[1], 6.0);
    EXPECT_EQ(m[3].mData[2], 7.0);
    EXPECT_EQ(m[3].mData[3], 1.0);
    EXPECT_EQ(m[0].mData[3], 0.0);
}

TEST(ColladaParse, TokensAndStringArrays)
{
    ZevString token("kept");
    const char* end = nullptr;
    EXPECT_FALSE(ColladaSupport::ParseToken("   ", token, &end));
    EXPECT_EQ(token, "kept");
    EXPECT_TRUE(ColladaSupport::ParseToken("  Z_UP extra", token, &end));
    EXPECT_EQ(token, "Z_UP");
    EXPECT_STREQ(end, " extra");
    ZevString names[2];
    EXPECT_EQ(ColladaSupport::ParseStringArray("LINEAR BEZIER", names, 2), 2);
    EXPECT_EQ(names[1], "BEZIER");
    EXPECT_EQ(ColladaSupport::ParseStringArray("A B C", names, 2), 0);
}

TEST(ColladaParse, UrlEscapes)
{
    EXPECT_EQ(ColladaSupport::DecodeUrlEscapes("a%20b"), "a b");
    EXPECT_EQ(ColladaSupport::DecodeUrlEscapes("a%zz"), "");
    EXPECT_EQ(ColladaSupport::DecodeUrlEscapes("a%2"), "");
    EXPECT_EQ(ColladaSupport::DecodeUrlEscapes("a%00b"), "");
    EXPECT_EQ(ColladaSupport::DecodeUrlEscapes("plain"), "plain");
}

TEST(ColladaTextForms, MatrixIdentity)
{
    ZevAffineMatrix identity;
    EXPECT_EQ(ColladaSupport::MatrixToText(identity),
              "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 "
              "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000\n");
    EXPECT_EQ(ColladaSupport::VectorToText(ZevVector4(1, 2, 3, 4)), "1.000000 2.000000 3.000000 4.000000");
}

} // namespace
