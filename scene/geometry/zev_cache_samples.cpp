// Reading and writing samples of an open point cache, converting between
// toolkit and cache time and between the element types.

#include "scene/geometry/zev_cache.h"

#include "scene/geometry/zev_cache_backends.h"
#include "scene/geometry/zev_cache_status.h"

#include <cmath>
#include <cstring>

using namespace zev_cache_status;

namespace {

// The Read and Write overloads that take a sample index use these for an index beyond int range, a
// refused buffer and a failed file call alike.
const char kReadError[] = "Error reading sample data";
const char kWriteError[] = "Error writing sample data";

// Buffers sized from cache contents stay below this many bytes.
constexpr uint64_t kMaxBufferBytes = uint64_t(INT32_MAX);

// values x elementSize bytes when that stays below the cap, else 0.
size_t CheckedBytes(uint64_t values, uint64_t elementSize)
{
    // The multiplication is checked before the comparison because a wrapped product could look
    // small enough. 300,000,000 doubles need 2,400,000,000 bytes, over the cap of 2,147,483,647,
    // so the result is 0. Zero values give 0 as well, so callers treat an empty request as a
    // refusal.
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(values, elementSize, &bytes) || bytes > kMaxBufferBytes)
        return 0;
    return size_t(bytes);
}

// Casts value by value, so the components of a point stay in their order. Both buffers must hold
// count elements, as nothing is checked here.
template <typename From, typename To>
void Convert(const From* from, To* to, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        to[i] = To(from[i]);
}

// A temporary buffer of count values, refused (null) past the cap.
template <typename T>
T* TemporaryBuffer(ZevArray<T>& array, size_t count)
{
    // The cast to int cannot overflow: count times the element size is already within INT32_MAX,
    // so count is too.
    if (CheckedBytes(count, sizeof(T)) == 0 || !array.Resize(int(count)))
        return nullptr;
    return array.GetArray();
}

// Reads values of the Stored kind and hands them over as Wanted.
template <typename Stored, typename Wanted>
bool ReadConverted(ZevCacheMCFile& file, int channel, int at, unsigned points, size_t values, Wanted* out)
{
    // The channel is first read in its own element type, because its elements differ in size from
    // those of out. When the read fails, out is left untouched.
    ZevArray<Stored> stored;
    Stored* temporary = TemporaryBuffer(stored, values);
    if (!temporary || !file.ReadChannel(channel, at, temporary, points))
        return false;
    Convert(temporary, out, values);
    return true;
}

// The given values as the Stored kind, in the temporary array; null when
// it cannot be had.
template <typename Stored, typename Given>
const Stored* Converted(ZevArray<Stored>& temporary, const Given* data, size_t values)
{
    Stored* converted = TemporaryBuffer(temporary, values);
    if (converted)
        Convert(data, converted, values);
    return converted;
}

} // namespace

// Scalar and vector arrays share a kind because conversion works on single values;
// GetMCComponentCount supplies the number of values per point separately. A type outside the cases
// gets -1.
int ZevCache::ValueKindOf(int dataType)
{
    switch (dataType) {
    case DoubleArray:
    case DoubleVectorArray:
        return eDoubles;
    case FloatArray:
    case FloatVectorArray:
        return eFloats;
    case Int32Array:
        return eInts;
    default:
        return -1;
    }
}

