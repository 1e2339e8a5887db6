/*
 * Covers the texture classes: plain, file, layered and procedural. Plain textures hold some
 * settings twice, as a member and as an enum property with its own numbering, and a write to one
 * updates the other. A file texture takes its names from a connected video and passes new ones on
 * to it. A layered texture builds its list of inputs as layers are connected or disconnected.
 * Equality, Copy and Reset each cover a different set of settings, which the tests pin down per
 * class.
 */
#include "shading_test_world.h"

#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_media_clip.h"

#include <cmath>

namespace {

class TextureTest : public ShadingTest {};

TEST_F(TextureTest, ANewTextureReadsUVMapping)
{
    ZevTexture* texture = Make<ZevTexture>("t");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetMappingType(), ZevTexture::eUV);
    EXPECT_EQ(texture->CurrentMappingType.Get(), 0);
    EXPECT_EQ(texture->GetBlendMode(), ZevTexture::eAdditive);
    EXPECT_TRUE(texture->GetPremultipliedAlpha());
    EXPECT_EQ(texture->UVSet.Get(), "default");
    // Eleven entries give the valid indices 0 to 10.
    EXPECT_EQ(texture->CurrentMappingType.GetEnumCount(), 11);
    EXPECT_STREQ(texture->TextureTypeUse.GetEnumValue(5), "Bump Map (NormalMap)");
    EXPECT_EQ(texture->GetScaleU(), 1.0);
    EXPECT_EQ(texture->GetUVScaling()[0], 1.0);
    EXPECT_TRUE(texture->TextureAlpha.GetFlag(ZevPropertyFlags::kAnimatable));
}

TEST_F(TextureTest, MappingMemberAndPropertyStayInStep)
{
    ZevTexture* texture = Make<ZevTexture>("t");
    // The property folds the planar mapping and its normal into one index: 1 is Z, 2 is X and 3 is
    // Y. With the normal already Y, switching to planar gives 3.
    texture->SetPlanarMappingNormal(ZevTexture::ePlanarNormalY);
    texture->SetMappingType(ZevTexture::ePlanar);
    EXPECT_EQ(texture->CurrentMappingType.Get(), 3);
    // The reverse direction: writing index 1 to the property sets both members, planar mapping and
    // normal Z.
    texture->CurrentMappingType.Set(1);
    EXPECT_EQ(texture->GetMappingType(), ZevTexture::ePlanar);
    EXPECT_EQ(texture->GetPlanarMappingNormal(), ZevTexture::ePlanarNormalZ);
    // While the mapping is planar, changing only the normal must also rewrite the property, here
    // to 2.
    texture->SetPlanarMappingNormal(ZevTexture::ePlanarNormalX);
    EXPECT_EQ(texture->CurrentMappingType.Get(), 2);

    // Pairs each member value with the index expected in the property. The last row uses 42, which
    // is no known mapping and ends up at index 10 like eNull.
    const struct {
        int member;
        int property;
    } written[] = {{ZevTexture::eUV, 0},        {ZevTexture::eSpherical, 4}, {ZevTexture::eCylindrical, 5},
                   {ZevTexture::eEnvironment, 6}, {ZevTexture::eBox, 8},       {ZevTexture::eFace, 9},
                   {ZevTexture::eNull, 10},     {42, 10}};
    for (const auto& w : written) {
        texture->SetMappingType(w.member);
        EXPECT_EQ(texture->CurrentMappingType.Get(), w.property) << w.member;
    }
    // Puts the member on another value first, so that the null result for index 7 is a real change
    // and not a leftover of the loop.
    texture->SetMappingType(ZevTexture::eSpherical);
    texture->CurrentMappingType.Set(7);
    EXPECT_EQ(texture->GetMappingType(), ZevTexture::eNull);
    texture->CurrentMappingType.Set(6);
    EXPECT_EQ(texture->GetMappingType(), ZevTexture::eEnvironment);
}

TEST_F(TextureTest, UseCroppingAndReset)
{
    ZevTexture* texture = Make<ZevTexture>("t");
    texture->SetTextureUse(ZevTexture::eShadowMap);
    EXPECT_EQ(texture->TextureTypeUse.Get(), 3);
    texture->TextureTypeUse.Set(1);
    EXPECT_EQ(texture->GetTextureUse(), ZevTexture::eSphericalReflectionMap);
    // An unknown use falls back to index 0 instead of leaving the earlier value.
    texture->SetTextureUse(99);
    EXPECT_EQ(texture->TextureTypeUse.Get(), 0);

    texture->SetCropping(1, 2, 3, 4);
    EXPECT_EQ(texture->GetCroppingFirst(), 1);
    EXPECT_EQ(texture->GetCroppingSecond(), 2);
    EXPECT_EQ(texture->GetCroppingThird(), 3);
    EXPECT_EQ(texture->GetCroppingFourth(), 4);

    texture->SetMappingType(ZevTexture::eBox);
    texture->SetAlphaSource(ZevTexture::eBlack);
    texture->Reset();
    EXPECT_EQ(texture->GetMappingType(), ZevTexture::eUV);
    EXPECT_EQ(texture->GetAlphaSource(), ZevTexture::eNone);
    EXPECT_EQ(texture->GetCroppingFirst(), 0);
    // Reset puts the members back but does not write the property, which still holds the 8 stored
    // for eBox.
    EXPECT_EQ(texture->CurrentMappingType.Get(), 8);
}

