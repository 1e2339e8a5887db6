// One shader file of the dependency processor: finding its "#include"
// directives and writing its copy with the directives pointing at the
// copied files. The bytes come from files: every scan is linear in the
// file's size, and rewriting has a fixed budget of bytes it may go over.

#include "scene/processing/zev_processor_shader_dependency.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_path.h"
#include "scene/processing/zev_confined_folder.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Bytes all replacement passes of one rewrite may go over together.
constexpr size_t kRewriteBudget = 256u << 20;
constexpr char kIncludeKeyword[] = "#include";
constexpr size_t kIncludeKeywordLength = sizeof(kIncludeKeyword) - 1;

// A file's bytes (text mode is plain bytes here) and its text: the bytes
// up to the first NUL.
class ShaderFileBytes {
public:
    ShaderFileBytes() = default;
    ShaderFileBytes(const ShaderFileBytes&) = delete;
    ShaderFileBytes& operator=(const ShaderFileBytes&) = delete;

public:
    ~ShaderFileBytes() { ZevFree(mBytes); }

    bool Read(const char* path)
    {
        const int fd = ZevOpenRegularFile(path);
        if (fd < 0)
            return false;
        // A file that fills the whole buffer counts as too large.
        const bool read = ZevReadWholeFile(fd, ZevProcessorShaderDependency::kMaxShaderFileSize - 1, mBytes, mSize);
        ::close(fd);
        return read;
    }
    const char* Bytes() const { return mBytes; }
    size_t Size() const { return mSize; }
    size_t TextLength() const { return mBytes ? std::strlen(mBytes) : 0; }

private:
    char* mBytes = nullptr;
    size_t mSize = 0;
};

// The first position at or after a start that holds one of a set of bytes.
// Starts that do not decrease reuse the last answer, so a whole scan reads
// each byte once.
class ForwardByteSearch {
public:
    ForwardByteSearch(const char* text, size_t length, const char* set) : mText(text), mLength(length), mSet(set) {}

    // -1 when there is none.
    long long Next(size_t start)
    {
        if (mSearched && start >= mStart && (mFound < 0 || start <= static_cast<size_t>(mFound)))
            return mFound;
        mSearched = true;
        mStart = start;
        mFound = -1;
        for (size_t i = start; i < mLength; ++i) {
            if (std::strchr(mSet, mText[i])) {
                mFound = static_cast<long long>(i);
                break;
            }
        }
        return mFound;
    }

private:
    const char* mText;
    size_t mLength;
    const char* mSet;
    bool mSearched = false;
    size_t mStart = 0;
    long long mFound = -1;
};

enum class Replaced { eNone, eSome, eNoStorage };

// Every occurrence of the pattern, left to right, replaced.
Replaced ReplaceEveryOccurrence(ZevString& text, const ZevString& pattern, const ZevString& replacement)
{
    const size_t patternLength = pattern.GetLength();
    size_t occurrences = 0;
    for (const char* hit = std::strstr(text.Buffer(), pattern.Buffer()); hit;
         hit = std::strstr(hit + patternLength, pattern.Buffer()))
        ++occurrences;
    if (occurrences == 0)
        return Replaced::eNone;
    const size_t replacementLength = replacement.GetLength();
    const size_t length = text.GetLength() - occurrences * patternLength + occurrences * replacementLength;
    ZevScopedFreePointer block(ZevMalloc(length + 1));
    char* out = static_cast<char*>(block.Get());
    if (!out)
        return Replaced::eNoStorage;
    const char* from = text.Buffer();
    for (const char* hit = std::strstr(from, pattern.Buffer()); hit; hit = std::strstr(from, pattern.Buffer())) {
        std::memcpy(out, from, static_cast<size_t>(hit - from));
        out += hit - from;
        std::memcpy(out, replacement.Buffer(), replacementLength);
        out += replacementLength;
        from = hit + patternLength;
    }
    std::strcpy(out, from);
    ZevString result(static_cast<const char*>(block.Get()), length);
    text.Swap(result);
    return Replaced::eSome;
}

// Record pointers by directive text, then by place in the list.
int CompareRecordsByDirective(const void* a, const void* b)
{
    const ZevIncludeRecord* left = *static_cast<const ZevIncludeRecord* const*>(a);
    const ZevIncludeRecord* right = *static_cast<const ZevIncludeRecord* const*>(b);
    const int byText = std::strcmp(left->directive.Buffer(), right->directive.Buffer());
    return byText != 0 ? byText : (left < right ? -1 : (left > right ? 1 : 0));
}

