#pragma once

// "path=value" assignments of IO options from a command line, shared by
// zevimport and zevconvert.

#include <string>

class ZevIOSettings;

// Sets one option by its type (bool, int, number, enum item by text,
// text); false when it is missing or the value does not fit, with what
// was wrong in problem ("no option <path>" for the path, the value and
// what it should be otherwise).
bool SetIOOptionAssignment(ZevIOSettings& settings, const std::string& assignment, std::string* problem = nullptr);
