#pragma once

// Character classes and case maps of the geometry-cache library, narrow and
// wide. The narrow forms take an int of which only the low byte counts; the
// wide forms take one UTF-16 code unit. All follow the C library's current
// locale, which the library never sets. They also serve as the predicates
// of the strings' FindIf and FindLastIf.

bool CacheCharIsAscii(int c);
bool CacheCharIsUpper(int c);
bool CacheCharIsLower(int c);
bool CacheCharIsDigit(int c);
bool CacheCharIsHexDigit(int c);
bool CacheCharIsAlnum(int c);
bool CacheCharIsAlpha(int c);
bool CacheCharIsPunct(int c);
bool CacheCharIsPrint(int c);
bool CacheCharIsSpace(int c);
bool CacheCharIsGraph(int c);
bool CacheCharIsCntrl(int c);
bool CacheCharIsNewline(int c);
bool CacheCharIsTab(int c);
bool CacheCharIsExtraLetter(int c);

// Wide: the extra letters (U+2103, U+3005, U+309B-U+309E, U+30FC-U+30FE)
// count as letters whatever the locale says.
bool CacheCharIsAscii(char16_t c);
bool CacheCharIsUpper(char16_t c);
bool CacheCharIsLower(char16_t c);
bool CacheCharIsDigit(char16_t c);
bool CacheCharIsHexDigit(char16_t c);
bool CacheCharIsAlnum(char16_t c);
bool CacheCharIsAlpha(char16_t c);
bool CacheCharIsPunct(char16_t c);
bool CacheCharIsPrint(char16_t c);
bool CacheCharIsSpace(char16_t c);
bool CacheCharIsGraph(char16_t c);
bool CacheCharIsCntrl(char16_t c);
bool CacheCharIsNewline(char16_t c);
bool CacheCharIsTab(char16_t c);
bool CacheCharIsExtraLetter(char16_t c);

// Narrow maps take the byte as 0..255 (a negative char would be undefined
// for the C library).
int CacheCharToLower(int c);
int CacheCharToUpper(int c);
// A mapping that leaves the 16-bit range keeps the character.
char16_t CacheCharToLower(char16_t c);
char16_t CacheCharToUpper(char16_t c);

// '?' in both widths: what unconvertible characters become.
char CacheReplacementChar();
char16_t CacheReplacementWideChar();
