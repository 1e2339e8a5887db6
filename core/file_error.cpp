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

std::string FileErrorRemedy(int error, const std::string& folder) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "free some space";
    case EROFS:
    case EACCES:
    case EPERM:
      return "let " + folder + " be written";
    default:
      return "see to the disk";
  }
}
