// Linux errno values as the DOS failure numbers the programs report.
#pragma once

namespace tarvo {

// ENOENT 53, EACCES/EPERM/EROFS 70, ENOSPC/EDQUOT 61, EMFILE/ENFILE 67,
// EEXIST 58, EIO 57, ENAMETOOLONG 64, EISDIR/ENOTDIR 75, anything else 57.
// The caller that knows a directory of the path is missing answers 76
// itself: errno cannot tell that apart from a missing file.
int FailureFromErrno(int error);

// The system error codes of find first / find next style results for the
// same errno values: 2 file not found, 3 path not found, 4 too many open
// files, 5 access denied; anything else 3.
int SystemCodeFromErrno(int error);

}  // namespace tarvo