// Marks the first record of every directive text: later records with the
// same text name the same file, and after the first one's pass none of
// their text is left.
bool MarkFirstOfEachDirective(const ZevGrowArray<ZevIncludeRecord>& records, ZevGrowArray<bool>& first)
{
    const int count = records.GetCount();
    if (count == 0)
        return true;
    ZevScopedFreePointer block(ZevMalloc(static_cast<size_t>(count) * sizeof(const ZevIncludeRecord*)));
    const ZevIncludeRecord** order = static_cast<const ZevIncludeRecord**>(block.Get());
    if (!order)
        return false;
    for (int i = 0; i < count; ++i) {
        order[i] = &records[i];
        if (!first.Append(false))
            return false;
    }
    std::qsort(order, static_cast<size_t>(count), sizeof(const ZevIncludeRecord*), CompareRecordsByDirective);
    for (int i = 0; i < count; ++i)
        first[static_cast<int>(order[i] - &records[0])] = i == 0 || order[i]->directive != order[i - 1]->directive;
    return true;
}

} // namespace

bool ZevProcessorShaderDependency::ScanIncludes(const char* path, ZevGrowArray<ZevIncludeRecord>& records,
                                                const ZevExternalRefResolver& resolver)
{
    ShaderFileBytes file;
    if (!file.Read(path))
        return false;
    const char* text = file.Bytes();
    const size_t length = file.TextLength();
    ForwardByteSearch openers(text, length, "<\"");
    ForwardByteSearch quotes(text, length, "\"");
    ForwardByteSearch angles(text, length, ">");
    size_t p = 0;
    while (p + kIncludeKeywordLength < length) {
        if (std::memcmp(text + p, kIncludeKeyword, kIncludeKeywordLength) != 0) {
            ++p;
            continue;
        }
        const long long open = openers.Next(p + kIncludeKeywordLength - 1);
        const long long close = open < 0 ? -1 : (text[open] == '<' ? angles : quotes).Next(static_cast<size_t>(open) + 1);
        if (close < 0) {
            p += kIncludeKeywordLength;
            continue;
        }
        const ZevString name(text + open + 1, static_cast<size_t>(close - open - 1));
        // Names from files are looked up only below the search folders.
        ZevIncludeRecord record;
        if (name.IsEmpty() || !ZevPathUtils::IsRelative(name.Buffer()) ||
            !resolver.ResolveUrl(name.Buffer(), record.resolvedPath))
            return false;
        record.directive = ZevString(text + p, static_cast<size_t>(close) + 1 - p);
        if (!records.Append(record))
            return false;
        p = static_cast<size_t>(close) + 1;
    }
    return true;
}

bool ZevProcessorShaderDependency::WriteRewrittenCopy(const char* source, const char* copy,
                                                      const ZevGrowArray<ZevIncludeRecord>& records)
{
    const ZevString root = RootProcessPath.Get();
    ZevGrowArray<ZevString> directives;
    for (int i = 0; i < records.GetCount(); ++i) {
        const ZevStringHashTable::Node* file = mFiles.Find(records[i].resolvedPath.Buffer());
        if (!file)
            return false;
        ZevString directive("#include \"");
        directive += ZevPathUtils::GetRelativeFilePath(root.Buffer(), file->first.Buffer());
        directive += "\"";
        if (!directives.Append(directive))
            return false;
    }
    ShaderFileBytes file;
    ZevGrowArray<bool> firstOfText;
    if (!file.Read(source) || !MarkFirstOfEachDirective(records, firstOfText))
        return false;

    ZevString text(file.Bytes(), file.TextLength());
    size_t scanned = 0;
    bool changed = false;
    for (int i = 0; i < records.GetCount(); ++i) {
        if (!firstOfText[i] || records[i].directive == directives[i] || text.IsEmpty())
            continue;
        // Past the budget the copy stays as it was.
        scanned += text.GetLength();
        if (scanned > kRewriteBudget)
            return false;
        const Replaced replaced = ReplaceEveryOccurrence(text, records[i].directive, directives[i]);
        if (replaced == Replaced::eNoStorage)
            return false;
        changed = changed || replaced == Replaced::eSome;
    }
    if (!changed)
        return true;
    // The bytes from the first NUL on are not text; they are kept as read.
    const size_t tailStart = file.TextLength();
    const size_t total = text.GetLength() + (file.Size() - tailStart);
    char* block = static_cast<char*>(ZevMalloc(total > 0 ? total : 1));
    if (!block)
        return false;
    std::memcpy(block, text.Buffer(), text.GetLength());
    std::memcpy(block + text.GetLength(), file.Bytes() + tailStart, file.Size() - tailStart);
    ZevConfinedFolder folder;
    const bool written = folder.Open(ZevPathUtils::GetFolderName(copy).Buffer()) &&
                         folder.ReplaceWithBytes(ZevPathUtils::GetFileName(copy, true).Buffer(), block, total);
    ZevFree(block);
    return written;
}
