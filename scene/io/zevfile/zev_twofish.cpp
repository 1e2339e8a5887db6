/*
 * Wraps Nettle's Twofish in key and cipher records that are checked before each use.
 * TwofishMakeKey stores the key bytes and has TwofishReKey compute the schedule, while
 * TwofishCipherInit picks the mode and clears the chaining value. Both must have succeeded before
 * a block call, because CheckRecords looks for their signatures. Encrypting and decrypting share
 * Transform, which updates the cipher record's iv in the chaining and feedback modes, so a long
 * message can be processed over several calls in order.
 */
#include "scene/io/zevfile/zev_twofish.h"

#include <cstring>

namespace {

bool IsAligned(const void* record) { return (reinterpret_cast<uintptr_t>(record) & 3u) == 0; }

// The records' words are laid out for the byte order the program was built
// for; a machine that runs it otherwise gets no results.
bool ByteOrderMatches()
{
    // The lowest-addressed byte of the integer 1 is 1 on a little-endian machine and 0 on a
    // big-endian one; the preprocessor picks which of the two the build expects.
    const uint32_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return first == 0;
#else
    return first == 1;
#endif
}

int CheckRecords(const TwofishCipher* cipher, const TwofishKey* key, int inputBits)
{
    // The order matters: pointers are tested for null and alignment before any field is read
    // through them. A null key passes the alignment test and is reported further down as a bad key
    // instance.
    if (!cipher)
        return kTwofishBadCipherInstance;
    if (!IsAligned(cipher) || (key && !IsAligned(key)))
        return kTwofishBadAlignment;
    if (!ByteOrderMatches())
        return kTwofishBadByteOrder;
    if (!key || key->signature != kTwofishSignature)
        return kTwofishBadKeyInstance;
    if (cipher->signature != kTwofishSignature)
        return kTwofishBadCipherState;
    if (cipher->mode < eTwofishModeCodebook || cipher->mode > eTwofishModeOneBitFeedback)
        return kTwofishBadCipherMode;
    if (inputBits < 0 || (cipher->mode != eTwofishModeOneBitFeedback && inputBits % kTwofishBlockBits != 0))
        return kTwofishBadInputLength;
    return kTwofishSuccess;
}

void XorBlock(uint8_t* into, const uint8_t* with)
{
    for (int i = 0; i < kTwofishBlockBytes; ++i)
        into[i] ^= with[i];
}

// One-bit cipher feedback: each bit is the input bit against the top bit of
// the enciphered register; the register then shifts left by one and takes
// in the bit on the ciphered side.
void OneBitFeedback(TwofishCipher* cipher, const TwofishKey* key, const uint8_t* input, int inputBits,
                    uint8_t* output, bool encrypting)
{
    for (int n = 0; n < inputBits; ++n) {
        uint8_t keystream[kTwofishBlockBytes];
        // The register is enciphered in both directions, since decrypting needs the same keystream
        // as encrypting. A whole block operation is spent on each bit, and only the top bit of its
        // first byte is used.
        twofish_encrypt(&key->schedule, kTwofishBlockBytes, keystream, cipher->iv);
        const int byte = n / 8;
        // Bits count from the top of each byte: n = 10 gives byte 1 and mask 0x20.
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (n % 8));
        const bool inBit = (input[byte] & mask) != 0;
        const bool outBit = inBit != ((keystream[0] & 0x80u) != 0);
        // Touches one bit only, so when the count ends inside a byte the remaining bits of that
        // output byte keep their old value.
        output[byte] = static_cast<uint8_t>(outBit ? (output[byte] | mask) : (output[byte] & ~mask));
        // The ciphertext bit is the output when encrypting and the input when decrypting; feeding
        // back the other one would make the two registers drift apart.
        const bool fedBack = encrypting ? outBit : inBit;
        // Runs upwards because each byte needs the top bit of its right neighbour before that
        // neighbour is shifted.
        for (int i = 0; i < kTwofishBlockBytes - 1; ++i)
            cipher->iv[i] = static_cast<uint8_t>((cipher->iv[i] << 1) | (cipher->iv[i + 1] >> 7));
        cipher->iv[kTwofishBlockBytes - 1] =
            static_cast<uint8_t>((cipher->iv[kTwofishBlockBytes - 1] << 1) | (fedBack ? 1u : 0u));
    }
}

} // namespace