TEST_F(TextureTest, EqualityIgnoresTrailingDigitsAndUnstoredSettings)
{
    // The names differ only in their last digit and a trailing space, which equality ignores.
    ZevTexture* a = Make<ZevTexture>("Tex1");
    ZevTexture* b = Make<ZevTexture>("Tex2 ");
    EXPECT_TRUE(*a == *b);
    // The wrap mode is not part of the comparison, whereas the scale and the cropping tested next
    // are.
    b->SetWrapMode(ZevTexture::eClamp, ZevTexture::eClamp);
    EXPECT_TRUE(*a == *b);
    b->SetScale(2.0, 1.0);
    EXPECT_FALSE(*a == *b);
    // The scale is restored so that the cropping alone decides the next comparison.
    b->SetScale(1.0, 1.0);
    b->SetCropping(0, 0, 0, 1);
    EXPECT_FALSE(*a == *b);
    EXPECT_FALSE(*a == *Make<ZevTexture>("Other1"));
    // NaN compares unequal to itself, so even a texture compared with itself differs. This also
    // shows that there is no shortcut for identical pointers.
    a->SetDefaultAlpha(std::nan(""));
    EXPECT_FALSE(*a == *a);
}

TEST_F(TextureTest, CopyKeepsMembersAndCropping)
{
    ZevTexture* source = Make<ZevTexture>("s");
    source->SetPlanarMappingNormal(ZevTexture::ePlanarNormalY);
    source->SetMappingType(ZevTexture::ePlanar);
    source->SetCropping(1, 2, 3, 4);
    source->SetUVTranslation(ZevVector2(0.5, 0.25));
    source->SetTranslation(3.0, 4.0);
    ZevTexture* copy = Make<ZevTexture>("c");
    copy->Copy(*source);
    EXPECT_EQ(copy->GetMappingType(), ZevTexture::ePlanar);
    EXPECT_EQ(copy->GetPlanarMappingNormal(), ZevTexture::ePlanarNormalY);
    EXPECT_EQ(copy->GetCroppingThird(), 3);
    EXPECT_EQ(copy->GetUVTranslation()[1], 0.25);
    EXPECT_EQ(copy->GetTranslationV(), 4.0);
    // The names began as "c" and "s", and equality takes names into account, so Copy has to bring
    // the name over as well.
    EXPECT_TRUE(*copy == *source);
}

TEST_F(TextureTest, FileTextureNamesAndMaterialUse)
{
    ZevFileTexture* texture = Make<ZevFileTexture>("t");
    EXPECT_STREQ(texture->GetFileName(), "");
    EXPECT_EQ(texture->GetUseMaterial(), ZevFileTexture::eDefaultMaterial);
    EXPECT_FALSE(texture->UseMipMap.Get());
    EXPECT_TRUE(texture->SetFileName("/a/b.png"));
    // Empty and null names are refused and leave the earlier name in place.
    EXPECT_FALSE(texture->SetFileName(""));
    EXPECT_FALSE(texture->SetFileName(nullptr));
    EXPECT_STREQ(texture->GetFileName(), "/a/b.png");
    // The property is a plain flag: 0 turns it on, while 7 turns it off.
    texture->SetUseMaterial(0);
    EXPECT_TRUE(texture->UseMaterial.Get());
    texture->SetUseMaterial(7);
    EXPECT_FALSE(texture->UseMaterial.Get());
    // Reset does not touch the file name.
    texture->Reset();
    EXPECT_STREQ(texture->GetFileName(), "/a/b.png");

    ZevFileTexture* other = Make<ZevFileTexture>("t2");
    other->SetFileName("/a/b.png");
    other->SetRelativeFileName("b.png");
    EXPECT_TRUE(*texture == *other);
    // The media name takes part in equality, so setting it on one side is enough to make the two
    // differ.
    other->SetMediaName("clip");
    EXPECT_FALSE(*texture == *other);

    ZevFileTexture* copy = Make<ZevFileTexture>("c");
    copy->Copy(*other);
    EXPECT_STREQ(copy->GetRelativeFileName(), "b.png");
    EXPECT_STREQ(copy->GetMediaName(), "clip");
}

