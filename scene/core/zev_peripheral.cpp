/*
 * Builds the two process-wide peripherals in memory from the allocation hooks, hands them out as
 * base pointers and takes them down again. Creation fills only empty slots and destruction empties
 * them, so both calls can be repeated.
 */
#include "scene/core/zev_peripheral.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_temp_file_peripheral.h"

#include <new>

namespace {

ZevNullPeripheral* gNullPeripheral = nullptr;
ZevTempFilePeripheral* gTempFilePeripheral = nullptr;

template <typename T>
T* CreateWithHooks()
{
    // ZevMalloc storage must return through ZevFree, hence placement new here and the explicit
    // destructor call in DestroyWithHooks.
    return new (ZevMalloc(sizeof(T))) T();
}

template <typename T>
void DestroyWithHooks(T*& object)
{
    if (!object)
        return;
    object->~T();
    ZevFree(object);
    object = nullptr;
}

} // namespace

void ZevCreateGlobalPeripherals()
{
    if (!gTempFilePeripheral)
        gTempFilePeripheral = CreateWithHooks<ZevTempFilePeripheral>();
    if (!gNullPeripheral)
        gNullPeripheral = CreateWithHooks<ZevNullPeripheral>();
}

void ZevDestroyGlobalPeripherals()
{
    DestroyWithHooks(gTempFilePeripheral);
    DestroyWithHooks(gNullPeripheral);
}

ZevPeripheral* ZevGetGlobalNullPeripheral() { return gNullPeripheral; }

ZevPeripheral* ZevGetGlobalTempFilePeripheral() { return gTempFilePeripheral; }
