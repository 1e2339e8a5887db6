/*
 * Implements a string's editing, searching and comparing on top of a derived class that holds the
 * text. The insert, replace and search overloads for a string, a pointer or one character funnel
 * into private ones, where out-of-range positions and empty input are handled. Methods that alter
 * the text work through MutableText() and then call Changed(), so Self is told once the new text
 * is complete; an out-of-range position in Erase or Replace returns before both. Case mapping and
 * predicates receive each unit through Widen().
 */
#pragma once

// The operations the narrow and the wide cache string share, written once
// over the standard string each of them holds. Self is the string class;
// it provides Text() (its standard string) and Touch() (called after every
// change of the text).

#include "scene/core/zev_alloc.h"
#include "scene/formats/cache/cache_char_classes.h"
#include "scene/formats/cache/cache_string_base.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

// Self must derive from this class with itself as the argument, because the helpers cast this to
// Self without a check. Besides Text() and Touch() it needs MutableText(), a default constructor,
// and constructors from a pointer and from a pointer with an int length. PredicateArgument is the
// type in which predicates receive a character.
template <typename Char, typename Self, typename PredicateArgument>
class CacheStringCommon : public CacheStringBase {
public:
    using CharType = Char;
    using StdString = std::basic_string<Char>;
    using Predicate = bool (*)(PredicateArgument);
    static constexpr uint32_t npos = CacheStringBase::npos;

    uint32_t Length() const override { return static_cast<uint32_t>(Text().size()); }
    uint32_t Capacity() const override { return static_cast<uint32_t>(Text().capacity()); }
    // Answers the capacity actually obtained, which may be larger than n.
    uint32_t Reserve(uint32_t n) override
    {
        MutableText().reserve(n);
        return Capacity();
    }
    // This is 0xFFFFFFFE, one below npos, so the largest length stays distinct from the "not
    // found" value.
    uint32_t MaxLength() const override { return static_cast<uint32_t>(-2); }

    // The added virtual operation: appends and returns the string.
    virtual Self& Append(const Self& other)
    {
        MutableText().append(other.Text());
        Changed();
        return AsSelf();
    }

    const Char* CStr() const { return Text().c_str(); }
    // Unchecked; i may be Length() (the terminator).
    uint32_t CharAt(uint32_t i) const { return static_cast<std::make_unsigned_t<Char>>(Text().c_str()[i]); }
    const Char* CharPtrAt(uint32_t i) const { return Text().c_str() + i; }
    // Includes the terminator: a three-character char16_t string gives (3 + 1) * 2 = 8 bytes.
    uint32_t ByteSize() const { return (Length() + 1) * static_cast<uint32_t>(sizeof(Char)); }
    bool IsAscii() const
    {
        return std::all_of(Text().begin(), Text().end(),
                           [](Char c) { return static_cast<std::make_unsigned_t<Char>>(c) < 0x80; });
    }

    Self& Assign(const Self& other)
    {
        if (&other != this) {
            MutableText() = other.Text();
            Changed();
        }
        return AsSelf();
    }
    Self& Assign(const Char* text)
    {
        // A null pointer goes through Safe() and leaves the string empty.
        MutableText() = Safe(text);
        Changed();
        return AsSelf();
    }
    // The temporary Self routes pointer text through the virtual Append, so an override sees it
    // too. The single-character form pushes straight into the text and does not.
    Self& Append(const Char* text) { return Append(Self(Safe(text))); }
    Self& Append(Char c)
    {
        MutableText().push_back(c);
        Changed();
        return AsSelf();
    }
    Self& operator+=(const Self& other) { return Append(other); }

    Self& Prepend(const Self& other) { return Insert(0, other); }
    Self& Prepend(const Char* text) { return Insert(0, text); }
    Self& Prepend(Char c) { return Insert(0, c); }
    Self& Insert(uint32_t position, const Self& other)
    {
        return Insert(position, other.Text().c_str(), other.Length());
    }
    Self& Insert(uint32_t position, const Char* text) { return Insert(position, Safe(text), Measure(Safe(text))); }
    Self& Insert(uint32_t position, Char c) { return Insert(position, &c, 1); }

    Self& Replace(uint32_t position, uint32_t count, const Self& other)
    {
        return Replace(position, count, other.Text().c_str(), other.Length());
    }
    Self& Replace(uint32_t position, uint32_t count, const Char* text)
    {
        return Replace(position, count, Safe(text), Measure(Safe(text)));
    }
    Self& Replace(uint32_t position, uint32_t count, Char c) { return Replace(position, count, &c, 1); }

