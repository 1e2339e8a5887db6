/*
 * Keeps the process-wide table of functions that make format readers and writers, so the plug-ins
 * here need no link to any format's library. The setters store a function in the slot of its
 * class, and the create functions fetch that slot and call it with the creation record. Slots lie
 * in static storage and start out null, so they must be filled before the first file is opened.
 */
#include "scene/io/zev_io_format_creators.h"

#include <atomic>

namespace {

// Filled once at start-up, read by every import and export.
std::atomic<ZevReaderCreator> gReaderCreators[eZevReaderClassCount];
std::atomic<ZevWriterCreator> gWriterCreators[eZevWriterClassCount];
std::atomic<ZevZev5ReadFromFieldFile> gZev5ReadFromFieldFile{nullptr};
std::atomic<ZevZev5ReadOptionsFromFieldFile> gZev5ReadOptionsFromFieldFile{nullptr};
std::atomic<ZevZev5WriteToFieldFile> gZev5WriteToFieldFile{nullptr};

// The count enumerator is refused too: with 16 reader classes, indexes 0 to 15 pass and 16 would
// lie past the array.
bool IsReaderClass(ZevReaderClass which)
{
    return which >= 0 && which < eZevReaderClassCount;
}

bool IsWriterClass(ZevWriterClass which)
{
    return which >= 0 && which < eZevWriterClassCount;
}

} // namespace

void ZevSetReaderCreator(ZevReaderClass which, ZevReaderCreator creator)
{
    if (IsReaderClass(which))
        gReaderCreators[which].store(creator);
}

ZevReaderCreator ZevGetReaderCreator(ZevReaderClass which)
{
    return IsReaderClass(which) ? gReaderCreators[which].load() : nullptr;
}

void ZevSetWriterCreator(ZevWriterClass which, ZevWriterCreator creator)
{
    if (IsWriterClass(which))
        gWriterCreators[which].store(creator);
}

ZevWriterCreator ZevGetWriterCreator(ZevWriterClass which)
{
    return IsWriterClass(which) ? gWriterCreators[which].load() : nullptr;
}

void ZevSetZev5FieldFileOperations(ZevZev5ReadFromFieldFile read, ZevZev5ReadOptionsFromFieldFile readOptions,
                                   ZevZev5WriteToFieldFile write)
{
    // Three separate stores, not one unit: another thread reading meanwhile could see a mix of old
    // and new functions.
    gZev5ReadFromFieldFile.store(read);
    gZev5ReadOptionsFromFieldFile.store(readOptions);
    gZev5WriteToFieldFile.store(write);
}

ZevZev5ReadFromFieldFile ZevGetZev5ReadFromFieldFile()
{
    return gZev5ReadFromFieldFile.load();
}

ZevZev5ReadOptionsFromFieldFile ZevGetZev5ReadOptionsFromFieldFile()
{
    return gZev5ReadOptionsFromFieldFile.load();
}

ZevZev5WriteToFieldFile ZevGetZev5WriteToFieldFile()
{
    return gZev5WriteToFieldFile.load();
}

ZevFileReader* ZevCreateReaderOfClass(ZevReaderClass which, const ZevReaderCreation& creation)
{
    // Loaded once into a local, so the null test and the call use the same pointer even if the
    // slot changes in between.
    const ZevReaderCreator creator = ZevGetReaderCreator(which);
    return creator ? creator(creation) : nullptr;
}

ZevFileWriter* ZevCreateWriterOfClass(ZevWriterClass which, const ZevWriterCreation& creation)
{
    const ZevWriterCreator creator = ZevGetWriterCreator(which);
    return creator ? creator(creation) : nullptr;
}