// A video that counts the absolute names it is given.
class CountingVideo : public ZevVideo {
public:
    using ZevVideo::ZevVideo;
    bool SetFileName(const char* name) override
    {
        // Counted before the base class is called, so a name that it refuses would count too.
        ++sets;
        return ZevVideo::SetFileName(name);
    }
    int sets = 0;
};

TEST_F(TextureTest, AVideoSourceHearsADifferentNameOnce)
{
    // The class is registered at run time under ZevVideo with its own allocator. That makes the
    // static_cast below valid, since the manager then builds a real CountingVideo.
    const ZevClassId counting = ZevManager::RegisterRuntimeClass("CountingVideo", ZevVideo::ClassId,
                                                                 &ZevAllocateObject<CountingVideo>, nullptr);
    CountingVideo* video =
        static_cast<CountingVideo*>(manager->CreateNewObjectFromClassId(counting, "v", nullptr, nullptr));
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->SetFileName("/same.avi"));
    ZevFileTexture* texture = Make<ZevFileTexture>("t");
    // From here on the texture reads its file name from the video, and its media name is the
    // video's object name.
    texture->GetRootProperty().ConnectSrcObject(video);
    EXPECT_STREQ(texture->GetFileName(), "/same.avi");
    EXPECT_STREQ(texture->GetMediaName(), "v");

    // The setup already called the setter once, so the counter starts again from zero.
    video->sets = 0;
    EXPECT_TRUE(texture->SetFileName("/same.avi"));
    // An unchanged name is accepted but not passed on, so the video does no needless work.
    EXPECT_EQ(video->sets, 0);
    EXPECT_TRUE(texture->SetFileName("/new.avi"));
    EXPECT_EQ(video->sets, 1);
    EXPECT_EQ(video->GetFileName(), "/new.avi");
    EXPECT_STREQ(texture->GetFileName(), "/new.avi");
}

TEST_F(TextureTest, LayersGetInputsThroughConnections)
{
    ZevLayeredTexture* layered = Make<ZevLayeredTexture>("l");
    ZevTexture* layers[] = {Make<ZevFileTexture>("a"), Make<ZevFileTexture>("b"), Make<ZevProceduralTexture>("c")};
    for (ZevTexture* layer : layers)
        ASSERT_TRUE(layered->GetRootProperty().ConnectSrcObject(layer));
    ASSERT_EQ(layered->GetInputCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Both outputs start at values that the expectations reject, so each getter must really
        // write its result.
        int mode = -1;
        double alpha = -1.0;
        EXPECT_TRUE(layered->GetTextureBlendMode(i, mode));
        EXPECT_TRUE(layered->GetTextureAlpha(i, alpha));
        EXPECT_EQ(mode, ZevLayeredTexture::eNormal);
        EXPECT_EQ(alpha, 1.0);
    }
    // The outer layers are marked with different modes so that the shift can be seen when the
    // middle one goes.
    ASSERT_TRUE(layered->SetTextureBlendMode(0, ZevLayeredTexture::eDarken));
    ASSERT_TRUE(layered->SetTextureBlendMode(2, ZevLayeredTexture::eScreen));
    // The input is removed together with its layer. The old input 2 moves to index 1 and keeps
    // eScreen, and index 2 is then out of range.
    layered->GetRootProperty().DisconnectSrcObject(layers[1]);
    ASSERT_EQ(layered->GetInputCount(), 2);
    int mode = -1;
    layered->GetTextureBlendMode(0, mode);
    EXPECT_EQ(mode, ZevLayeredTexture::eDarken);
    layered->GetTextureBlendMode(1, mode);
    EXPECT_EQ(mode, ZevLayeredTexture::eScreen);
    EXPECT_FALSE(layered->GetTextureBlendMode(2, mode));

    // Being a layer of another texture adds no input to this one.
    ZevLayeredTexture* outer = Make<ZevLayeredTexture>("outer");
    outer->GetRootProperty().ConnectSrcObject(layered);
    EXPECT_EQ(layered->GetInputCount(), 2);
    EXPECT_EQ(outer->GetInputCount(), 1);
}

