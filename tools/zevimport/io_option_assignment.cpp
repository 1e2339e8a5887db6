/*
 * Splits one "path=value" text, looks the path up among the settings, and lets the option's data
 * type decide how the value is parsed and which setter stores it. Each refusal passes through one
 * helper that writes the reason and returns false, so message and result leave in the same
 * statement.
 */
#include "io_option_assignment.h"

#include "scene/core/zev_data_type.h"
#include "scene/io/zev_io_settings.h"

#include <cstdlib>

namespace {

// The option's enum items as "A, B, C".
std::string EnumItems(const ZevProperty& option)
{
    std::string items;
    for (int i = 0; i < option.GetEnumCount(); ++i) {
        if (const char* item = option.GetEnumValue(i))
            items += (items.empty() ? "" : ", ") + std::string(item);
    }
    return items;
}

bool Refused(std::string* problem, const std::string& why)
{
    if (problem)
        *problem = why;
    return false;
}

} // namespace

bool SetIOOptionAssignment(ZevIOSettings& settings, const std::string& assignment, std::string* problem)
{
    // The first '=' splits the text, so a value may hold more of them: "a=b=c" gives path "a" and
    // value "b=c". With "a=" the value is empty, which the number cases refuse and the text case
    // passes on.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos)
        return Refused(problem, "not path=value");
    const std::string path = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    const ZevProperty option = settings.GetProperty(path.c_str());
    if (!option.IsValid())
        return Refused(problem, "no option " + path);
    char* end = nullptr;
    switch (option.GetPropertyDataType().GetType()) {
    // Setting an option to the value it holds answers false, and that value
    // stands: only an option left at another value refused it.
    case 9: {
        if (value != "true" && value != "false" && value != "1" && value != "0")
            return Refused(problem, value + " is not a bool (true, false, 1 or 0)");
        const bool wanted = value == "true" || value == "1";
        if (!settings.SetBoolProp(path.c_str(), wanted) && settings.GetBoolProp(path.c_str(), false) != wanted)
            return Refused(problem, "the option refused " + value);
        return true;
    }
    case 10: {
        const long number = std::strtol(value.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "12x" leaves end at the 'x' and is
        // refused. An empty value needs its own test: end would already stand at the closing zero
        // and look like a full parse.
        if (value.empty() || !end || *end != '\0')
            return Refused(problem, value + " is not a whole number");
        const int wanted = static_cast<int>(number);
        if (!settings.SetIntProp(path.c_str(), wanted) && settings.GetIntProp(path.c_str(), 0) != wanted)
            return Refused(problem, "the option refused " + value);
        return true;
    }
    case 11:
    case 12: {
        const double number = std::strtod(value.c_str(), &end);
        if (value.empty() || !end || *end != '\0')
            return Refused(problem, value + " is not a number");
        if (!settings.SetDoubleProp(path.c_str(), number) && !(settings.GetDoubleProp(path.c_str(), 0.0) == number))
            return Refused(problem, "the option refused " + value);
        return true;
    }
    case 17: {
        // The item is looked up before it is selected because the result of SelectEnumItem is not
        // used; an unknown text is answered with the list of items.
        if (settings.FindEnumItemIndex(option, value.c_str(), true) < 0)
            return Refused(problem, value + " is none of " + EnumItems(option));
        settings.SelectEnumItem(path.c_str(), value.c_str());
        return true;
    }
    case 18: settings.SetStringProp(path.c_str(), value.c_str()); return true;
    default: return Refused(problem, "an option of this type cannot be set from the command line");
    }
}
