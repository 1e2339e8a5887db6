#include "core/file_error.h"

#include <string.h>

std::string DescribeFileError(int error) {
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);
}
