#pragma once

// External media a scene uses: video (stills, sequences, movies; textures
// and lights show them) and audio clips, and the layers that mix audio
// clips. A plain media clip cannot be created.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/model/zev_collection.h"

#include <cstdint>

class ZevMediaClip : public ZevRegisteredClass<ZevMediaClip, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    ZevStringList GetTypeFlags() const override;

    virtual void Reset();
    // False for null or ""; true otherwise, also when the name is unchanged
    // (then nothing is written).
    virtual bool SetFileName(const char* name);
    virtual bool SetRelativeFileName(const char* name);

    ZevString GetFileName() const { return Path.Get(); }
    ZevString GetRelativeFileName() const { return RelPath.Get(); }
    void SetOriginalFormat(bool value) { mOriginalFormat = value; }
    bool GetOriginalFormat() const { return mOriginalFormat; }
    void SetOriginalFilename(const char* name) { mOriginalFilename = name ? name : ""; }
    const char* GetOriginalFilename() const { return mOriginalFilename.Buffer(); }

    // Alpha is dropped on the way in and reads 1.
    void SetColor(const ZevColor& color);
    ZevColor GetColor() const;
    void SetPlaySpeed(double speed) { PlaySpeed.Set(speed); }
    double GetPlaySpeed() const { return PlaySpeed.Get(); }
    void SetClipIn(const ZevTime& time) { ClipIn.Set(time); }
    ZevTime GetClipIn() const { return ClipIn.Get(); }
    void SetClipOut(const ZevTime& time) { ClipOut.Set(time); }
    ZevTime GetClipOut() const { return ClipOut.Get(); }
    void SetOffset(const ZevTime& time) { Offset.Set(time); }
    ZevTime GetOffset() const { return Offset.Get(); }
    void SetFreeRunning(bool value) { FreeRunning.Set(value); }
    bool GetFreeRunning() const { return FreeRunning.Get(); }
    void SetLoop(bool value) { Loop.Set(value); }
    bool GetLoop() const { return Loop.Get(); }
    void SetMute(bool value) { Mute.Set(value); }
    bool GetMute() const { return Mute.Get(); }
    // 0 disk, 1 memory, 2 disk asynchronously.
    void SetAccessMode(int mode) { AccessMode.Set(mode); }
    int GetAccessMode() const { return AccessMode.Get(); }

    ZevTypedProperty<ZevString> Path;
    ZevTypedProperty<ZevString> RelPath;
    ZevTypedProperty<ZevDouble3> Color;
    ZevTypedProperty<ZevTime> ClipIn;
    ZevTypedProperty<ZevTime> ClipOut;
    ZevTypedProperty<ZevTime> Offset;
    ZevTypedProperty<double> PlaySpeed;
    ZevTypedProperty<bool> FreeRunning;
    ZevTypedProperty<bool> Loop;
    ZevTypedProperty<bool> Mute;
    ZevTypedProperty<int> AccessMode;

private:
    static bool SetName(ZevTypedProperty<ZevString>& property, const char* name);

    bool mOriginalFormat = true;
    ZevString mOriginalFilename;
};

class ZevAudio : public ZevRegisteredClass<ZevAudio, ZevMediaClip> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;
    // Clears the stream facts and makes a fresh "Volume".
    void Reset() override;
    // "Volume" below "AnimFX"; invalid without "AnimFX".
    ZevProperty GetVolumeProperty() const;

    ZevTypedProperty<int> BitRate;
    ZevTypedProperty<int> SampleRate;
    ZevTypedProperty<uint8_t> Channels;
    ZevTypedProperty<ZevTime> Duration;
    ZevProperty AnimFX;

private:
    void CreateAnimFX();
};

class ZevVideo : public ZevRegisteredClass<ZevVideo, ZevMediaClip> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    // Hands its names to what it is connected to as a source.
    bool ConnectNotify(const ZevConnectEvent& event) override;
    void Reset() override;
    // Also the first file texture using the video; always true.
    bool SetFileName(const char* name) override;
    bool SetRelativeFileName(const char* name) override;

    void SetUseMipMap(bool value) { mUseMipMap = value; }
    bool GetUseMipMap() const { return mUseMipMap; }
    void SetImageSequence(bool value) { ImageSequence.Set(value); }
    bool GetImageSequence() const { return ImageSequence.Get(); }
    void SetImageSequenceOffset(int value) { ImageSequenceOffset.Set(value); }
    int GetImageSequenceOffset() const { return ImageSequenceOffset.Get(); }
    double GetFrameRate() const { return FrameRate.Get(); }
    int GetLastFrame() const { return LastFrame.Get(); }
    int GetWidth() const { return Width.Get(); }
    int GetHeight() const { return Height.Get(); }
    void SetStartFrame(int frame) { StartFrame.Set(frame); }
    int GetStartFrame() const { return StartFrame.Get(); }
    void SetStopFrame(int frame) { StopFrame.Set(frame); }
    int GetStopFrame() const { return StopFrame.Get(); }
    // 0 none, 1 fields, 2 half even, 3 half odd, 4 full even, 5 full odd.
    void SetInterlaceMode(int mode) { InterlaceMode.Set(mode); }
    int GetInterlaceMode() const { return InterlaceMode.Get(); }

    ZevTypedProperty<bool> ImageSequence;
    ZevTypedProperty<int> ImageSequenceOffset;
    ZevTypedProperty<double> FrameRate;
    ZevTypedProperty<int> LastFrame;
    ZevTypedProperty<int> Width;
    ZevTypedProperty<int> Height;
    ZevTypedProperty<int> StartFrame;
    ZevTypedProperty<int> StopFrame;
    ZevTypedProperty<int> InterlaceMode;

private:
    bool mUseMipMap = false;
};

class ZevAudioLayer : public ZevRegisteredClass<ZevAudioLayer, ZevCollection> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;
    // Writes the defaults back.
    void Reset();

    ZevTypedProperty<bool> Mute;
    ZevTypedProperty<bool> Solo;
    ZevTypedProperty<bool> Lock;
    ZevTypedProperty<double> Volume;
    ZevTypedProperty<ZevDouble3> Color;
};
