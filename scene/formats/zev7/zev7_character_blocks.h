#pragma once

// The blocks of a character record in the order they are written and
// read: single-node blocks with their character node ids, then group
// blocks with their character groups.

struct Zev7CharacterSingleBlock {
    const char* field;
    int nodeId;
};

struct Zev7CharacterGroupBlock {
    const char* field;
    int group;
};

inline constexpr Zev7CharacterSingleBlock kZev7CharacterSingleBlocks[] = {
    {"REFERENCE", 67}, {"LEFT_FLOOR", 68}, {"RIGHT_FLOOR", 69}, {"LEFT_HANDFLOOR", 96}, {"RIGHT_HANDFLOOR", 97}};

inline constexpr Zev7CharacterGroupBlock kZev7CharacterGroupBlocks[] = {
    {"BASE", 0},     {"AUXILIARY", 1}, {"SPINE", 2},     {"NECK", 9},       {"ROLL", 3},  {"SPECIAL", 4},
    {"LEFTHAND", 5}, {"RIGHTHAND", 6}, {"LEFTFOOT", 10}, {"RIGHTFOOT", 11}, {"PROPS", 7}};
