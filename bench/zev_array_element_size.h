#pragma once
// Bytes per element of a binary ZEV array by its type code, for the
// benchmarks that walk a file's arrays without the toolkit (0: not an array).
inline int ZevArrayElementBytes(char code)
{
    switch (code) {
    case 'b':
    case 'c':
        return 1;
    case 'h':
        return 2;
    case 'i':
    case 'f':
        return 4;
    case 'd':
    case 'l':
        return 8;
    default:
        return 0;
    }
}
