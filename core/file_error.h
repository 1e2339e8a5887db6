#pragma once

#include <string>

// errno as text, for messages about files.
std::string DescribeFileError(int error);
