/*
 * Runs the life cycle of a plug-in and keeps the doubly linked list that a container threads
 * through its plug-ins. Initialize stores the context and makes the settings object before the
 * plug-in's own set-up runs; Terminate undoes this in reverse and allows another Initialize. The
 * links live in the plug-in itself, so it can be in one container at a time, and whichever side is
 * destroyed first unlinks the other.
 */
#include "scene/core/zev_plugin.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"

ZevPlugin::ZevPlugin(const ZevPluginDefinition& definition, ZevModule module)
    : mDefinition(definition), mModule(module)
{
}

ZevPlugin::~ZevPlugin()
{
    if (mContainer)
        mContainer->Unregister(*this);
    for (ZevEventHandler* handler : mHandlers) {
        // The handler's destructor takes it out of the emitter's list.
        handler->~ZevEventHandler();
        ZevFree(handler);
    }
    mHandlers.Clear();
}

bool ZevPlugin::Initialize(const ZevPluginContext& context)
{
    if (mInitialized)
        return true;
    // Stored before SpecificInitialize, because AddEventHandler needs the emitter and a plug-in
    // may bind its handlers there.
    mContext = context;
    // A plug-in whose first initialisation failed keeps the object it got.
    if (!mSettings && mContext.mManager)
        mSettings = ZevObject::Create(mContext.mManager, "PluginSettings");
    mInitialized = SpecificInitialize();
    return mInitialized;
}

bool ZevPlugin::Terminate()
{
    if (!mInitialized)
        return false;
    // Runs while the settings object still exists, so the plug-in can read or write it one last
    // time.
    const bool result = SpecificTerminate();
    if (mSettings) {
        mSettings->Destroy();
        mSettings = nullptr;
    }
    mInitialized = false;
    return result;
}

bool ZevPlugin::AddEventHandler(ZevEventHandler* handler)
{
    if (!mContext.mEmitter || !handler)
        return false;
    // Recorded before it is bound, so that a refusal by the emitter only has to drop the last
    // entry.
    if (mHandlers.Add(handler) < 0)
        return false;
    if (!mContext.mEmitter->AddHandler(handler)) {
        mHandlers.RemoveLast();
        return false;
    }
    return true;
}

void ZevPlugin::WriteBegin(ZevScene&) {}
void ZevPlugin::WriteParameters(ZevObject&) {}
void ZevPlugin::WriteEnd(ZevScene&) {}
void ZevPlugin::ReadBegin(ZevScene&) {}
void ZevPlugin::ReadParameters(ZevObject&) {}
void ZevPlugin::ReadEnd(ZevScene&) {}

ZevPluginContainer::~ZevPluginContainer()
{
    // Unregister moves mFirst on to the next plug-in, which is what ends this loop.
    while (mFirst)
        Unregister(*mFirst);
}

void ZevPluginContainer::Register(ZevPlugin& plugin)
{
    // Registering again in the same container also passes here and so moves the plug-in to the
    // end.
    if (plugin.mContainer)
        plugin.mContainer->Unregister(plugin);
    plugin.mContainer = this;
    plugin.mPrevious = mLast;
    plugin.mNext = nullptr;
    if (mLast)
        mLast->mNext = &plugin;
    else
        mFirst = &plugin;
    mLast = &plugin;
}

void ZevPluginContainer::Unregister(ZevPlugin& plugin)
{
    if (plugin.mContainer != this)
        return;
    if (plugin.mPrevious)
        plugin.mPrevious->mNext = plugin.mNext;
    else
        mFirst = plugin.mNext;
    if (plugin.mNext)
        plugin.mNext->mPrevious = plugin.mPrevious;
    else
        mLast = plugin.mPrevious;
    plugin.mContainer = nullptr;
    plugin.mPrevious = nullptr;
    plugin.mNext = nullptr;
}

int ZevPluginContainer::GetPluginCount() const
{
    int count = 0;
    for (const ZevPlugin* plugin = mFirst; plugin; plugin = plugin->mNext)
        ++count;
    return count;
}