bool ZevCache::PrepareReadBuffer(int elementSize, int components, int points, bool conversionNeeded)
{
    if (elementSize <= 0 || components <= 0 || points <= 0)
        return false;
    // Two positive ints multiplied in 64 bits cannot overflow. With 3 components and 1000 points
    // of double this is 3000 values, so 24,000 bytes in mReadBytes and 3000 floats in mConverted.
    const uint64_t values = uint64_t(components) * uint64_t(points);
    // A read of the same shape finds both buffers large enough and
    // allocates nothing; one of the same shape that now needs converting
    // still gets its conversion buffer.
    const size_t bytes = CheckedBytes(values, uint64_t(elementSize));
    // The second test bounds the float copy, which needs more room than the source when elements
    // are smaller than 4 bytes, and it keeps the casts of values below in range.
    if (bytes == 0 || CheckedBytes(values, sizeof(float)) == 0)
        return false;
    // The buffers only grow.
    if (bytes > size_t(mReadBytes.GetCount()) && !mReadBytes.Resize(int(bytes)))
        return false;
    mElementSize = elementSize;
    mComponents = components;
    mPoints = points;
    mValueCount = unsigned(values);
    // Once a conversion buffer exists it is grown along with the shape, even for a read that does
    // not convert. Before the first conversion it stays unallocated.
    if ((conversionNeeded || mConverted.GetCount() > 0) && values > uint64_t(mConverted.GetCount()) &&
        !mConverted.Resize(int(values)))
        return false;
    return true;
}

// Dispatches on the file format and hands out a pointer into the cache's own buffers, which later
// calls reuse, so callers must copy what they want to keep. Passing null data asks for the count
// alone. The count is in floats, not points: 100 points of 3 components give 300.
bool ZevCache::Read(float** data, unsigned& count, const ZevTime* time, int channel)
{
    bool read = false;
    count = 0;
    if (time) {
        switch (GetCacheFileFormat()) {
        case FormatPC2:
            read = ReadPC2Generic(data, count, *time);
            break;
        case FormatMC:
            read = ReadMCGeneric(data, count, *time, channel);
            break;
        case FormatAlembic:
            read = ReadAlembicGeneric(data, count, *time, channel);
            break;
        default:
            break;
        }
    }
    // A null time, an unlisted format and a failed read all end the same way, so the caller is not
    // left with a pointer from an earlier call.
    if (!read) {
        if (data)
            *data = nullptr;
        count = 0;
    }
    return read;
}

bool ZevCache::ReadPC2Generic(float** data, unsigned& count, const ZevTime& time)
{
    if (!mPC2File || mOpenMode != eRead)
        return false;
    int points = mPC2File->GetPointCount();
    if (points <= 0 || !PrepareReadBuffer(4, 3, points, false))
        return false;
    if (data) {
        // Sample 0 holds the start frame: frames are counted from there.
        const int64_t ticksPerFrame = ZevTime::GetTicksPerFrame(0);
        const int64_t frame = ticksPerFrame == 0 ? 0 : time.Get() / ticksPerFrame;
        const double start = std::round(double(mPC2File->GetStartFrame()));
        // With a start frame of 10, a time in frame 12 gives index 2. A frame before the start, or
        // at or past the sample count, is refused rather than clamped. The negated comparison
        // below also rejects a NaN.
        const double index = double(frame) - start;
        if (!(index >= 0.0) || index >= double(mPC2File->GetSampleCount()))
            return false;
        float* values = reinterpret_cast<float*>(mReadBytes.GetArray());
        if (!mPC2File->ReadSample(int(index), values, points))
            return false;
        *data = values;
    }
    count = mValueCount;
    return true;
}

