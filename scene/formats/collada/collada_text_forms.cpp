// Vectors and matrices as COLLADA element text ("%f", six decimals), file
// names as the references the format holds.

#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_affine_matrix.h"

#include <cctype>
#include <cstring>

ZevString ColladaSupport::VectorToText(const ZevVector4& vector)
{
    ZevString text(vector[0]);
    for (int i = 1; i < 4; ++i) {
        text += ' ';
        text += ZevString(vector[i]);
    }
    return text;
}

ZevString ColladaSupport::AffineMatrixToText(const ZevAffineMatrix& matrix)
{
    ZevString text;
    for (int column = 0; column < 4; ++column) {
        if (column > 0)
            text += ' ';
        text += VectorToText(matrix.GetColumn(column));
    }
    return text;
}

ZevString ColladaSupport::MatrixToText(const ZevDouble4x4& matrix)
{
    // Column by column of the toolkit's matrix is COLLADA's row order.
    ZevString text;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            text += ZevString(matrix[row].mData[column]);
            text += (column == 3 && row == 3) ? '\n' : ' ';
        }
    }
    return text;
}

ZevString ColladaSupport::EncodeUrlEscapes(const ZevString& text)
{
    // What a path may hold as it is; every other byte (blanks, "%", "#",
    // "?", control and non-ASCII bytes) is written "%XX".
    static const char kKept[] = "-._~/:@!$&'()*+,;=";
    static const char kDigits[] = "0123456789ABCDEF";
    ZevString result;
    for (const char* p = text.Buffer(); *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (std::isalnum(byte) || std::strchr(kKept, *p)) {
            result += *p;
        } else {
            result += '%';
            result += kDigits[byte >> 4];
            result += kDigits[byte & 15];
        }
    }
    return result;
}

bool ColladaSupport::StartsWithDriveBar(const ZevString& path)
{
    return path.GetLength() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == '|';
}

ZevString ColladaSupport::FileReference(const ZevString& path)
{
    ZevString named = path;
    // An old form of a drive letter; any other "|" is the name's own.
    if (StartsWithDriveBar(named))
        named[1] = ':';
    // The reference's host is empty: a drive letter follows a third "/".
    const bool drive = named.GetLength() >= 2 && named[1] == ':';
    return (drive ? "file:///" : "file://") + EncodeUrlEscapes(named);
}

namespace {

bool ColladaIsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

ZevString ColladaSupport::WithoutLayout(const ZevString& text)
{
    const char* begin = text.Buffer();
    const char* end = begin + text.GetLength();
    const char* first = begin;
    bool lineBreak = false;
    for (; first < end && ColladaIsXmlBlank(*first); ++first)
        lineBreak = lineBreak || *first == '\n' || *first == '\r';
    if (!lineBreak)
        first = begin;
    const char* last = end;
    lineBreak = false;
    for (; last > first && ColladaIsXmlBlank(last[-1]); --last)
        lineBreak = lineBreak || last[-1] == '\n' || last[-1] == '\r';
    if (!lineBreak)
        last = end;
    return ZevString(first, static_cast<size_t>(last - first));
}
