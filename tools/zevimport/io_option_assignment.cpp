#include "io_option_assignment.h"

#include "scene/core/zev_data_type.h"
#include "scene/io/zev_io_settings.h"

#include <cstdlib>

bool SetIOOptionAssignment(ZevIOSettings& settings, const std::string& assignment)
{
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string path = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    const ZevProperty option = settings.GetProperty(path.c_str());
    if (!option.IsValid())
        return false;
    char* end = nullptr;
    switch (option.GetPropertyDataType().GetType()) {
    case 9:
        if (value != "true" && value != "false" && value != "1" && value != "0")
            return false;
        return settings.SetBoolProp(path.c_str(), value == "true" || value == "1");
    case 10: {
        const long number = std::strtol(value.c_str(), &end, 10);
        return end && *end == '\0' && !value.empty() && settings.SetIntProp(path.c_str(), static_cast<int>(number));
    }
    case 11:
    case 12: {
        const double number = std::strtod(value.c_str(), &end);
        return end && *end == '\0' && !value.empty() && settings.SetDoubleProp(path.c_str(), number);
    }
    case 17: {
        if (settings.FindEnumItemIndex(option, value.c_str(), true) < 0)
            return false;
        settings.SelectEnumItem(path.c_str(), value.c_str());
        return true;
    }
    case 18: settings.SetStringProp(path.c_str(), value.c_str()); return true;
    default: return false;
    }
}