bool ZevCache::ReadMCGeneric(float** data, unsigned& count, const ZevTime& time, int channel)
{
    if (!mMCFile)
        return false;
    int dataType = UnknownData;
    unsigned points = 0;
    const int at = ToMCTime(time);
    // The point count is asked for at the requested time. One over INT32_MAX is refused here
    // because PrepareReadBuffer takes an int, where it would no longer fit.
    if (!mMCFile->GetChannelDataType(channel, dataType) || !mMCFile->GetChannelPointCount(channel, at, points) ||
        points > unsigned(INT32_MAX))
        return false;
    const int components = GetMCComponentCount(dataType);
    if (!PrepareReadBuffer(GetMCElementSize(dataType), components, int(points), !IsMCFloatType(dataType)))
        return false;
    if (data) {
        // The count read is kept apart from the count expected so the two can be compared: a short
        // read would leave older bytes at the end of the reused buffer.
        unsigned pointsRead = points;
        if (!mMCFile->ReadChannel(channel, at, mReadBytes.GetArray(), pointsRead) || pointsRead != points)
            return false;
        const unsigned char* bytes = mReadBytes.GetArray();
        switch (dataType) {
        case DoubleArray:
        case DoubleVectorArray:
            Convert(reinterpret_cast<const double*>(bytes), mConverted.GetArray(), mValueCount);
            *data = mConverted.GetArray();
            break;
        // A float has 24 bits of precision, so integers beyond 16,777,216 can change: 16,777,217
        // comes out as 16,777,216.
        case Int32Array:
            Convert(reinterpret_cast<const int32_t*>(bytes), mConverted.GetArray(), mValueCount);
            *data = mConverted.GetArray();
            break;
        case FloatArray:
        case FloatVectorArray:
            *data = reinterpret_cast<float*>(mReadBytes.GetArray());
            break;
        default:
            return false;
        }
    }
    count = mValueCount;
    return true;
}

bool ZevCache::ReadAlembicGeneric(float** data, unsigned& count, const ZevTime& time, int channel)
{
    if (!mAlembicReader)
        return false;
    const int bytesPerPoint = mAlembicReader->GetPointChannelBytesPerPoint(channel);
    const int components = mAlembicReader->GetPointChannelComponents(channel);
    const int points = mAlembicReader->GetPointChannelPointCount(channel);
    const bool isFloat = mAlembicReader->IsPointChannelFloat(channel);
    // The size of one value follows from the point size: 12 bytes over 3 components gives 4, and
    // 24 over 3 gives 8. A component count of zero or less gives 0, which neither side of the test
    // below accepts.
    const int elementSize = components > 0 ? bytesPerPoint / components : 0;
    // Floats are handed out as they are; doubles are converted. Other
    // element forms cannot be told apart and are refused.
    if (isFloat ? elementSize != 4 : elementSize != 8)
        return false;
    if (!PrepareReadBuffer(elementSize, components, points, !isFloat))
        return false;
    if (data) {
        if (!mAlembicReader->ReadPointChannel(channel, mReadBytes.GetArray(), points, time.Get()))
            return false;
        if (isFloat) {
            *data = reinterpret_cast<float*>(mReadBytes.GetArray());
        } else {
            Convert(reinterpret_cast<const double*>(mReadBytes.GetArray()), mConverted.GetArray(), mValueCount);
            *data = mConverted.GetArray();
        }
    }
    count = mValueCount;
    return true;
}

bool ZevCache::Read(int channel, const ZevTime* time, double* buffer, unsigned pointCount, ZevStatus* status)
{
    return ReadMC(channel, time, buffer, eDoubles, pointCount, status);
}

// Fills the caller's buffer, which must have room for pointCount times the channel's components.
// Of the three overloads that take a channel and a caller's buffer, only this one has an Alembic
// path; the double and int ones go straight to ReadMC.
bool ZevCache::Read(int channel, const ZevTime* time, float* buffer, unsigned pointCount, ZevStatus* status)
{
    Clear(status);
    if (GetCacheFileFormat() != FormatAlembic)
        return ReadMC(channel, time, buffer, eFloats, pointCount, status);
    if (!mAlembicReader) {
        Fail(status, kNotOpened);
        return false;
    }
    if (!buffer || !time || pointCount > unsigned(INT32_MAX)) {
        FailCode(status, ZevStatus::kInvalidParameter);
        return false;
    }
    // The reader writes the channel's own elements: doubles go through a
    // buffer of their size, never straight into the floats.
    const int components = mAlembicReader->GetPointChannelComponents(channel);
    const int bytesPerPoint = mAlembicReader->GetPointChannelBytesPerPoint(channel);
    const bool isFloat = mAlembicReader->IsPointChannelFloat(channel);
    // The whole point size must match: 3 components take exactly 12 bytes as floats or 24 as
    // doubles. With any other size, a buffer sized from the component count would not fit what the
    // reader writes.
    if (components <= 0 || bytesPerPoint != components * (isFloat ? 4 : 8)) {
        FailCode(status, ZevStatus::kUnknownError);
        return false;
    }
    if (isFloat)
        return mAlembicReader->ReadPointChannel(channel, buffer, int(pointCount), time->Get());
    const size_t values = size_t(pointCount) * size_t(components);
    ZevArray<double> doubles;
    double* temporary = TemporaryBuffer(doubles, values);
    if (!temporary || !mAlembicReader->ReadPointChannel(channel, temporary, int(pointCount), time->Get()))
        return false;
    Convert(temporary, buffer, values);
    return true;
}

