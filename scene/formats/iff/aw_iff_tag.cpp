/*
 * Builds tags from text, reverses their byte order and serves the shared table of geometry cache
 * tags.
 */
#include "scene/formats/iff/aw_iff_tag.h"

#include <array>

awIffTag::awIffTag(const char* text)
{
    if (!text)
        return;
    // Short text is not padded: "AB" gives 0x00004142, with the letters in the low bytes.
    int32_t value = 0;
    for (int i = 0; i < 4 && text[i]; ++i)
        value = static_cast<int32_t>(static_cast<uint32_t>(value) << 8) + static_cast<signed char>(text[i]);
    mValue = static_cast<uint32_t>(value);
}

void awIffTag::ReverseBytes()
{
    mValue = (mValue >> 24) | ((mValue >> 8) & 0xff00u) | ((mValue << 8) & 0xff0000u) | (mValue << 24);
}

const awIffTag& awIffCacheTag(ZevCacheChunk which)
{
    // The extra last entry keeps the zero tag and answers for an index out of range.
    static const std::array<awIffTag, kZevCacheChunkCount + 1> tags = [] {
        std::array<awIffTag, kZevCacheChunkCount + 1> made{};
        for (int i = 0; i < kZevCacheChunkCount; ++i) {
            const char* code = ZevGetCacheChunkCode(static_cast<ZevCacheChunk>(i));
            made[size_t(i)] = awIffTag(code[0], code[1], code[2], code[3]);
        }
        return made;
    }();
    const int index = static_cast<int>(which);
    return tags[index >= 0 && index < kZevCacheChunkCount ? size_t(index) : size_t(kZevCacheChunkCount)];
}
