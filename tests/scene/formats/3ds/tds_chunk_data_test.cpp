/*
 * Checks how a chunk's own data is read, kept, written, released and skipped. Most tests build a
 * chunk's bytes in memory, describe them with FileChunk and let ThreeDsGetChunkData turn them into
 * a typed record hung on chunk.data. Round trips then write that record to a second file and
 * compare bytes. Other tests cover the difference between data read from a file, which can be
 * dropped and read again, and data made in memory, which cannot. Errors, read notes and the
 * current file are shared toolkit state, so loops over cases clear the first two before each read
 * that checks them.
 */
#include "scene/formats/3ds/tds_catalogue.h"
#include "scene/formats/3ds/tds_chunk_data.h"

#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_encoding.h"

#include "scene/core/zev_status.h"

#include "tds_test_support.h"

#include <string>

namespace {

using namespace tds_test;

class ThreeDsChunkDataTest : public ToolkitTest {
protected:
    // The chunk's data read from a file holding exactly its bytes, then
    // written alone to a new file: the bytes written after the header.
    Bytes RoundTripPayload(const Bytes& chunkBytes, ThreeDsChunk& chunk)
    {
        ThreeDsFile* input = OpenMemory(chunkBytes);
        // The id is put together from the first two bytes, low byte first, and the length given is
        // that of the whole chunk, its 6-byte header included.
        chunk = FileChunk(chunkBytes[0] | (chunkBytes[1] << 8), uint32_t(chunkBytes.size()), 0, input);
        EXPECT_NE(ThreeDsGetChunkData(&chunk), nullptr);
        ThreeDsFile* output = OpenMemory({});
        // The chunk still reads from the input's slot; its write slot must be set separately or
        // the data would have no output to go to.
        chunk.writeSlot = output->slot;
        ThreeDsWriteChunkData(&chunk);
        return ContentOf(output);
    }
};

TEST_F(ThreeDsChunkDataTest, UnlistedPayloadRoundTrips)
{
    const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ThreeDsChunk chunk;
    EXPECT_EQ(RoundTripPayload(Chunk(0x0777, payload), chunk), payload);
    // The chunk is a local variable, so just the data hanging on it is freed. RoundTripPayload
    // leaves it in place for callers that inspect it.
    ThreeDsFreeChunkData(&chunk);
}

TEST_F(ThreeDsChunkDataTest, LayoutsRoundTripTheirBytes)
{
    Bytes viewLeft;
    PutF32(viewLeft, 42.0f);
    for (float v : {1.0f, 2.0f, 3.0f})
        PutF32(viewLeft, v);
    // A count of 2, then four words a face: three corner indices and a flag word, as in 0, 1, 2
    // with flags 7. That makes 2 + 2 * 8 = 18 bytes.
    Bytes faces;
    PutU16(faces, 2);
    for (uint16_t v : {0, 1, 2, 7, 2, 3, 0, 6})
        PutU16(faces, v);
    Bytes group;
    PutText(group, "red");
    PutU16(group, 2);
    PutU16(group, 0);
    PutU16(group, 1);
    Bytes kfhdr;
    PutU16(kfhdr, 5);
    PutText(kfhdr, "scene");
    PutU32(kfhdr, 100);
    Bytes nodeHeader;
    PutText(nodeHeader, "Box");
    PutU16(nodeHeader, 0x4000);
    PutU16(nodeHeader, 0);
    PutU16(nodeHeader, 0xFFFF);
    Bytes viewport;
    for (int i = 0; i < 7; ++i)
        PutU16(viewport, uint16_t(i));
    for (float v : {1.5f, 1.0f, 2.0f, 3.0f, 0.5f, 0.25f})
        PutF32(viewport, v);
    std::string camera = "Camera01";
    // The camera name fills a fixed field of 64 bytes, so it is padded with zeros. The payload
    // comes to 14 + 24 + 64 = 102 bytes.
    camera.resize(64, '\0');
    viewport.insert(viewport.end(), camera.begin(), camera.end());
    // The track header takes 14 bytes and ends with the key count, 2. Each key's flags, 0x0005,
    // have two bits set, so two spline floats stand before the four rotation floats: 4 + 2 + 8 +
    // 16 = 30 bytes a key.
    Bytes rotation;
    PutU16(rotation, 0x40);
    PutU32(rotation, 3);
    PutU32(rotation, 4);
    PutU32(rotation, 2);
    for (uint32_t frame : {0u, 10u}) {
        PutU32(rotation, frame);
        PutU16(rotation, 0x0005);
        PutF32(rotation, 0.5f);
        PutF32(rotation, -0.5f);
        for (float v : {1.0f, 0.0f, 0.0f, 1.0f})
            PutF32(rotation, v);
    }
    // The empty third name must keep its place, or the names after it would move up to the wrong
    // one of the six.
    Bytes boxMap;
    for (const char* name : {"a", "bb", "", "ddd", "e", "f"})
        PutText(boxMap, name);
    // Keys of this track carry no value: a frame and a flag word, 6 bytes each, follow the 14-byte
    // header.
    Bytes hide;
    PutU16(hide, 0);
    PutU32(hide, 0);
    PutU32(hide, 0);
    PutU32(hide, 2);
    for (uint32_t frame : {3u, 8u}) {
        PutU32(hide, frame);
        PutU16(hide, 0);
    }
    struct Case {
        uint16_t id;
        Bytes payload;
    };
    const Case cases[] = {
        {0x3030, viewLeft}, {0x4120, faces},     {0x4130, group},    {0xB00A, kfhdr},  {0xB010, nodeHeader},
        {0x7011, viewport}, {0xB021, rotation},  {0x4190, boxMap},   {0xB029, hide},
        {0x4182, {9, 8, 7}}, {0x0011, {1, 2, 3}}, {0xD000, {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ThreeDsChunkName(c.id));
        ThreeDsChunk chunk;
        EXPECT_EQ(RoundTripPayload(Chunk(c.id, c.payload), chunk), c.payload);
        EXPECT_FALSE(ThreeDsErrorsPending());
        ThreeDsFreeChunkData(&chunk);
    }
}

TEST_F(ThreeDsChunkDataTest, ViewLeftHoldsItsWidthBeforeItsTarget)
{
    Bytes payload;
    PutF32(payload, 42.0f);
    for (float v : {1.0f, 2.0f, 3.0f})
        PutF32(payload, v);
    ThreeDsChunk chunk;
    RoundTripPayload(Chunk(0x3030, payload), chunk);
    auto* view = static_cast<ThreeDsViewData*>(chunk.data);
    EXPECT_EQ(view->width, 42.0f);
    EXPECT_EQ(view->target.z, 3.0f);
    ThreeDsFreeChunkData(&chunk);
}

TEST_F(ThreeDsChunkDataTest, EmptyPointArrayWritesItsCountOnly)
{
    ThreeDsChunk chunk;
    EXPECT_EQ(RoundTripPayload(Chunk(0x4110, {0, 0}), chunk), (Bytes{0, 0}));
    auto* points = static_cast<ThreeDsPointArrayData*>(chunk.data);
    EXPECT_EQ(points->count, 0);
    // With a count of zero no array is allocated, so code using points must go by count first.
    EXPECT_EQ(points->points, nullptr);
    ThreeDsFreeChunkData(&chunk);
}

TEST_F(ThreeDsChunkDataTest, SmoothGroupCountComesFromTheLength)
{
    // The payload has no count of its own: 12 bytes at 4 bytes a group give 3. The last group sets
    // the top bit, which must survive unchanged.
    Bytes payload;
    for (uint32_t v : {1u, 2u, 0x80000000u})
        PutU32(payload, v);
    ThreeDsChunk chunk;
    EXPECT_EQ(RoundTripPayload(Chunk(0x4150, payload), chunk), payload);
    auto* groups = static_cast<ThreeDsSmoothGroupData*>(chunk.data);
    EXPECT_EQ(groups->count, 3);
    EXPECT_EQ(groups->groups[2], 0x80000000u);
    ThreeDsFreeChunkData(&chunk);
}

TEST_F(ThreeDsChunkDataTest, PositionKeyWithTensionAndEaseToTakes26Bytes)
{
    Bytes payload;
    PutU16(payload, 0);
    PutU32(payload, 0);
    PutU32(payload, 0);
    PutU32(payload, 1);
    PutU32(payload, 5);
    // Bits 0 and 3 announce tension and ease-to, and absent values take no room. The key is
    // therefore 4 + 2 + 2 * 4 + 3 * 4 = 26 bytes, and the second float, 0.75, must land in easeTo
    // and not in the value that follows tension.
    PutU16(payload, 0x0009);
    for (float v : {0.5f, 0.75f, 1.0f, 2.0f, 3.0f})
        PutF32(payload, v);
    ASSERT_EQ(payload.size(), 14u + 26u);
    ThreeDsChunk chunk;
    EXPECT_EQ(RoundTripPayload(Chunk(0xB020, payload), chunk), payload);
    auto* track = static_cast<ThreeDsTrack*>(chunk.data);
    EXPECT_EQ(track->keys[0].easeTo, 0.75f);
    EXPECT_EQ(static_cast<ThreeDsPoint*>(track->values)[0].y, 2.0f);
    ThreeDsFreeChunkData(&chunk);
}

// A track whose id names another kind than its keys were written for (a
// rotation track's keys under a scale or position track's id): the keys
// announced read, and the bytes they leave, which no key of the kind fills,
// are noted with the track's place. Keys that fill the track read quietly.
TEST_F(ThreeDsChunkDataTest, KeysOfAnotherKindOfTrackAreNoted)
{
    struct Case {
        uint16_t id;
        int keys;
        int floatsPerKey;
        // The exact note expected, or null when the keys fill the track and nothing is to be
        // noted.
        const char* noted;
    };
    // A key written with four floats takes 22 bytes, while a scale or position key without spline
    // values takes 18. One such key leaves 22 - 18 = 4 bytes, two leave 44 - 36 = 8. The last two
    // rows match their track's kind and leave none.
    const Case cases[] = {
        {0xB022, 1, 4, "SCL_TRACK_TAG at byte 0 announces 1 keys, which leave 4 bytes of it after them: they are no "
                       "keys of its kind, read as they stand"},
        {0xB020, 2, 4, "POS_TRACK_TAG at byte 0 announces 2 keys, which leave 8 bytes of it after them: they are no "
                       "keys of its kind, read as they stand"},
        {0xB021, 2, 4, nullptr},
        {0xB022, 3, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ThreeDsChunkName(c.id));
        ThreeDsClearErrors();
        // Notes pile up across reads, so without this the count of 1 below would include those of
        // earlier cases.
        ThreeDsClearReadNotes();
        Bytes payload;
        PutU16(payload, 0);
        PutU32(payload, 0);
        PutU32(payload, 0);
        PutU32(payload, uint32_t(c.keys));
        // In the mismatched track of two keys, the second read starts 4 bytes early. It takes the
        // first key's fourth float as its frame and the low half of frame 32, 0x0020, as its
        // flags.
        for (int k = 0; k < c.keys; ++k) {
            // Frames whose bytes, read as a key's flags, set no spline value.
            PutU32(payload, uint32_t(k * 32));
            PutU16(payload, 0);
            for (int f = 0; f < c.floatsPerKey; ++f)
                PutF32(payload, 0.0f);
        }
        ThreeDsFile* file = OpenMemory(Chunk(c.id, payload));
        ThreeDsChunk chunk = FileChunk(c.id, uint32_t(payload.size() + 6), 0, file);
        auto* track = static_cast<ThreeDsTrack*>(ThreeDsGetChunkData(&chunk));
        ASSERT_NE(track, nullptr);
        EXPECT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
        EXPECT_EQ(track->keyCount, uint32_t(c.keys));
        if (c.noted) {
            ASSERT_EQ(ThreeDsReadNoteCount(), 1);
            EXPECT_STREQ(ThreeDsReadNoteAt(0), c.noted);
        } else {
            EXPECT_EQ(ThreeDsReadNoteCount(), 0);
        }
        ThreeDsFreeChunkData(&chunk);
    }
    ThreeDsClearReadNotes();
}

TEST_F(ThreeDsChunkDataTest, DataIsReadOnceAndAgainAfterRelease)
{
    Bytes payload;
    PutU32(payload, 3);
    ThreeDsFile* file = OpenMemory(Chunk(0x0002, payload));
    // Length 10 is the 6-byte header plus one 32-bit value.
    ThreeDsChunk chunk = FileChunk(0x0002, 10, 0, file);
    auto* first = static_cast<ThreeDsInt32Data*>(ThreeDsGetChunkData(&chunk));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 3);
    // Changing the file does not change data already read.
    ThreeDsSetCurrentFile(file);
    // Offset 6 is where the value starts, just past the header. Seek and write name no file, so
    // the current file had to be set first.
    ThreeDsSeek(6);
    ThreeDsWriteI32(9);
    EXPECT_EQ(ThreeDsGetChunkData(&chunk), first);
    EXPECT_EQ(first->value, 3);
    // Releasing drops the record because the file can supply it again; the next read therefore
    // sees the 9 written above.
    ThreeDsReleaseChunkData(&chunk);
    EXPECT_EQ(chunk.data, nullptr);
    EXPECT_EQ(static_cast<ThreeDsInt32Data*>(ThreeDsGetChunkData(&chunk))->value, 9);
    ThreeDsFreeChunkData(&chunk);
}

TEST_F(ThreeDsChunkDataTest, DataMadeInMemoryIsKeptOnReleaseAndNeverReadFromTheCurrentFile)
{
    // The current file holds readable bytes, so a read that wrongly fell back on it would return
    // data instead of null.
    ThreeDsFile* file = OpenMemory(Bytes(20, 0x11));
    ThreeDsSetCurrentFile(file);
    ThreeDsChunk* chunk = nullptr;
    ThreeDsNewChunkWithId(&chunk, 0xB009);
    EXPECT_EQ(ThreeDsGetChunkData(chunk), nullptr);
    static_cast<ThreeDsInt32Data*>(ThreeDsAllocChunkData(chunk))->value = 4;
    // Nothing in a file could restore this value, so release must leave it alone. Freeing the
    // chunk is what disposes of it.
    ThreeDsReleaseChunkData(chunk);
    ASSERT_NE(chunk->data, nullptr);
    ThreeDsFreeChunk(&chunk);
}

TEST_F(ThreeDsChunkDataTest, ParentNameIsNeverWritten)
{
    ThreeDsChunk* chunk = nullptr;
    // The duplicated text passes to the chunk: the test frees the chunks and never the string.
    static_cast<ThreeDsTextData*>(ThreeDsNewChunkWithData(&chunk, 0x80F0))->text = ThreeDsStrDup("Box");
    ThreeDsFile* output = OpenMemory({});
    chunk->writeSlot = output->slot;
    ThreeDsWriteChunkData(chunk);
    EXPECT_TRUE(ContentOf(output).empty());
    // Though writing leaves the name out, a copy in memory must still carry it.
    ThreeDsChunk* copy = nullptr;
    ThreeDsCopyChunk(chunk, &copy);
    EXPECT_STREQ(static_cast<ThreeDsTextData*>(copy->data)->text, "Box");
    ThreeDsFreeChunk(&copy);
    ThreeDsFreeChunk(&chunk);
}

TEST_F(ThreeDsChunkDataTest, LongMorphNamesAreCutToTheirSlot)
{
    Bytes payload;
    PutU16(payload, 0);
    PutU32(payload, 0);
    PutU32(payload, 0);
    PutU32(payload, 2);
    PutU32(payload, 0);
    PutU16(payload, 0);
    PutText(payload, "short");
    PutU32(payload, 5);
    PutU16(payload, 0);
    PutText(payload, "a_name_of_twenty_char");
    ThreeDsChunk chunk;
    const Bytes written = RoundTripPayload(Chunk(0xB026, payload), chunk);
    auto* names = static_cast<const char*>(static_cast<ThreeDsTrack*>(chunk.data)->values);
    EXPECT_STREQ(names, "short");
    EXPECT_STREQ(names + kThreeDsMorphNameSize, "a_name_of_tw");
    // The second name has 21 characters and keeps 12, so what is written is 9 bytes shorter than
    // what was read. The values lie in slots of kThreeDsMorphNameSize bytes, not end to end.
    EXPECT_EQ(written.size(), payload.size() - 9);
    ThreeDsFreeChunkData(&chunk);
}

TEST_F(ThreeDsChunkDataTest, CountsBeyondThePayloadAreRefusedBeforeAllocating)
{
    struct Case {
        uint16_t id;
        Bytes payload;
    };
    // Each list's bytes hold no whole item either (a stray byte): bytes
    // holding whole items are the list, whatever the count says.
    Bytes track;
    PutU16(track, 0);
    PutU32(track, 0);
    PutU32(track, 0);
    PutU32(track, 0xFFFFFFFF);
    track.push_back(0);
    Bytes group;
    PutText(group, "m");
    PutU16(group, 0xFFFF);
    group.push_back(0);
    // The first row announces 65535 points with 2 bytes behind the count, the second 16 faces with
    // none, the third 2 items with 4 bytes. Each must fail on the bytes left, not on a huge
    // allocation.
    const Case cases[] = {
        {0x4110, {0xFF, 0xFF, 0, 0}}, {0x4120, {0x10, 0x00}}, {0x4140, {0x02, 0x00, 1, 2, 3, 4}},
        {0xB020, track},              {0x4130, group},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ThreeDsChunkName(c.id));
        ThreeDsClearErrors();
        ZevStatus status;
        ThreeDsSetStatus(&status);
        ThreeDsFile* file = OpenMemory(Chunk(c.id, c.payload));
        ThreeDsChunk chunk = FileChunk(c.id, uint32_t(c.payload.size() + 6), 0, file);
        ThreeDsGetChunkData(&chunk);
        EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_CHUNK);
        EXPECT_EQ(status.GetCode(), 1);
        EXPECT_STREQ(status.GetErrorText(), ThreeDsErrorText(ERR_INVALID_CHUNK));
        ThreeDsFreeChunkData(&chunk);
    }
}