bool ZevCache::Read(int channel, const ZevTime* time, int* buffer, unsigned pointCount, ZevStatus* status)
{
    return ReadMC(channel, time, buffer, eInts, pointCount, status);
}

// Reads straight into the buffer when the kinds match, converts between float and double, and
// refuses other pairings, so an int buffer can be filled only from an Int32Array channel.
bool ZevCache::ReadMC(int channel, const ZevTime* time, void* buffer, EValueKind kind, unsigned pointCount,
                      ZevStatus* status)
{
    Clear(status);
    ZevCacheMCFile* file = OpenMCFile(status);
    if (!file)
        return false;
    if (!buffer || !time) {
        FailCode(status, ZevStatus::kInvalidParameter);
        return false;
    }
    int dataType = UnknownData;
    if (!file->GetChannelDataType(channel, dataType))
        return false;
    const size_t values = size_t(pointCount) * size_t(GetMCComponentCount(dataType));
    const int at = ToMCTime(*time);
    unsigned points = pointCount;
    const int stored = ValueKindOf(dataType);
    if (stored == kind)
        return file->ReadChannel(channel, at, buffer, points);
    if (kind == eDoubles && stored == eFloats)
        return ReadConverted<float>(*file, channel, at, points, values, static_cast<double*>(buffer));
    if (kind == eFloats && stored == eDoubles)
        return ReadConverted<double>(*file, channel, at, points, values, static_cast<float*>(buffer));
    FailCode(status, ZevStatus::kUnknownError);
    return false;
}

bool ZevCache::Read(unsigned sampleIndex, double* buffer, unsigned pointCount, ZevStatus* status)
{
    if (!CanUsePC2(eRead, status))
        return false;
    // The limits come before GrowScratch so that the multiplication by 3 and the int casts below
    // stay in range; the largest point count that passes is 715,827,882.
    if (!buffer || pointCount > unsigned(INT32_MAX / 3) || sampleIndex > unsigned(INT32_MAX) ||
        !GrowScratch(size_t(pointCount) * 3)) {
        Fail(status, kReadError);
        return false;
    }
    int points = int(pointCount);
    if (!mPC2File->ReadSample(int(sampleIndex), mScratch.GetArray(), points)) {
        Fail(status, kReadError);
        return false;
    }
    Convert(mScratch.GetArray(), buffer, size_t(pointCount) * 3);
    Clear(status);
    return true;
}

// Opens a block of writes at one time: call this, then Write for the channels, then EndWriteAt.
// mWriteBegun carries the state to WriteMC, and a failed BeginWrite leaves it false.
bool ZevCache::BeginWriteAt(const ZevTime* time, ZevStatus* status)
{
    Clear(status);
    ZevCacheMCFile* file = OpenMCFile(status);
    if (!file)
        return false;
    if (mOpenMode != eWrite) {
        Fail(status, kInvalidOpenFlag);
        return false;
    }
    if (!time) {
        FailCode(status, ZevStatus::kInvalidParameter);
        return false;
    }
    mWriteBegun = file->BeginWrite(ToMCTime(*time));
    return mWriteBegun;
}

