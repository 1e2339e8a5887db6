#pragma once

// The toolkit's byte string: one pointer to an exact-size block from the
// allocation hooks (text plus terminator), or to a shared static empty text.
// Bytes are never interpreted: lengths, indices and ordering are in bytes.

#include <cstddef>

class ZevString {
public:
    ZevString();
    ZevString(const ZevString& other);
    ZevString(ZevString&& other) noexcept;
    ZevString(const char* text);
    // Exactly count bytes, zero bytes included, then a terminator.
    ZevString(const char* bytes, size_t count);
    ZevString(char c, size_t count);
    explicit ZevString(int value);
    explicit ZevString(float value);
    explicit ZevString(double value);
    ~ZevString();

    size_t GetLength() const;
    size_t Size() const { return GetLength(); }
    bool IsEmpty() const;
    ZevString& Clear();

    // Out of range gives a scratch byte that is zero on every call.
    char& operator[](int index);
    char operator[](int index) const;

    // The writable buffer of an empty string is a scratch byte, never the
    // shared empty text.
    char* Buffer();
    const char* Buffer() const { return mText; }
    operator const char*() const { return mText; }

    void Swap(ZevString& other);

    ZevString& operator=(const ZevString& other);
    ZevString& operator=(ZevString&& other) noexcept;
    ZevString& operator=(const char* text);
    ZevString& operator=(char c);
    ZevString& operator=(int value);
    ZevString& operator=(float value);
    ZevString& operator=(double value);
    // The first min(count, strlen(text)) bytes; null makes the string empty.
    ZevString& Assign(const char* text, size_t count);

    ZevString& operator+=(const ZevString& other);
    ZevString& operator+=(char c);
    ZevString& operator+=(const char* text);
    ZevString& operator+=(int value);
    ZevString& operator+=(float value);
    ZevString& operator+=(double value);
    // Up to count bytes or the terminator; a null text or zero count empties
    // the string.
    ZevString& Append(const char* text, size_t count);

    bool operator==(const ZevString& other) const;
    bool operator!=(const ZevString& other) const;
    bool operator<(const ZevString& other) const;
    bool operator<=(const ZevString& other) const;
    bool operator>(const ZevString& other) const;
    bool operator>=(const ZevString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const;
    bool operator<(const char* text) const;
    bool operator<=(const char* text) const;
    bool operator>(const char* text) const;
    bool operator>=(const char* text) const;

    // -1, 0 or 1 in unsigned byte order; null counts as the empty text.
    int Compare(const char* text) const;
    // Difference of the first ASCII-lowercased bytes that differ.
    int CompareNoCase(const char* text) const;

    ZevString ToUpper() const;
    ZevString ToLower() const;
    ZevString Mid(size_t start, size_t count) const;
    ZevString Mid(size_t start) const;
    ZevString Left(size_t count) const;
    ZevString Right(size_t count) const;
    // side 0 pads on the right, 1 on the left, 2 on both (extra byte right).
    ZevString Pad(int side, size_t size, char fill = ' ') const;
    // side 0 trailing, 1 leading, 2 both; character 0 means white space.
    ZevString Trim(int side = 2, char c = 0) const;

    int Find(char c, size_t start = 0) const;
    int Find(const char* pattern, size_t start = 0) const;
    int ReverseFind(char c) const;
    int FindOneOf(const char* set, size_t start = 0) const;

    bool FindAndReplace(const char* pattern, const char* replacement, size_t start = 0);
    // Inserted text is never searched again; true when anything was replaced.
    bool ReplaceAll(const char* pattern, const char* replacement);
    bool ReplaceAllChars(char from, char to);

    int GetTokenCount(const char* delimiters) const;
    ZevString GetToken(int index, const char* delimiters) const;

private:
    void SetBytes(const char* bytes, size_t count);
    void AppendBytes(const char* bytes, size_t count);
    void ReleaseBlock();
    bool IsShared() const;
    ZevString Copy(size_t count, size_t start) const;
    // Replaces the first match at or after start; gives the resume position.
    bool ReplaceStep(const char* pattern, const char* replacement, size_t start, size_t* resume);

    char* mText;
};

ZevString operator+(const ZevString& a, const ZevString& b);
ZevString operator+(const ZevString& a, char b);
ZevString operator+(char a, const ZevString& b);
ZevString operator+(const ZevString& a, const char* b);
ZevString operator+(const char* a, const ZevString& b);
ZevString operator+(const ZevString& a, int b);
ZevString operator+(int a, const ZevString& b);
ZevString operator+(const ZevString& a, float b);
ZevString operator+(float a, const ZevString& b);
ZevString operator+(const ZevString& a, double b);
ZevString operator+(double a, const ZevString& b);

bool operator==(const char* a, const ZevString& b);
bool operator!=(const char* a, const ZevString& b);
bool operator<(const char* a, const ZevString& b);
bool operator<=(const char* a, const ZevString& b);
bool operator>(const char* a, const ZevString& b);
bool operator>=(const char* a, const ZevString& b);

// Case changes of plain ASCII letters; other bytes stay.
inline char ZevAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ZevAsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
