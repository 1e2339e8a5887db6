/*
 * Holds one function pointer for each operation on curve-key implementation objects, null until
 * its setter stores a hook; the getters return it as it stands, so callers must expect null.
 */
#include "scene/animation/zev_curve_key_hooks.h"

namespace {

ZevCurveKeyHooks::CreateHook gCreate = nullptr;
ZevCurveKeyHooks::CopyHook gCopy = nullptr;
ZevCurveKeyHooks::DestroyHook gDestroy = nullptr;

} // namespace

void ZevCurveKeyHooks::SetCreate(CreateHook hook) { gCreate = hook; }
void ZevCurveKeyHooks::SetCopy(CopyHook hook) { gCopy = hook; }
void ZevCurveKeyHooks::SetDestroy(DestroyHook hook) { gDestroy = hook; }
ZevCurveKeyHooks::CreateHook ZevCurveKeyHooks::GetCreate() { return gCreate; }
ZevCurveKeyHooks::CopyHook ZevCurveKeyHooks::GetCopy() { return gCopy; }
ZevCurveKeyHooks::DestroyHook ZevCurveKeyHooks::GetDestroy() { return gDestroy; }
