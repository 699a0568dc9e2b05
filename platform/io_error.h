#pragma once

// Input/output errors as the run time's text files report them: a code and
// its text. Linux's error numbers map onto the codes the program's messages
// were written for; anything else keeps its number in "I/O error %d".
//
//   2 "File not found"        ENOENT
//   3 "Invalid filename"      ENOTDIR, ENAMETOOLONG, ELOOP
//   4 "Too many open files"   EMFILE, ENFILE
//   5 "File access denied"    EACCES, EPERM, EROFS, EISDIR
// 100 "Read beyond end of file"
// 101 "Disk full"             ENOSPC, EDQUOT
// 106 "Invalid numeric input"

#include "platform/errors.h"

namespace kelvaro::platform {

class InOutError : public Exception {
public:
    // The error for one of the codes above.
    explicit InOutError(int code);

    // The error for a failed system call's errno.
    static InOutError FromErrno(int errorNumber);

    int code() const { return code_; }

private:
    InOutError(int code, const QString& message);
    int code_;
};

inline constexpr int InvalidNumericInput = 106;

} // namespace kelvaro::platform
