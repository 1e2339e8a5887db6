/*
 * Checks the XML description that goes with a geometry cache: its defaults, parsing, validation,
 * writing and reading back. Parsing tests feed text straight from memory, while writing tests go
 * through files in the fixture's scratch folder. A description collects the cache type, format,
 * time range, time per frame, version, extras and channel records; Write checks them before it
 * creates a file. Fixture helpers convert between narrow and wide strings and give the raw bytes
 * of a file.
 */
#include "geometry_cache_test_support.h"

#include "scene/formats/cache/cache_description.h"

#include <string>

namespace {

using DescriptionTest = geometry_cache_test::CacheScratchFolder;

// Reads an XML text as a description at a scratch path.
bool ReadDescriptionText(CacheDescription& description, const std::string& text)
{
    // The length is passed along, so the text needs no terminator, and an empty one arrives as
    // zero bytes.
    return description.ReadText(text.data(), text.size());
}

} // namespace

TEST_F(DescriptionTest, AnEmptyRootKeepsTheDefaults)
{
    // Both root names are accepted, whether the element is self-closing or holds only white space.
    // Each gets a new description, so no value carries over from the first to the second.
    for (const char* root : {"<Raviziru_Cache_File/>", "<Dader_Cache_File>\n</Dader_Cache_File>"}) {
        CacheDescription description(Wide(PathOf("c.xml")));
        ASSERT_TRUE(ReadDescriptionText(description, root)) << root;
        EXPECT_EQ(description.GetCacheType(), 2);
        EXPECT_EQ(Narrow(description.GetFormat()), "mcc");
        EXPECT_FALSE(description.HasTimeRange());
        EXPECT_TRUE(description.GetVersion().IsEmpty());
        EXPECT_EQ(description.GetExtraCount(), 0);
        EXPECT_EQ(description.GetChannelCount(), 0);
        // No time per frame in the file: 24 frames a second.
        EXPECT_EQ(description.GetTimePerFrame(), 250);
    }
}

TEST_F(DescriptionTest, FieldsAndChannelsRead)
{
    // The sample gathers the less obvious inputs: a negative start in the range, an escaped
    // character, an empty extra, channel elements with arbitrary names and two channels that share
    // the name "p".
    const std::string text = R"(<?xml version="1.0"?>
<Raviziru_Cache_File>
  <!-- a comment under the root is ignored -->
  <cacheType Type="OneFile" Format="mcx"/>
  <time Range="-10-20"/>
  <cacheTimePerFrame TimePerFrame="200"/>
  <cacheVersion Version="2.0"/>
  <extra>a &amp; b</extra>
  <extra/>
  <Channels>
    <anyName ChannelName="p" ChannelType="FloatVectorArray" ChannelInterpretation="Points"
             SamplingType="regular" SamplingRate="250" StartTime="0" EndTime="500"/>
    <channel1 ChannelName="p" ChannelType="UnknownData" ChannelInterpretation="x"
              SamplingType="Regular" SamplingRate="1" StartTime="2" EndTime="3"/>
  </Channels>
</Raviziru_Cache_File>)";
    CacheDescription description(Wide(PathOf("c.xml")));
    ASSERT_TRUE(ReadDescriptionText(description, text));
    EXPECT_EQ(description.GetCacheType(), 1);
    EXPECT_EQ(Narrow(description.GetFormat()), "mcx");
    EXPECT_TRUE(description.HasTimeRange());
    // The dash is both sign and separator: in "-10-20" the first one belongs to the number and the
    // second splits the range into -10 and 20.
    EXPECT_EQ(description.GetStartTime(), -10);
    EXPECT_EQ(description.GetEndTime(), 20);
    EXPECT_EQ(description.GetTimePerFrame(), 200);
    EXPECT_EQ(Narrow(description.GetVersion()), "2.0");
    ASSERT_EQ(description.GetExtraCount(), 2);
    CacheWideString extra;
    description.GetExtra(0, extra);
    EXPECT_EQ(Narrow(extra), "a & b");
    description.GetExtra(1, extra);
    EXPECT_EQ(Narrow(extra), "");
    description.GetExtra(7, extra);
    EXPECT_EQ(Narrow(extra), "");
    // Both records are kept; only "Regular" exactly is regular.
    ASSERT_EQ(description.GetChannelCount(), 2);
    EXPECT_EQ(description.GetChannel(0)->dataType, 6);
    // 1 is irregular and 0 regular. The lower-case "regular" of the first channel therefore gives
    // 1, yet its rate and times are still read.
    EXPECT_EQ(description.GetChannelSamplingType(0), 1);
    EXPECT_EQ(description.GetChannelSamplingType(1), 0);
    EXPECT_EQ(description.GetChannelEndTime(0), 500);
    // An index past the last channel is answered with fallback values, a rate of -1 and irregular
    // sampling, and not with an error.
    EXPECT_EQ(description.GetChannelSamplingRate(9), -1);
    EXPECT_EQ(description.GetChannelSamplingType(9), 1);
}

