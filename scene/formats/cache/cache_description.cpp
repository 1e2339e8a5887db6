#include "scene/formats/cache/cache_description.h"

#include "scene/core/zev_xml_document_helper.h"
#include "scene/core/zev_xml_document_writer.h"
#include "scene/formats/cache/cache_allocation.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kDescriptionRoot[] = "Raviziru_Cache_File";
const char kDescriptionOtherRoot[] = "Dader_Cache_File";

struct DescriptionTypeName {
    int32_t code;
    const char* name;
};
const DescriptionTypeName kDescriptionTypeNames[] = {
    {1, "Double"}, {2, "DoubleArray"}, {3, "DoubleVectorArray"}, {4, "Int32Array"}, {6, "FloatVectorArray"},
};

// "%d" without its undefined overflow: blanks, an optional sign, digits;
// values beyond 32 bits are clamped.
bool ScanDescriptionInt(const char*& text, int32_t& value)
{
    char* end = nullptr;
    errno = 0;
    const long long scanned = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    text = end;
    value = scanned > INT32_MAX ? INT32_MAX : scanned < INT32_MIN ? INT32_MIN : int32_t(scanned);
    return true;
}

// The attribute's text, or false when the element lacks it.
bool DescriptionAttribute(const xmlNode* node, const char* name, std::string& text)
{
    if (node->type != XML_ELEMENT_NODE)
        return false;
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return false;
    text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return true;
}

bool IsDescriptionElement(const xmlNode* node, const char* name)
{
    return node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string FormattedInt(int32_t value) { return std::to_string(value); }

} // namespace

CacheDescription::CacheDescription(const CacheWideString& path) : mPath(path), mFormat(u"mcc") {}

CacheDescription::~CacheDescription() { ClearChannels(); }

void CacheDescription::ClearChannels()
{
    for (CacheChannelDescription* channel : mChannels)
        CacheDestroy(channel);
    mChannels.Clear();
}

void CacheDescription::SetTimeRange(int32_t start, int32_t end)
{
    mStartTime = start;
    mEndTime = end;
    mHasTimeRange = true;
}

void CacheDescription::GetExtra(int index, CacheWideString& text) const
{
    if (index >= 0 && index < mExtras.Count())
        text = mExtras.At(index);
}

void CacheDescription::AddChannel(const CacheWideString& name, int32_t type, const CacheWideString& interpretation,
                                  int32_t samplingType, int32_t samplingRate, int32_t start, int32_t end)
{
    auto* channel = CacheCreate<CacheChannelDescription>();
    channel->name = name;
    channel->dataType = type;
    channel->interpretation = interpretation;
    channel->samplingType = samplingType;
    channel->samplingRate = samplingRate;
    channel->startTime = start;
    channel->endTime = end;
    mChannels.Add(channel);
}

const CacheChannelDescription* CacheDescription::GetChannel(int index) const
{
    return index >= 0 && index < mChannels.GetCount() ? mChannels[index] : nullptr;
}

bool CacheDescription::GetChannelName(int index, CacheWideString& name) const
{
    const CacheChannelDescription* channel = GetChannel(index);
    if (channel)
        name = channel->name;
    return channel != nullptr;
}

bool CacheDescription::GetChannelInterpretation(int index, CacheWideString& interpretation) const
{
    const CacheChannelDescription* channel = GetChannel(index);
    if (channel)
        interpretation = channel->interpretation;
    return channel != nullptr;
}

bool CacheDescription::GetChannelType(int index, int32_t& type) const
{
    const CacheChannelDescription* channel = GetChannel(index);
    if (channel)
        type = channel->dataType;
    return channel != nullptr;
}

int32_t CacheDescription::GetChannelSamplingType(int index) const
{
    const CacheChannelDescription* channel = GetChannel(index);
    return channel ? channel->samplingType : 1;
}

int32_t CacheDescription::GetChannelSamplingRate(int index) const
{
    const CacheChannelDescription* channel = GetChannel(index);
    return channel ? channel->samplingRate : -1;
}

int32_t CacheDescription::GetChannelStartTime(int index) const
{
    const CacheChannelDescription* channel = GetChannel(index);
    return channel ? channel->startTime : -1;
}

int32_t CacheDescription::GetChannelEndTime(int index) const
{
    const CacheChannelDescription* channel = GetChannel(index);
    return channel ? channel->endTime : -1;
}

const char* CacheDescription::DataTypeName(int32_t type)
{
    for (const DescriptionTypeName& entry : kDescriptionTypeNames) {
        if (entry.code == type)
            return entry.name;
    }
    return "UnknownData";
}

int32_t CacheDescription::DataTypeFromName(const char* name)
{
    for (const DescriptionTypeName& entry : kDescriptionTypeNames) {
        if (std::strcmp(entry.name, name) == 0)
            return entry.code;
    }
    return 0;
}

