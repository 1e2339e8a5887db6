#pragma once

// Whole-file conversions between PC2 point caches and MC caches. Both
// answer false and report nothing; the point-cache object words the
// message.

// Writes an MC cache <directory><baseName> with one "Points" channel of
// double vectors named after the PC2 file; sample i lies at
// (i x sample rate + start frame) x ticks per frame.
bool ConvertPC2ToMCCache(const char* pc2Path, const char* directory, const char* baseName, int layout,
                           const char* format, int ticksPerFrame);

// Writes one vector channel of <directory><baseName>.xml as a PC2 file.
// Everything is checked before the PC2 file is touched, and the file is
// written beside its place and renamed over it only when complete, so a
// failure leaves an existing PC2 file whole.
bool ConvertMCCacheToPC2(const char* pc2Path, const char* directory, const char* baseName, int channel,
                           int ticksPerSample);
