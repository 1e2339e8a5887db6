/*
 * Checks how audio and video clips keep their file names, colours, volume and format flag, and how
 * a video hands its names to the objects it feeds. Audio and video differ in whether an empty file
 * name is accepted and share the rest of the clip interface used here. Names travel along
 * connections: a texture, light or binding table picks them up when the video is connected as its
 * source, and later changes pass between texture and video in both directions. The direction of
 * the connection therefore matters as much as the names themselves.
 */
#include "node_test_world.h"

#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_media_clip.h"

namespace {

using MediaClipTest = NodeTest;

TEST_F(MediaClipTest, PlainClipsCannotBeCreated)
{
    // The base class hands out no object of its own, so the tests work with audio and video clips.
    EXPECT_EQ(ZevMediaClip::Create(manager, "clip"), nullptr);
    ZevVideo* video = Make<ZevVideo>("v");
    EXPECT_EQ(video->GetInterlaceMode(), 0);
    EXPECT_FALSE(video->GetUseMipMap());
    EXPECT_TRUE(video->GetOriginalFormat());
    EXPECT_STREQ(video->GetTypeFlags().GetStringAt(0), "Clip");
    EXPECT_EQ(video->InterlaceMode.GetEnumCount(), 6);
}

TEST_F(MediaClipTest, FileNamesRefuseEmptyTexts)
{
    ZevAudio* audio = Make<ZevAudio>("a");
    EXPECT_TRUE(audio->SetFileName("/media/a.wav"));
    // A refused name leaves the stored one as it was. Setting the name that is already stored, as
    // done below, still reports success.
    EXPECT_FALSE(audio->SetFileName(""));
    EXPECT_FALSE(audio->SetRelativeFileName(nullptr));
    EXPECT_STREQ(audio->GetFileName().Buffer(), "/media/a.wav");
    EXPECT_TRUE(audio->SetFileName("/media/a.wav"));

    ZevVideo* video = Make<ZevVideo>("v");
    // Unlike audio, a video takes an empty name, which clears the stored one.
    EXPECT_TRUE(video->SetFileName(""));
    EXPECT_TRUE(video->GetFileName().IsEmpty());
}

TEST_F(MediaClipTest, ColorDropsAlpha)
{
    ZevAudio* audio = Make<ZevAudio>("a");
    // The alpha of 0.2 is lost: just three components are stored, and the getter fills in 1.0.
    audio->SetColor(ZevColor(0.1, 0.2, 0.3, 0.2));
    const ZevColor color = audio->GetColor();
    EXPECT_EQ(color[1], 0.2);
    EXPECT_EQ(color[3], 1.0);
    audio->SetClipIn(ZevTime(5));
    EXPECT_EQ(audio->GetClipIn(), ZevTime(5));
}

TEST_F(MediaClipTest, AudioResetMakesAFreshVolume)
{
    ZevAudio* audio = Make<ZevAudio>("a");
    ZevProperty volume = audio->GetVolumeProperty();
    ASSERT_TRUE(volume.IsValid());
    EXPECT_EQ(volume.Get<double>(), 0.0);
    EXPECT_TRUE(volume.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_FALSE(volume.GetFlag(ZevPropertyFlags::kStatic));
    volume.Set(0.5);
    audio->SampleRate.Set(44100);
    // The format flag is the one value changed here that Reset leaves alone; volume and sample
    // rate both return to 0.
    audio->SetOriginalFormat(false);
    audio->Reset();
    // The volume is fetched again because Reset makes a new property; the handle taken earlier
    // belongs to the one before it.
    EXPECT_EQ(audio->GetVolumeProperty().Get<double>(), 0.0);
    EXPECT_EQ(audio->SampleRate.Get(), 0);
    EXPECT_FALSE(audio->GetOriginalFormat());
}

TEST_F(MediaClipTest, VideoNamesReachATextureOnlyThroughItsSourceConnection)
{
    ZevVideo* video = Make<ZevVideo>("clip");
    video->SetFileName("/media/wood.png");
    video->SetRelativeFileName("wood.png");

    ZevFileTexture* untouched = Make<ZevFileTexture>("untouched");
    // Connecting from the video's side passes no names on. They reach the texture when its own
    // root property takes the video as a source, as done below, and the video's object name then
    // becomes the media name.
    video->GetRootProperty().ConnectDstObject(untouched);
    EXPECT_STREQ(untouched->GetFileName(), "");

    ZevFileTexture* texture = Make<ZevFileTexture>("texture");
    texture->GetRootProperty().ConnectSrcObject(video);
    EXPECT_STREQ(texture->GetFileName(), "/media/wood.png");
    EXPECT_STREQ(texture->GetRelativeFileName(), "wood.png");
    EXPECT_STREQ(texture->GetMediaName(), "clip");
}

TEST_F(MediaClipTest, TextureAndVideoKeepTheirNamesInStep)
{
    ZevVideo* video = Make<ZevVideo>("clip");
    ZevFileTexture* texture = Make<ZevFileTexture>("texture");
    texture->GetRootProperty().ConnectSrcObject(video);
    EXPECT_TRUE(texture->SetFileName("/new.png"));
    EXPECT_STREQ(video->GetFileName().Buffer(), "/new.png");
    // The texture refuses an empty name although the video would accept one, so neither side is
    // cleared.
    EXPECT_FALSE(texture->SetFileName(""));
    EXPECT_STREQ(texture->GetFileName(), "/new.png");
    // And back: the video passes a new name to the texture it feeds.
    EXPECT_TRUE(video->SetRelativeFileName("rel.png"));
    EXPECT_STREQ(texture->GetRelativeFileName(), "rel.png");
}

TEST_F(MediaClipTest, VideoPathsReachLightsAndBindingTables)
{
    ZevVideo* video = Make<ZevVideo>("clip");
    video->SetFileName("/media/sky.hdr");
    video->SetRelativeFileName("sky.hdr");
    ZevLight* light = Make<ZevLight>("light");
    light->GetRootProperty().ConnectSrcObject(video);
    EXPECT_STREQ(light->FileName.Get().Buffer(), "/media/sky.hdr");

    ZevBindingTable* table = Make<ZevBindingTable>("table");
    // The video is connected to the URL property and not to the table's root. That one connection
    // fills both the absolute and the relative URL.
    table->DescAbsoluteURL.ConnectSrcObject(video);
    EXPECT_STREQ(table->DescAbsoluteURL.Get().Buffer(), "/media/sky.hdr");
    EXPECT_STREQ(table->DescRelativeURL.Get().Buffer(), "sky.hdr");
}

TEST_F(MediaClipTest, AudioLayerResetWritesDefaults)
{
    ZevAudioLayer* layer = Make<ZevAudioLayer>("layer");
    EXPECT_TRUE(layer->Volume.GetFlag(ZevPropertyFlags::kAnimatable));
    // Both values are moved away from their defaults first, so that the checks after Reset prove
    // it wrote them.
    layer->Solo.Set(true);
    layer->Volume.Set(3.0);
    layer->Reset();
    EXPECT_FALSE(layer->Solo.Get());
    EXPECT_EQ(layer->Volume.Get(), 0.0);
    EXPECT_TRUE(SameXYZ(layer->Color.Get(), 0.8, 0.8, 0.8));
    ZevAudio* audio = Make<ZevAudio>("a");
    EXPECT_TRUE(layer->ConnectMember(audio));
}

} // namespace