    // Nothing on an empty string; count is cut to the rest.
    Self& Erase(uint32_t position, uint32_t count = npos)
    {
        if (Text().empty() || position >= Length())
            return AsSelf();
        // The 32-bit npos would become an ordinary count of 4294967295 in a 64-bit size_t, so it
        // is mapped to the standard string's own npos.
        MutableText().erase(position, count == npos ? StdString::npos : count);
        Changed();
        return AsSelf();
    }
    Self Substring(uint32_t position, uint32_t count = npos) const
    {
        if (position >= Length())
            return Self();
        // Limits the count to what follows position: on "abcdef", position 4 with count 10 leaves
        // 2 and gives "ef". The subtraction cannot wrap, because position is below Length() here.
        const uint32_t available = Length() - position;
        return Self(Text().c_str() + position, static_cast<int>(count < available ? count : available));
    }

    Self& ToUpper()
    {
        for (Char& c : MutableText())
            c = static_cast<Char>(CacheCharToUpper(Widen(c)));
        Changed();
        return AsSelf();
    }
    Self& ToLower()
    {
        for (Char& c : MutableText())
            c = static_cast<Char>(CacheCharToLower(Widen(c)));
        Changed();
        return AsSelf();
    }

    Self& TrimLeft(Char c)
    {
        const size_t first = Text().find_first_not_of(c);
        // When the text holds nothing but c, or is empty, no first character is found and
        // everything is erased.
        MutableText().erase(0, first == StdString::npos ? StdString::npos : first);
        Changed();
        return AsSelf();
    }
    Self& TrimRight(Char c)
    {
        const size_t last = Text().find_last_not_of(c);
        // Erases from just after the last character to keep: for "a//" and '/', last is 0 and the
        // erase starts at 1. Without such a character it starts at 0 and empties the text.
        MutableText().erase(last == StdString::npos ? 0 : last + 1);
        Changed();
        return AsSelf();
    }
    Self& TrimLeft()
    {
        auto& text = MutableText();
        const auto first = std::find_if(text.begin(), text.end(), [](Char c) { return !CacheCharIsSpace(Widen(c)); });
        text.erase(text.begin(), first);
        Changed();
        return AsSelf();
    }
    Self& TrimRight()
    {
        auto& text = MutableText();
        // The emptiness test must come first, since back() on an empty string is undefined.
        while (!text.empty() && CacheCharIsSpace(Widen(text.back())))
            text.pop_back();
        Changed();
        return AsSelf();
    }

    void Swap(Self& other)
    {
        MutableText().swap(other.MutableText());
        // Both strings now hold different text, so both have to be told.
        Changed();
        other.Changed();
    }

    // Ordinal: code units as unsigned values; a proper prefix sorts first.
    int Compare(const Self& other) const { return CompareUnits(Text(), other.Text()); }
    // Compares lowered copies, so neither string is modified and no Touch() results.
    int CompareNoCase(const Self& other) const { return CompareUnits(Lowered(Text()), Lowered(other.Text())); }

    uint32_t Find(const Self& needle, uint32_t start = 0) const { return Find(needle.Text(), start); }
    uint32_t Find(const Char* needle, uint32_t start = 0) const { return Find(StdString(Safe(needle)), start); }
    uint32_t Find(Char c, uint32_t start = 0) const { return Find(StdString(1, c), start); }
    uint32_t FindLast(const Self& needle, uint32_t start = npos) const { return FindLast(needle.Text(), start); }
    uint32_t FindLast(const Char* needle, uint32_t start = npos) const
    {
        return FindLast(StdString(Safe(needle)), start);
    }
    uint32_t FindLast(Char c, uint32_t start = npos) const { return FindLast(StdString(1, c), start); }

    uint32_t FindIf(Predicate predicate, uint32_t start = 0) const
    {
        for (uint32_t i = start; i < Length(); ++i) {
            if (predicate(Widen(Text()[i])))
                return i;
        }
        return npos;
    }
    uint32_t FindLastIf(Predicate predicate, uint32_t start = npos) const
    {
        if (Text().empty())
            return npos;
        // A start past the end, npos included, is cut to the last index, so the search begins on a
        // real character.
        uint32_t i = start == npos || start > LastIndex() ? LastIndex() : start;
        for (;; --i) {
            if (predicate(Widen(Text()[i])))
                return i;
            // Index 0 is tested before the loop decrements; otherwise the unsigned i would wrap to
            // 4294967295 and the loop would go on.
            if (i == 0)
                return npos;
        }
    }

