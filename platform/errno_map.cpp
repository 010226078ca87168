/*
 * Two independent switches turn an errno value into a number, one for failed file calls and one
 * for find-style results. Both defaults are nonzero, so even errno 0 comes out as a failure: ask
 * only after a call has failed.
 */
#include "platform/errno_map.h"

#include <cerrno>

namespace tarvo {

int FailureFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return 53;
    case EACCES:
    case EPERM:
    case EROFS:
      return 70;
    case ENOSPC:
    case EDQUOT:
      return 61;
    case EMFILE:
    case ENFILE:
      return 67;
    case EEXIST:
      return 58;
    case EIO:
      return 57;
    case ENAMETOOLONG:
      return 64;
    case EISDIR:
    case ENOTDIR:
      return 75;
    default:
      return 57;
  }
}

int SystemCodeFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return 2;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
      return 5;
    default:
      return 3;
  }
}

}  // namespace tarvo
