#pragma once

// The Twofish block cipher behind the usual block-cipher reference
// interface: a key record and a cipher record, each marked with a signature
// once set up, and integer results (1, or a negative code below). The cipher
// itself is the one of the system's Nettle library, with the standard's
// tables and 16 rounds. Electronic codebook, cipher-block chaining and
// one-bit cipher feedback are present; key material and initialisation
// vectors given as text are not supported.

#include <nettle/twofish.h>

#include <cstdint>

// "FISH" in memory order.
constexpr uint32_t kTwofishSignature = 0x48534946;
constexpr int kTwofishBlockBits = 128;
constexpr int kTwofishBlockBytes = 16;
constexpr int kTwofishMaxKeyBits = 256;
constexpr int kTwofishRounds = 16;

enum TwofishDirection : uint8_t {
    eTwofishEncrypt = 0,
    eTwofishDecrypt = 1,
};

enum TwofishMode : uint8_t {
    eTwofishModeCodebook = 1,
    eTwofishModeChaining = 2,
    eTwofishModeOneBitFeedback = 3,
};

enum class TwofishKeyFormat {
    Binary,
    // Hexadecimal text: refused.
    Text,
};

enum TwofishResult : int {
    // Key and cipher set-up; the block operations give the bits processed.
    kTwofishSuccess = 1,
    kTwofishBadKeyDirection = -1,
    // Length outside 8 to 256 bits, missing material, or material as text.
    kTwofishBadKeyMaterial = -2,
    // Missing, without signature, or a round count other than 16.
    kTwofishBadKeyInstance = -3,
    kTwofishBadCipherMode = -4,
    // Without signature.
    kTwofishBadCipherState = -5,
    // Not whole blocks (outside one-bit feedback).
    kTwofishBadInputLength = -6,
    kTwofishBadCipherInstance = -7,
    // An initialisation vector as text for a mode that would use it.
    kTwofishBadIvMode = -8,
    kTwofishBadByteOrder = -9,
    // A record not on a 4-byte boundary.
    kTwofishBadAlignment = -10,
};

struct TwofishKey {
    uint8_t direction = eTwofishEncrypt;
    int keyBits = 0;
    int rounds = 0;
    // The key bytes, zero past keyBits.
    uint8_t material[kTwofishMaxKeyBits / 8] = {};
    uint32_t signature = 0;
    twofish_ctx schedule = {};
};

struct TwofishCipher {
    uint8_t mode = 0;
    // The chaining value; zero after set-up, and the caller's to fill.
    uint8_t iv[kTwofishBlockBytes] = {};
    uint32_t signature = 0;
};

// Sets up the key record and computes its schedule.
int TwofishMakeKey(TwofishKey* key, uint8_t direction, int keyBits, const void* material,
                   TwofishKeyFormat format = TwofishKeyFormat::Binary);
// Recomputes the schedule from the record's material.
int TwofishReKey(TwofishKey* key);
int TwofishCipherInit(TwofishCipher* cipher, uint8_t mode, const char* ivText);
// inputBits is a multiple of 128 but in one-bit feedback, where any count
// of bits (most significant first) is processed. Gives inputBits.
int TwofishBlockEncrypt(TwofishCipher* cipher, const TwofishKey* key, const uint8_t* input, int inputBits,
                        uint8_t* output);
int TwofishBlockDecrypt(TwofishCipher* cipher, const TwofishKey* key, const uint8_t* input, int inputBits,
                        uint8_t* output);
