/*
 * Checks a block cipher that keeps its state in two records, a key record filled by TwofishMakeKey
 * and a cipher record filled by TwofishCipherInit. Both must be set up before TwofishBlockEncrypt
 * or TwofishBlockDecrypt is called. Those take a length in bits and return the number of bits
 * done, or an error code on a refusal. The results are compared with known vectors, with blocks
 * enciphered in codebook mode and with the deciphered copy.
 */
#include "scene/io/zevfile/zev_twofish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Puts the high four bits first and uses capital letters, so 0x9F gives "9F" and the result
// compares directly with the expected strings.
std::string Hex(const uint8_t* bytes, size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Takes two digits at a time, so 48 digits become 24 bytes; a lone last digit would be dropped.
std::string Unhex(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// The keys are 128, 192 and 256 bits long, since 32, 48 and 64 digits give 16, 24 and 32 bytes.
// One key record, made for encryption, also serves to decrypt.
TEST(Twofish, PublishedCodebookVectors)
{
    const struct {
        const char* key;
        const char* plain;
        const char* ciphered;
    } vectors[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        {"0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000",
         "CFD1D2E5A9BE9CDF501F13B892BD2248"},
        {"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "00000000000000000000000000000000",
         "37527BE0052334B89F0CFCCAE87CFA20"},
    };
    for (const auto& v : vectors) {
        const std::string key = Unhex(v.key);
        const std::string plain = Unhex(v.plain);
        TwofishKey record;
        ASSERT_EQ(TwofishMakeKey(&record, eTwofishEncrypt, static_cast<int>(key.size() * 8), key.data()),
                  kTwofishSuccess);
        EXPECT_EQ(record.signature, kTwofishSignature);
        TwofishCipher cipher;
        ASSERT_EQ(TwofishCipherInit(&cipher, eTwofishModeCodebook, nullptr), kTwofishSuccess);
        uint8_t out[16];
        EXPECT_EQ(TwofishBlockEncrypt(&cipher, &record, reinterpret_cast<const uint8_t*>(plain.data()), 128, out),
                  128);
        EXPECT_EQ(Hex(out, 16), v.ciphered) << v.key;
        uint8_t back[16];
        EXPECT_EQ(TwofishBlockDecrypt(&cipher, &record, out, 128, back), 128);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 16), plain);
    }
}

