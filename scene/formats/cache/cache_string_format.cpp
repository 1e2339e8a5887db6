/*
 * Both overloads run one template that retries with larger buffers and assigns the caller's text
 * only on success, so a failure leaves it unchanged.
 */
#include "scene/formats/cache/cache_string_format.h"

#include "scene/core/zev_alloc.h"
#include "scene/formats/cache/cache_format.h"

namespace {

template <typename Char>
bool GrowAndFormat(int initialSize, const Char* format, va_list arguments, std::basic_string<Char>& text)
{
    if (!format)
        return false;
    size_t size = initialSize > 0 ? static_cast<size_t>(initialSize) : static_cast<size_t>(kCacheFormatInitialSize);
    // From 256 the sizes run 256, 512 and so on up to 1048576, which is 13 tries; an initial size
    // above the bound gets none.
    while (size <= kCacheFormatMaxSize) {
        ZevScopedFreePointer block(ZevMalloc(size * sizeof(Char)));
        Char* buffer = static_cast<Char*>(block.Get());
        va_list copy;
        // Formatting consumes the argument list, so each try needs its own copy of it.
        va_copy(copy, arguments);
        const int result = CacheFormatBoundedV(buffer, size, format, copy);
        va_end(copy);
        if (result != -1) {
            if (result <= 0 || buffer[0] == 0)
                return false;
            text.assign(buffer);
            return true;
        }
        size *= 2;
    }
    return false;
}

} // namespace

bool CacheFormatGrowing(int initialSize, const char* format, va_list arguments, std::string& text)
{
    return GrowAndFormat(initialSize, format, arguments, text);
}

bool CacheFormatGrowing(int initialSize, const char16_t* format, va_list arguments, std::u16string& text)
{
    return GrowAndFormat(initialSize, format, arguments, text);
}
