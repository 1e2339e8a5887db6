#pragma once

// Textures: from a file, layered from others, or made by a procedure.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"

class ZevTexture : public ZevRegisteredClass<ZevTexture, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

// A texture read from a file; a video connected as its source keeps the
// file names in step with it.
class ZevFileTexture : public ZevRegisteredClass<ZevFileTexture, ZevTexture> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // Null or "" is refused (false, nothing changes).
    bool SetFileName(const char* name);
    bool SetRelativeFileName(const char* name);
    // Never null.
    const char* GetFileName() const { return mFileName.Buffer(); }
    const char* GetRelativeFileName() const { return mRelativeFileName.Buffer(); }
    // The media (video clip) the texture shows; null gives "".
    void SetMediaName(const char* name) { mMediaName = name ? name : ""; }
    const char* GetMediaName() const { return mMediaName.Buffer(); }

private:
    ZevString mFileName;
    ZevString mRelativeFileName;
    ZevString mMediaName;
};

class ZevLayeredTexture : public ZevRegisteredClass<ZevLayeredTexture, ZevTexture> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevProceduralTexture : public ZevRegisteredClass<ZevProceduralTexture, ZevTexture> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