TEST_F(ThreeDsChunkDataTest, LengthPastTheFileIsRefusedForRawBlocks)
{
    ThreeDsFile* file = OpenMemory(Chunk(0x0777, {1, 2, 3}));
    // The length claims about 2 GB where the file holds 9 bytes. A raw block has no count to
    // check, so the file's size has to be the limit.
    ThreeDsChunk chunk = FileChunk(0x0777, 0x7FFFFFFF, 0, file);
    EXPECT_EQ(ThreeDsGetChunkData(&chunk), nullptr);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_CHUNK);
}

TEST_F(ThreeDsChunkDataTest, MissingChunkReportsToTheStatus)
{
    ZevStatus status;
    ThreeDsSetStatus(&status);
    EXPECT_EQ(ThreeDsGetChunkData(nullptr), nullptr);
    // A missing chunk gives status code 3, where a chunk with bad contents gives 1 above, though
    // the error text is the same.
    EXPECT_EQ(status.GetCode(), 3);
    EXPECT_STREQ(status.GetErrorText(), ThreeDsErrorText(ERR_INVALID_CHUNK));
}

TEST_F(ThreeDsChunkDataTest, SkippingOwnDataLandsOnTheFirstSubChunk)
{
    Bytes named;
    PutText(named, "Box01");
    Bytes faces;
    PutU16(faces, 1);
    for (int i = 0; i < 4; ++i)
        PutU16(faces, 0);
    Bytes kfhdr;
    PutU16(kfhdr, 5);
    PutText(kfhdr, "x");
    PutU32(kfhdr, 30);
    Bytes nodeHeader;
    PutText(nodeHeader, "n");
    for (int i = 0; i < 3; ++i)
        PutU16(nodeHeader, 0);
    struct Case {
        uint16_t id;
        Bytes ownData;
    };
    const Case cases[] = {
        {0x4000, named}, {0x4120, faces}, {0xB00A, kfhdr}, {0xB010, nodeHeader}, {0x4610, Bytes(20, 0)},
        {0x4D4D, {}},    {0xD000, {1, 2, 3, 4}},
    };
    // Where skipping the own data of a chunk holding ownData and one
    // sub-chunk leaves the file.
    auto skippedTo = [](uint16_t id, const Bytes& ownData) {
        // The sub-chunk takes 8 bytes, a 6-byte header and 2 of payload, and must be left unread.
        ThreeDsSetCurrentFile(OpenMemory(Chunk(id, Join({ownData, Chunk(0x0030, {50, 0})}))));
        ThreeDsChunk chunk{};
        uint32_t length = 0;
        ThreeDsReadChunkHeader(&chunk, &length);
        // The header's length arrives in a separate variable and has to be put on the chunk before
        // the skip, which is handed nothing but the chunk.
        chunk.length = length;
        ThreeDsSkipChunkOwnData(&chunk);
        return ThreeDsTell();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ThreeDsChunkName(c.id));
        // With one face of 2 + 8 = 10 bytes, for example, the position must be 16. M3DMAGIC has no
        // own data and stops right after the header, at 6.
        EXPECT_EQ(skippedTo(c.id, c.ownData), int64_t(6 + c.ownData.size()));
    }
    // Unlisted ids and XDATA_GROUP keep their whole payload as data.
    for (uint16_t id : {0x0777, 0x8009})
        EXPECT_EQ(skippedTo(id, {}), 14);
}

}  // namespace