TEST_F(DescriptionTest, BadDescriptionsFail)
{
    // One bad detail is enough to refuse a whole text: malformed XML, a foreign root, a known
    // element without its required attribute, or a value outside the accepted ones. A comment is
    // ignored under the root, but a Channels element that holds nothing else is refused.
    const char* const kRefused[] = {
        "",
        "<notxml",
        "<Other_Root/>",
        "<Raviziru_Cache_File><cacheType/></Raviziru_Cache_File>",
        "<Raviziru_Cache_File><cacheType Type=\"Sometimes\"/></Raviziru_Cache_File>",
        "<Raviziru_Cache_File><cacheVersion/></Raviziru_Cache_File>",
        "<Raviziru_Cache_File><time/></Raviziru_Cache_File>",
        "<Raviziru_Cache_File><cacheTimePerFrame/></Raviziru_Cache_File>",
        // A time per frame of 0 or less would divide by zero in frame names.
        "<Raviziru_Cache_File><cacheTimePerFrame TimePerFrame=\"0\"/></Raviziru_Cache_File>",
        "<Raviziru_Cache_File><cacheTimePerFrame TimePerFrame=\"-250\"/></Raviziru_Cache_File>",
        "<Raviziru_Cache_File><Channels><!-- no attributes --></Channels></Raviziru_Cache_File>",
        "<Raviziru_Cache_File><Channels><c ChannelType=\"Double\"/></Channels></Raviziru_Cache_File>",
        // No entity is expanded and no DTD loaded.
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Raviziru_Cache_File>&e;</Raviziru_Cache_File>x",
    };
    for (const char* text : kRefused) {
        // A new object for each text, so that nothing parsed from one can affect the next.
        CacheDescription description(Wide(PathOf("c.xml")));
        EXPECT_FALSE(ReadDescriptionText(description, text)) << text;
    }
    CacheDescription missing(Wide(PathOf("missing.xml")));
    EXPECT_FALSE(missing.Read());
}

TEST_F(DescriptionTest, WriteAndReadBack)
{
    const std::string path = PathOf("c.xml");
    {
        // The scope ends this object before the file is read, so the values checked below can only
        // come from disk.
        CacheDescription description(Wide(path));
        description.SetCacheType(1);
        description.SetFormat(Wide("mcx"));
        description.SetTimeRange(-10, 20);
        description.SetTimePerFrame(125);
        description.SetVersion(Wide("2.0"));
        description.AddExtra(Wide("<less> & more"));
        // The first channel is irregular (1) and the second regular (0), so both sampling names
        // get written.
        description.AddChannel(Wide("cloth"), 5, Wide("Points"), 1, 0, 0, 40);
        description.AddChannel(Wide("spots"), 3, Wide("Colors"), 0, 250, 250, 750);
        ASSERT_TRUE(description.Write());
    }
    const std::string bytes = ReadBytes(path);
    EXPECT_NE(bytes.find("<Raviziru_Cache_File>"), std::string::npos);
    // The text is compared literally, which pins the element names, the attribute order and the
    // quoting as well as the values.
    EXPECT_NE(bytes.find("<cacheType Type=\"OneFile\" Format=\"mcx\"/>"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("<time Range=\"-10-20\"/>"), std::string::npos);
    // This is the second channel added, so the numbers in the element names count from zero.
    EXPECT_NE(bytes.find("<channel1 ChannelName=\"spots\" ChannelType=\"DoubleVectorArray\""), std::string::npos);

    CacheDescription read(Wide(path));
    ASSERT_TRUE(read.Read());
    EXPECT_EQ(read.GetCacheType(), 1);
    EXPECT_EQ(read.GetStartTime(), -10);
    EXPECT_EQ(read.GetTimePerFrame(), 125);
    CacheWideString extra;
    read.GetExtra(0, extra);
    // The markup characters were escaped on writing and turned back on reading; unescaped they
    // would have broken the XML.
    EXPECT_EQ(Narrow(extra), "<less> & more");
    ASSERT_EQ(read.GetChannelCount(), 2);
    // Floats have no name of their own: they come back unknown.
    EXPECT_EQ(read.GetChannel(0)->dataType, 0);
    EXPECT_EQ(read.GetChannelSamplingType(0), 1);
    // Type 3 is written as "DoubleVectorArray", a name the parser knows, so unlike the first
    // channel's type 5 it survives the round trip.
    EXPECT_EQ(read.GetChannel(1)->dataType, 3);
    EXPECT_EQ(read.GetChannelSamplingRate(1), 250);
    CacheWideString interpretation;
    EXPECT_TRUE(read.GetChannelInterpretation(1, interpretation));
    EXPECT_EQ(Narrow(interpretation), "Colors");
}

TEST_F(DescriptionTest, WriteRefusesInvalidValuesAndReportsAFileItCouldNotCreate)
{
    CacheDescription badType(Wide(PathOf("a.xml")));
    // The type must be 1 or 2; 0 has no name to write.
    badType.SetCacheType(0);
    EXPECT_FALSE(badType.Write());
    CacheDescription badSampling(Wide(PathOf("b.xml")));
    // The sampling type 2 is the bad value here, since only 0 and 1 are defined.
    badSampling.AddChannel(Wide("c"), 2, Wide("x"), 2, 0, 0, 0);
    EXPECT_FALSE(badSampling.Write());
    // The checks run before the file is created, so a refused description leaves no empty or
    // partial file behind.
    EXPECT_FALSE(std::filesystem::exists(PathOf("a.xml")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("b.xml")));

    // Write does not create missing parent folders.
    CacheDescription nowhere(Wide(PathOf("no/such/folder/c.xml")));
    EXPECT_FALSE(nowhere.Write());
    // No channels: an empty Channels element all the same.
    CacheDescription empty(Wide(PathOf("e.xml")));
    ASSERT_TRUE(empty.Write());
    EXPECT_NE(ReadBytes(PathOf("e.xml")).find("<Channels/>"), std::string::npos);
    // Extras, unlike channels, leave no element at all when there are none.
    EXPECT_EQ(ReadBytes(PathOf("e.xml")).find("<extra"), std::string::npos);
}