int TwofishMakeKey(TwofishKey* key, uint8_t direction, int keyBits, const void* material, TwofishKeyFormat format)
{
    if (!key)
        return kTwofishBadKeyInstance;
    if (!IsAligned(key))
        return kTwofishBadAlignment;
    if (direction != eTwofishEncrypt && direction != eTwofishDecrypt)
        return kTwofishBadKeyDirection;
    if (keyBits < 8 || keyBits > kTwofishMaxKeyBits || !material || format != TwofishKeyFormat::Binary)
        return kTwofishBadKeyMaterial;
    key->direction = direction;
    key->keyBits = keyBits;
    key->rounds = kTwofishRounds;
    std::memset(key->material, 0, sizeof(key->material));
    // A partial byte counts as a whole one: 20 bits copy 3 bytes, and the mask 0xF0 then keeps the
    // upper 4 bits of the last.
    const int bytes = (keyBits + 7) / 8;
    std::memcpy(key->material, material, static_cast<size_t>(bytes));
    // Bits past the length, counted from the top of each byte, are zero.
    if (keyBits % 8 != 0)
        key->material[bytes - 1] &= static_cast<uint8_t>(0xFFu << (8 - keyBits % 8));
    // Has to be set before the call below, which refuses a record without it.
    key->signature = kTwofishSignature;
    return TwofishReKey(key);
}

int TwofishReKey(TwofishKey* key)
{
    if (!key || key->signature != kTwofishSignature)
        return kTwofishBadKeyInstance;
    if (!IsAligned(key))
        return kTwofishBadAlignment;
    if (!ByteOrderMatches())
        return kTwofishBadByteOrder;
    // The library cipher runs the standard's 16 rounds only.
    if (key->rounds != kTwofishRounds)
        return kTwofishBadKeyInstance;
    if (key->keyBits < 8 || key->keyBits > kTwofishMaxKeyBits)
        return kTwofishBadKeyMaterial;
    twofish_set_key(&key->schedule, static_cast<size_t>((key->keyBits + 7) / 8), key->material);
    return kTwofishSuccess;
}

int TwofishCipherInit(TwofishCipher* cipher, uint8_t mode, const char* ivText)
{
    if (!cipher)
        return kTwofishBadCipherInstance;
    if (!IsAligned(cipher))
        return kTwofishBadAlignment;
    if (mode < eTwofishModeCodebook || mode > eTwofishModeOneBitFeedback)
        return kTwofishBadCipherMode;
    // Codebook mode uses no chaining value, so text given there is ignored rather than refused.
    if (ivText && mode != eTwofishModeCodebook)
        return kTwofishBadIvMode;
    cipher->mode = mode;
    // A caller that wants another starting value writes it into iv after this call, as set-up
    // overwrites it.
    std::memset(cipher->iv, 0, sizeof(cipher->iv));
    cipher->signature = kTwofishSignature;
    return kTwofishSuccess;
}

namespace {

int Transform(TwofishCipher* cipher, const TwofishKey* key, const uint8_t* input, int inputBits, uint8_t* output,
              bool encrypting)
{
    const int checked = CheckRecords(cipher, key, inputBits);
    if (checked != kTwofishSuccess)
        return checked;
    const int blocks = inputBits / kTwofishBlockBits;
    const size_t bytes = static_cast<size_t>(blocks) * kTwofishBlockBytes;
    switch (cipher->mode) {
    case eTwofishModeCodebook:
        if (encrypting)
            twofish_encrypt(&key->schedule, bytes, output, input);
        else
            twofish_decrypt(&key->schedule, bytes, output, input);
        break;
    case eTwofishModeChaining:
        for (size_t at = 0; at < bytes; at += kTwofishBlockBytes) {
            uint8_t block[kTwofishBlockBytes];
            // The copy keeps the input block intact when output and input are the same buffer;
            // decrypting still needs the ciphertext after the output has been written.
            std::memcpy(block, input + at, kTwofishBlockBytes);
            if (encrypting) {
                XorBlock(block, cipher->iv);
                twofish_encrypt(&key->schedule, kTwofishBlockBytes, cipher->iv, block);
                std::memcpy(output + at, cipher->iv, kTwofishBlockBytes);
            } else {
                twofish_decrypt(&key->schedule, kTwofishBlockBytes, output + at, block);
                XorBlock(output + at, cipher->iv);
                // The ciphertext just read, not the plaintext, is what the next block is combined
                // with. It stays in the record, so a following call carries on the chain.
                std::memcpy(cipher->iv, block, kTwofishBlockBytes);
            }
        }
        break;
    default:
        OneBitFeedback(cipher, key, input, inputBits, output, encrypting);
        break;
    }
    // Empty input therefore gives 0, which is neither an error code nor kTwofishSuccess; callers
    // should test for negative results.
    return inputBits;
}

} // namespace

// The direction stored in the key is not consulted here or in decryption: the function called
// decides, and one schedule serves both.
int TwofishBlockEncrypt(TwofishCipher* cipher, const TwofishKey* key, const uint8_t* input, int inputBits,
                        uint8_t* output)
{
    return Transform(cipher, key, input, inputBits, output, true);
}

int TwofishBlockDecrypt(TwofishCipher* cipher, const TwofishKey* key, const uint8_t* input, int inputBits,
                        uint8_t* output)
{
    return Transform(cipher, key, input, inputBits, output, false);
}
