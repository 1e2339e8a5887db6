#include "core/file_error.h"

#include <errno.h>
#include <string.h>

std::string DescribeFileError(int error) {
  // Saved folders are opened without following links, and a link there
  // gives ELOOP.
  if (error == ELOOP) return "a symbolic link stands in its place, and links are not followed";
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);
}