TEST(Twofish, ShortKeysArePaddedWithZeros)
{
    const uint8_t shortKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The eight bytes without a value are zero by the rules of the language, which makes this the
    // padded form of shortKey.
    uint8_t padded[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    TwofishKey a;
    TwofishKey b;
    ASSERT_EQ(TwofishMakeKey(&a, eTwofishEncrypt, 64, shortKey), kTwofishSuccess);
    ASSERT_EQ(TwofishMakeKey(&b, eTwofishEncrypt, 128, padded), kTwofishSuccess);
    TwofishCipher cipher;
    TwofishCipherInit(&cipher, eTwofishModeCodebook, nullptr);
    const uint8_t block[16] = {9};
    uint8_t outA[16];
    uint8_t outB[16];
    TwofishBlockEncrypt(&cipher, &a, block, 128, outA);
    TwofishBlockEncrypt(&cipher, &b, block, 128, outB);
    EXPECT_EQ(std::memcmp(outA, outB, 16), 0);
}

TEST(Twofish, ChainingAndOneBitFeedbackRoundTrip)
{
    const uint8_t keyBytes[16] = {0x11, 0x22, 0x33};
    TwofishKey key;
    ASSERT_EQ(TwofishMakeKey(&key, eTwofishEncrypt, 128, keyBytes), kTwofishSuccess);
    uint8_t plain[48];
    for (int i = 0; i < 48; ++i)
        plain[i] = static_cast<uint8_t>(i * 7);

    TwofishCipher codebook;
    TwofishCipherInit(&codebook, eTwofishModeCodebook, nullptr);
    uint8_t single[16];
    TwofishBlockEncrypt(&codebook, &key, plain, 128, single);

    TwofishCipher chain;
    ASSERT_EQ(TwofishCipherInit(&chain, eTwofishModeChaining, nullptr), kTwofishSuccess);
    uint8_t chained[48];
    EXPECT_EQ(TwofishBlockEncrypt(&chain, &key, plain, 384, chained), 384);
    // With a zero vector the first block is the codebook's; the rest differ.
    EXPECT_EQ(std::memcmp(chained, single, 16), 0);
    EXPECT_NE(std::memcmp(chained + 16, single, 16), 0);
    // Enciphering has moved the chaining state on, so it is set back to the starting vector;
    // without this the first block would not come back.
    TwofishCipherInit(&chain, eTwofishModeChaining, nullptr);
    uint8_t back[48];
    EXPECT_EQ(TwofishBlockDecrypt(&chain, &key, chained, 384, back), 384);
    EXPECT_EQ(std::memcmp(back, plain, 48), 0);

    TwofishCipher feedback;
    ASSERT_EQ(TwofishCipherInit(&feedback, eTwofishModeOneBitFeedback, nullptr), kTwofishSuccess);
    uint8_t fed[48] = {};
    // Any number of bits.
    EXPECT_EQ(TwofishBlockEncrypt(&feedback, &key, plain, 45, fed), 45);
    // The feedback register starts as a zero block, so enciphering one in codebook mode gives the
    // first keystream bit. plain[0] is 0, so the first bit of fed must equal that keystream bit
    // itself.
    uint8_t keystream[16];
    const uint8_t zero[16] = {};
    TwofishBlockEncrypt(&codebook, &key, zero, 128, keystream);
    EXPECT_EQ(fed[0] >> 7, (plain[0] >> 7) ^ (keystream[0] >> 7)) << "the first bit against the enciphered register";
    TwofishCipherInit(&feedback, eTwofishModeOneBitFeedback, nullptr);
    uint8_t unfed[48] = {};
    EXPECT_EQ(TwofishBlockDecrypt(&feedback, &key, fed, 45, unfed), 45);
    EXPECT_EQ(std::memcmp(unfed, plain, 5), 0);
    // 45 bits are five whole bytes and five bits more. Bits are taken from the high end, so 0xF8
    // keeps the five that count in the sixth byte.
    EXPECT_EQ(unfed[5] & 0xF8, plain[5] & 0xF8);
}

TEST(Twofish, EveryRefusalHasItsCode)
{
    const uint8_t material[32] = {};
    TwofishKey key;
    EXPECT_EQ(TwofishMakeKey(&key, 2, 128, material), kTwofishBadKeyDirection);
    EXPECT_EQ(TwofishMakeKey(&key, eTwofishEncrypt, 7, material), kTwofishBadKeyMaterial);
    EXPECT_EQ(TwofishMakeKey(&key, eTwofishEncrypt, 264, material), kTwofishBadKeyMaterial);
    EXPECT_EQ(TwofishMakeKey(&key, eTwofishEncrypt, 128, nullptr), kTwofishBadKeyMaterial);
    // The text holds a full 128 bits in hex digits, so it is the format that is refused, not the
    // length.
    EXPECT_EQ(TwofishMakeKey(&key, eTwofishEncrypt, 128, "00112233445566778899AABBCCDDEEFF",
                             TwofishKeyFormat::Text),
              kTwofishBadKeyMaterial);
    EXPECT_EQ(TwofishMakeKey(nullptr, eTwofishEncrypt, 128, material), kTwofishBadKeyInstance);
    // Leaves a valid key for the block calls below, so that a later refusal comes from the one
    // thing it spoils.
    ASSERT_EQ(TwofishMakeKey(&key, eTwofishDecrypt, 128, material), kTwofishSuccess);

    TwofishCipher cipher;
    EXPECT_EQ(TwofishCipherInit(&cipher, 4, nullptr), kTwofishBadCipherMode);
    EXPECT_EQ(TwofishCipherInit(&cipher, eTwofishModeChaining, "00000000000000000000000000000000"),
              kTwofishBadIvMode);
    EXPECT_EQ(TwofishCipherInit(nullptr, eTwofishModeCodebook, nullptr), kTwofishBadCipherInstance);

    uint8_t in[32] = {};
    uint8_t out[32];
    // The two failed setups above must not have made the record usable.
    EXPECT_EQ(TwofishBlockEncrypt(&cipher, &key, in, 128, out), kTwofishBadCipherState) << "never set up";
    ASSERT_EQ(TwofishCipherInit(&cipher, eTwofishModeCodebook, "ignored for the codebook"), kTwofishSuccess);
    EXPECT_EQ(TwofishBlockEncrypt(&cipher, &key, in, 100, out), kTwofishBadInputLength);
    EXPECT_EQ(TwofishBlockEncrypt(&cipher, nullptr, in, 128, out), kTwofishBadKeyInstance);
    EXPECT_EQ(TwofishBlockDecrypt(nullptr, &key, in, 128, out), kTwofishBadCipherInstance);
    // Written straight into the record, past the check in TwofishCipherInit, to show that the
    // block call checks the mode again. It is put back so that the next refusals have a single
    // cause.
    cipher.mode = 7;
    EXPECT_EQ(TwofishBlockEncrypt(&cipher, &key, in, 128, out), kTwofishBadCipherMode);
    cipher.mode = eTwofishModeCodebook;

    // The library cipher has the standard's 16 rounds only.
    key.rounds = 8;
    EXPECT_EQ(TwofishReKey(&key), kTwofishBadKeyInstance);
    key.rounds = kTwofishRounds;
    EXPECT_EQ(TwofishReKey(&key), kTwofishSuccess);
    key.signature = 0;
    EXPECT_EQ(TwofishBlockEncrypt(&cipher, &key, in, 128, out), kTwofishBadKeyInstance);

    // Records off a 4-byte boundary are refused before they are touched.
    alignas(8) unsigned char storage[sizeof(TwofishCipher) + 8] = {};
    // storage is aligned to 8, so one byte further on is never a multiple of 4; the 8 spare bytes
    // keep the record inside the array.
    auto* misaligned = reinterpret_cast<TwofishCipher*>(storage + 1);
    EXPECT_EQ(TwofishCipherInit(misaligned, eTwofishModeCodebook, nullptr), kTwofishBadAlignment);
}

} // namespace
