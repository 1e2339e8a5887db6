/*
 * Joins rename lists by copying the records, then releasing the source's storage.
 */
#include "scene/formats/zev6/zev6_write_lists.h"

void Zev6DocumentRenameList::Append(Zev6DocumentRenameList& other)
{
    mRecords.insert(mRecords.end(), other.mRecords.begin(), other.mRecords.end());
    other.Release();
}
