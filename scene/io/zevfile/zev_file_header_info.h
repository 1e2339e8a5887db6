#pragma once

// Header information a reader receives from, and a writer hands to, a
// field file: version, creation time, creator, the default render
// resolution and the header extension's flags.

#include "scene/core/zev_string.h"

class ZevStreamFieldFile;

struct ZevDefaultRenderResolution {
    bool mIsOK = false;
    ZevString mCameraName;
    ZevString mResolutionMode;
    double mResolutionW = 0.0;
    double mResolutionH = 0.0;
};

class ZevFileHeaderInfo {
public:
    virtual ~ZevFileHeaderInfo() = default;
    // Every field back to its default (the base part only).
    virtual void Reset() { ZevFileHeaderInfo::operator=(ZevFileHeaderInfo()); }
    // Called after the header extension is read; false fails the open.
    virtual bool ReadExtendedHeaderInformation(ZevStreamFieldFile*) { return true; }

    ZevDefaultRenderResolution mDefaultRenderResolution;
    int mFileVersion = 0;
    bool mCreationTimeStampPresent = false;
    int mYear = 0, mMonth = 0, mDay = 0, mHour = 0, mMinute = 0, mSecond = 0, mMillisecond = 0;
    ZevString mCreator;
    bool mIOPlugin = false;
    bool mPLE = false;
};
