#pragma once

// How animation-curve keys obtain, copy and release their implementation
// objects. Set once while the classes are registered, before any curve
// exists; not synchronised.

class ZevAnimCurveKeyImpl;

class ZevCurveKeyHooks {
public:
    using CreateHook = ZevAnimCurveKeyImpl* (*)();
    using CopyHook = ZevAnimCurveKeyImpl* (*)(const ZevAnimCurveKeyImpl* source);
    using DestroyHook = void (*)(ZevAnimCurveKeyImpl* key);

    // Each replaces the previous hook; null clears it.
    static void SetCreate(CreateHook hook);
    static void SetCopy(CopyHook hook);
    static void SetDestroy(DestroyHook hook);
    static CreateHook GetCreate();
    static CopyHook GetCopy();
    static DestroyHook GetDestroy();
};