TEST_F(TextureTest, InputsSizedBeforeTheLayersKeepTheirModesAndAlphas)
{
    // A file reader sizes the list from its records; the layers come later.
    ZevLayeredTexture* layered = Make<ZevLayeredTexture>("l");
    // Two inputs exist before any layer does. The first two connections must take these over and
    // only the third adds one, giving 3. If each connection appended, the count would be 5.
    layered->mInputs.Resize(2);
    layered->mInputs[0] = {ZevLayeredTexture::eDarken, 0.25};
    layered->mInputs[1] = {ZevLayeredTexture::eScreen, 0.75};
    layered->GetRootProperty().ConnectSrcObject(Make<ZevFileTexture>("a"));
    layered->GetRootProperty().ConnectSrcObject(Make<ZevFileTexture>("b"));
    layered->GetRootProperty().ConnectSrcObject(Make<ZevFileTexture>("c"));
    ASSERT_EQ(layered->GetInputCount(), 3);
    int mode = -1;
    double alpha = -1.0;
    ASSERT_TRUE(layered->GetTextureBlendMode(0, mode) && layered->GetTextureAlpha(0, alpha));
    EXPECT_EQ(mode, ZevLayeredTexture::eDarken);
    EXPECT_EQ(alpha, 0.25);
    ASSERT_TRUE(layered->GetTextureBlendMode(1, mode) && layered->GetTextureAlpha(1, alpha));
    EXPECT_EQ(mode, ZevLayeredTexture::eScreen);
    EXPECT_EQ(alpha, 0.75);
    // The layer past the sized records is a new, normal one.
    ASSERT_TRUE(layered->GetTextureBlendMode(2, mode) && layered->GetTextureAlpha(2, alpha));
    EXPECT_EQ(mode, ZevLayeredTexture::eNormal);
    EXPECT_EQ(alpha, 1.0);
}

TEST_F(TextureTest, LayerSettersRefuseOutOfRangeValues)
{
    ZevLayeredTexture* layered = Make<ZevLayeredTexture>("l");
    layered->GetRootProperty().ConnectSrcObject(Make<ZevFileTexture>("a"));
    EXPECT_FALSE(layered->SetTextureAlpha(0, 1.5));
    EXPECT_FALSE(layered->SetTextureAlpha(0, -0.1));
    // Comparisons with NaN are false, so a check for "below 0 or above 1" would let it through.
    // The setter has to refuse it all the same.
    EXPECT_FALSE(layered->SetTextureAlpha(0, std::nan("")));
    // Both ends of the range are allowed.
    EXPECT_TRUE(layered->SetTextureAlpha(0, 0.0));
    EXPECT_TRUE(layered->SetTextureAlpha(0, 1.0));
    // There is one layer, so index 1 is already past the end.
    EXPECT_FALSE(layered->SetTextureAlpha(1, 0.5));
    EXPECT_FALSE(layered->SetTextureBlendMode(0, -1));
    // Only negative modes are refused. A number above the known ones is stored, so a reader must
    // be ready for it.
    EXPECT_TRUE(layered->SetTextureBlendMode(0, 40));
    EXPECT_FALSE(layered->SetTextureBlendMode(-1, 1));
}

TEST_F(TextureTest, LayeredEqualityComparesModesNotAlphas)
{
    ZevFileTexture* a = Make<ZevFileTexture>("a");
    ZevLayeredTexture* first = Make<ZevLayeredTexture>("l1");
    ZevLayeredTexture* second = Make<ZevLayeredTexture>("l2");
    // Both textures share the same layer, so only the settings of their inputs can make them
    // differ.
    first->GetRootProperty().ConnectSrcObject(a);
    second->GetRootProperty().ConnectSrcObject(a);
    // The alphas are now 1.0 and 0.5, and the two still count as equal.
    second->SetTextureAlpha(0, 0.5);
    EXPECT_TRUE(*first == *second);
    second->SetTextureBlendMode(0, ZevLayeredTexture::eOverlay);
    EXPECT_FALSE(*first == *second);
}

TEST_F(TextureTest, ProceduralBlobIsStoredComparedAndReset)
{
    ZevProceduralTexture* texture = Make<ZevProceduralTexture>("p");
    EXPECT_EQ(texture->GetBlob().GetSize(), 0);
    const char bytes[] = {1, 2, 3};
    texture->SetBlob(ZevBlob(bytes, 3));
    EXPECT_EQ(texture->GetBlob().GetSize(), 3);
    ZevProceduralTexture* copy = Make<ZevProceduralTexture>("p2");
    // A blob of 3 bytes against an empty one: the content takes part in equality, and the names do
    // not matter as they differ only in a digit.
    EXPECT_FALSE(*copy == *texture);
    copy->Copy(*texture);
    EXPECT_TRUE(*copy == *texture);
    texture->Reset();
    EXPECT_EQ(texture->GetBlob().GetSize(), 0);
    // Emptying the source leaves the copy's three bytes in place, so Reset does not clear a blob
    // that the two might share.
    EXPECT_EQ(copy->GetBlob().GetSize(), 3);
}

} // namespace
