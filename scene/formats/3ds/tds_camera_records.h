#pragma once

// Cameras of a 3DS database (NAMED_OBJECT chunks holding an N_CAMERA) as
// flat records. The file stores a lens value: lens = 2400 / field of view.

#include "scene/formats/3ds/tds_chunk.h"
#include "scene/formats/3ds/tds_database.h"

#include <cstdint>

struct ThreeDsCamera {
    char name[11];
    ThreeDsPoint position;
    ThreeDsPoint target;
    float roll;
    float fieldOfView;
    uint8_t coneShown;
    float nearRange;
    float farRange;
};

void ThreeDsInitCamera(ThreeDsCamera** ref);
void ThreeDsReleaseCamera(ThreeDsCamera** ref);
uint32_t ThreeDsCameraCount(ThreeDsDatabase* database);
void ThreeDsCameraNames(ThreeDsDatabase* database, ThreeDsNameList** out);
void ThreeDsGetCameraByIndex(ThreeDsDatabase* database, uint32_t n, ThreeDsCamera** ref);
// Nothing for an unknown name; ERR_WRONG_OBJECT for an object that is not a
// camera.
void ThreeDsGetCameraByName(ThreeDsDatabase* database, const char* name, ThreeDsCamera** ref);
// Scene databases only; an object of the camera's name is replaced.
void ThreeDsPutCamera(ThreeDsDatabase* database, const ThreeDsCamera* camera);
void ThreeDsCopyCameraByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name);
void ThreeDsCopyCameraByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t n);
void ThreeDsDeleteCameraByName(ThreeDsDatabase* database, const char* name);
void ThreeDsDeleteCameraByIndex(ThreeDsDatabase* database, uint32_t n);
void ThreeDsReadCamera(ThreeDsChunk* namedObject, ThreeDsCamera** ref);