bool CacheDescription::Read()
{
    CacheWideString path(mPath);
    std::FILE* file = std::fopen(path.Utf8Text(), "rb");
    if (!file)
        return false;
    std::string bytes;
    char block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.append(block, got);
        if (bytes.size() > size_t(kMaxFileBytes)) {
            std::fclose(file);
            return false;
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed && ReadText(bytes.data(), bytes.size());
}

bool CacheDescription::ReadText(const char* data, size_t size)
{
    XmlDocumentHolder document(XmlDocumentHelper::ReadMemory(data, size));
    const xmlNode* root = document.Get();
    if (!root || !(IsDescriptionElement(root, kDescriptionRoot) || IsDescriptionElement(root, kDescriptionOtherRoot)))
        return false;
    std::string text;
    bool timePerFrameGiven = false;
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (IsDescriptionElement(node, "cacheType")) {
            if (!DescriptionAttribute(node, "Type", text))
                return false;
            if (text == "OneFilePerFrame")
                mCacheType = 2;
            else if (text == "OneFile")
                mCacheType = 1;
            else
                return false;
            if (DescriptionAttribute(node, "Format", text))
                mFormat = CacheWideString(text.c_str(), CacheWideString::kLocale);
            else
                mFormat = u"mcc";
        } else if (IsDescriptionElement(node, "cacheVersion")) {
            if (!DescriptionAttribute(node, "Version", text))
                return false;
            mVersion = CacheWideString(text.c_str(), CacheWideString::kLocale);
        } else if (IsDescriptionElement(node, "time")) {
            if (!DescriptionAttribute(node, "Range", text))
                return false;
            const char* cursor = text.c_str();
            if (ScanDescriptionInt(cursor, mStartTime) && *cursor == '-') {
                ++cursor;
                ScanDescriptionInt(cursor, mEndTime);
            }
            mHasTimeRange = true;
        } else if (IsDescriptionElement(node, "cacheTimePerFrame")) {
            if (!DescriptionAttribute(node, "TimePerFrame", text))
                return false;
            const char* cursor = text.c_str();
            ScanDescriptionInt(cursor, mTimePerFrame);
            timePerFrameGiven = true;
        } else if (IsDescriptionElement(node, "extra")) {
            xmlChar* content = xmlNodeGetContent(node);
            mExtras.Append(CacheWideString(content ? reinterpret_cast<const char*>(content) : "",
                                           CacheWideString::kUtf8));
            xmlFree(content);
        } else if (IsDescriptionElement(node, "Channels")) {
            for (const xmlNode* child = node->children; child; child = child->next) {
                if (child->type == XML_TEXT_NODE)
                    continue;
                std::string type, interpretation, name, sampling, rate, start, end;
                if (!DescriptionAttribute(child, "ChannelType", type) ||
                    !DescriptionAttribute(child, "ChannelInterpretation", interpretation) ||
                    !DescriptionAttribute(child, "ChannelName", name) ||
                    !DescriptionAttribute(child, "SamplingType", sampling) ||
                    !DescriptionAttribute(child, "SamplingRate", rate) ||
                    !DescriptionAttribute(child, "StartTime", start) || !DescriptionAttribute(child, "EndTime", end))
                    return false;
                int32_t values[3] = {0, 0, 0};
                const std::string* texts[3] = {&rate, &start, &end};
                for (int i = 0; i < 3; ++i) {
                    const char* cursor = texts[i]->c_str();
                    ScanDescriptionInt(cursor, values[i]);
                }
                AddChannel(CacheWideString(name.c_str(), CacheWideString::kUtf8), DataTypeFromName(type.c_str()),
                           CacheWideString(interpretation.c_str(), CacheWideString::kUtf8),
                           sampling == "Regular" ? 0 : 1, values[0], values[1], values[2]);
            }
        }
    }
    // Per-frame file names divide by the time per frame.
    if (!timePerFrameGiven)
        mTimePerFrame = kDefaultTimePerFrame;
    return mTimePerFrame > 0;
}

bool CacheDescription::Write()
{
    if (mCacheType != 1 && mCacheType != 2)
        return false;
    for (const CacheChannelDescription* channel : mChannels) {
        if (channel->samplingType != 0 && channel->samplingType != 1)
            return false;
    }
    XmlDocumentWriter writer;
    CacheWideString format(mFormat);
    CacheWideString version(mVersion);
    writer.BeginElement(kDescriptionRoot);
    writer.BeginElement("cacheType");
    writer.AddAttribute("Type", mCacheType == 1 ? "OneFile" : "OneFilePerFrame");
    writer.AddAttribute("Format", format.LocalText());
    writer.EndElement();
    if (mHasTimeRange) {
        writer.BeginElement("time");
        writer.AddAttribute("Range", (FormattedInt(mStartTime) + "-" + FormattedInt(mEndTime)).c_str());
        writer.EndElement();
    }
    writer.BeginElement("cacheTimePerFrame");
    writer.AddAttribute("TimePerFrame", FormattedInt(mTimePerFrame).c_str());
    writer.EndElement();
    writer.BeginElement("cacheVersion");
    writer.AddAttribute("Version", version.LocalText());
    writer.EndElement();
    for (int i = 0; i < mExtras.Count(); ++i) {
        CacheWideString extra(mExtras.At(i));
        writer.BeginElement("extra");
        writer.AddText(extra.Utf8Text());
        writer.EndElement();
    }
    writer.BeginElement("Channels");
    for (int i = 0; i < mChannels.GetCount(); ++i) {
        CacheChannelDescription& channel = *mChannels[i];
        writer.BeginElement(("channel" + FormattedInt(i)).c_str());
        writer.AddAttribute("ChannelName", channel.name.Utf8Text());
        writer.AddAttribute("ChannelType", DataTypeName(channel.dataType));
        writer.AddAttribute("ChannelInterpretation", channel.interpretation.Utf8Text());
        writer.AddAttribute("SamplingType", channel.samplingType == 0 ? "Regular" : "Irregular");
        writer.AddAttribute("SamplingRate", FormattedInt(channel.samplingRate).c_str());
        writer.AddAttribute("StartTime", FormattedInt(channel.startTime).c_str());
        writer.AddAttribute("EndTime", FormattedInt(channel.endTime).c_str());
        writer.EndElement();
    }
    writer.EndElement();
    writer.EndElement();
    CacheWideString path(mPath);
    return writer.Save(path.Utf8Text());
}
