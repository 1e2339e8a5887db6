#pragma once

// Sound and video clips, and the layers that group sound clips. A plain
// media clip cannot be created.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_collection.h"

class ZevMediaClip : public ZevRegisteredClass<ZevMediaClip, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevAudio : public ZevRegisteredClass<ZevAudio, ZevMediaClip> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevVideo : public ZevRegisteredClass<ZevVideo, ZevMediaClip> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevAudioLayer : public ZevRegisteredClass<ZevAudioLayer, ZevCollection> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