    bool operator==(const Self& other) const { return Compare(other) == 0; }
    bool operator!=(const Self& other) const { return Compare(other) != 0; }
    bool operator<(const Self& other) const { return Compare(other) < 0; }
    bool operator<=(const Self& other) const { return Compare(other) <= 0; }
    bool operator>(const Self& other) const { return Compare(other) > 0; }
    bool operator>=(const Self& other) const { return Compare(other) >= 0; }
    Self operator+(const Self& other) const
    {
        Self result(AsSelf());
        result.Append(other);
        return result;
    }

protected:
    CacheStringCommon() = default;

    // The cast selects Self's own Text(). Self has to declare it, and MutableText() likewise, or
    // the name would resolve to this function again and recurse without end.
    const StdString& Text() const { return static_cast<const Self*>(this)->Text(); }
    StdString& MutableText() { return static_cast<Self*>(this)->MutableText(); }
    void Changed() { static_cast<Self*>(this)->Touch(); }
    Self& AsSelf() { return *static_cast<Self*>(this); }
    const Self& AsSelf() const { return *static_cast<const Self*>(this); }

    static const Char* Safe(const Char* text)
    {
        // Static storage keeps the empty text valid after the return, so callers can hold the
        // pointer while they use it.
        static const Char empty[1] = {0};
        return text ? text : empty;
    }
    static uint32_t Measure(const Char* text) { return static_cast<uint32_t>(std::char_traits<Char>::length(text)); }
    static PredicateArgument Widen(Char c)
    {
        // Goes through the unsigned type first: where char is signed, byte 0xE9 would otherwise be
        // widened as -23 instead of 233.
        return static_cast<PredicateArgument>(static_cast<std::make_unsigned_t<Char>>(c));
    }
    static StdString Lowered(StdString text)
    {
        for (Char& c : text)
            c = static_cast<Char>(CacheCharToLower(Widen(c)));
        return text;
    }
    // Answers exactly -1, 0 or 1. The length decides only when the common part is equal, so "ab"
    // sorts before "abc" but after "aac".
    static int CompareUnits(const StdString& a, const StdString& b)
    {
        const size_t common = std::min(a.size(), b.size());
        for (size_t i = 0; i < common; ++i) {
            const auto x = static_cast<std::make_unsigned_t<Char>>(a[i]);
            const auto y = static_cast<std::make_unsigned_t<Char>>(b[i]);
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

    // A copy of the text with its terminator in a block from ZevMalloc.
    Char* DuplicateText() const
    {
        // Counts bytes, not characters, and adds one unit so that the copy includes the
        // terminator. The caller owns the block.
        const size_t bytes = (Text().size() + 1) * sizeof(Char);
        auto* copy = static_cast<Char*>(ZevMalloc(bytes));
        std::memcpy(copy, Text().c_str(), bytes);
        return copy;
    }

private:
    Self& Insert(uint32_t position, const Char* text, uint32_t count)
    {
        // A position past the end is cut to the length, so the text is appended: position 10 in
        // "abc" inserts at 3. The standard insert would throw for it.
        MutableText().insert(std::min<size_t>(position, Text().size()), text, count);
        Changed();
        return AsSelf();
    }
    Self& Replace(uint32_t position, uint32_t count, const Char* text, uint32_t length)
    {
        // Unlike Insert, a position past the end changes nothing, while one equal to Length()
        // appends. The standard replace cuts count to the rest: on "abcdef", position 4, count 10
        // and "X" give "abcdX".
        if (position > Length())
            return AsSelf();
        MutableText().replace(position, count == npos ? StdString::npos : count, text, length);
        Changed();
        return AsSelf();
    }
    uint32_t Find(const StdString& needle, uint32_t start) const
    {
        // An empty needle is not found, whereas the standard find would report a match at start.
        if (Text().empty() || needle.empty())
            return npos;
        const size_t at = Text().find(needle, start);
        return at == StdString::npos ? npos : static_cast<uint32_t>(at);
    }
    uint32_t FindLast(const StdString& needle, uint32_t start) const
    {
        if (Text().empty() || needle.empty())
            return npos;
        // The start bounds where a match may begin, not where it ends: searching "banana" for "a"
        // from 4 gives 3.
        const size_t at = Text().rfind(needle, start == npos ? StdString::npos : start);
        return at == StdString::npos ? npos : static_cast<uint32_t>(at);
    }
};