bool ZevCache::EndWriteAt(ZevStatus* status)
{
    Clear(status);
    ZevCacheMCFile* file = OpenMCFile(status);
    if (!file)
        return false;
    if (mOpenMode != eWrite) {
        Fail(status, kInvalidOpenFlag);
        return false;
    }
    file->EndWrite();
    // From here on WriteMC again opens and closes a block by itself, which it does only when the
    // file has no more than one channel.
    mWriteBegun = false;
    Clear(status);
    return true;
}

bool ZevCache::Write(int channel, const ZevTime* time, const double* data, unsigned pointCount, ZevStatus* status)
{
    return WriteMC(channel, time, data, eDoubles, pointCount, status);
}

bool ZevCache::Write(int channel, const ZevTime* time, const float* data, unsigned pointCount, ZevStatus* status)
{
    return WriteMC(channel, time, data, eFloats, pointCount, status);
}

bool ZevCache::Write(int channel, const ZevTime* time, const int* data, unsigned pointCount, ZevStatus* status)
{
    return WriteMC(channel, time, data, eInts, pointCount, status);
}

bool ZevCache::WriteMC(int channel, const ZevTime* time, const void* data, EValueKind kind, unsigned pointCount,
                       ZevStatus* status)
{
    Clear(status);
    if (!data || !time) {
        FailCode(status, ZevStatus::kInvalidParameter);
        return false;
    }
    ZevCacheMCFile* file = OpenMCFile(status);
    if (!file)
        return false;
    if (mOpenMode != eWrite) {
        Fail(status, kInvalidOpenFlag);
        return false;
    }
    int dataType = UnknownData;
    if (!file->GetChannelDataType(channel, dataType))
        return false;
    // Without a preceding BeginWriteAt the write brackets itself with BeginWrite and EndWrite.
    // That is refused for several channels, since each Write would then form its own block instead
    // of sharing one.
    const bool ownWrite = !mWriteBegun;
    if (ownWrite && file->GetChannelCount() > 1) {
        Fail(status, "BeginWriteAt not called");
        return false;
    }
    const size_t values = size_t(pointCount) * size_t(GetMCComponentCount(dataType));
    // Both arrays are declared at this level because payload may point into one of them until
    // file->Write has returned.
    ZevArray<float> floats;
    ZevArray<double> doubles;
    const int stored = ValueKindOf(dataType);
    const void* payload = nullptr;
    if (stored == kind)
        payload = data;
    else if (kind == eDoubles && stored == eFloats)
        payload = Converted(floats, static_cast<const double*>(data), values);
    else if (kind == eFloats && stored == eDoubles)
        payload = Converted(doubles, static_cast<const float*>(data), values);
    // Int data for a float or double channel ends here, as does a refused conversion buffer.
    // Stopping before BeginWrite means no block is left open.
    if (!payload) {
        FailCode(status, ZevStatus::kUnknownError);
        return false;
    }
    const int at = ToMCTime(*time);
    if (ownWrite && !file->BeginWrite(at))
        return false;
    const bool written = file->Write(channel, at, payload, pointCount);
    // This runs after a failed Write too, so a block opened here is closed again; one begun by
    // BeginWriteAt is left for EndWriteAt.
    if (ownWrite)
        file->EndWrite();
    return written;
}

bool ZevCache::Write(unsigned sampleIndex, const double* data, ZevStatus* status)
{
    Clear(status);
    if (!data) {
        FailCode(status, ZevStatus::kInvalidParameter);
        return false;
    }
    if (!CanUsePC2(eWrite, status))
        return false;
    // The caller passes no count, so data must hold three doubles for each point the file
    // declares: 300 for 100 points.
    const size_t values = size_t(mPC2File->GetPointCount()) * 3;
    if (!GrowScratch(values) || sampleIndex > unsigned(INT32_MAX)) {
        Fail(status, kWriteError);
        return false;
    }
    Convert(data, mScratch.GetArray(), values);
    if (!mPC2File->WriteSample(int(sampleIndex), mScratch.GetArray())) {
        Fail(status, kWriteError);
        return false;
    }
    return true;
}
