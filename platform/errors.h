#pragma once

// The errors our stand-ins for the run time raise. Handlers never catch them;
// the guard where a handler is connected shows them in the standard error
// report (error_report.h).

#include <QString>

#include <stdexcept>

namespace kelvaro::platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message);
    QString message() const;
};

// A text that is not an integer: "'12 ' is not a valid integer value".
class ConvertError : public Exception {
public:
    using Exception::Exception;
};

// The report shows the message with a full stop appended when its last
// character sorts after "." in character-code order: "Disk full" becomes
// "Disk full.", while "Saved." and "Stop!" ('!' sorts before '.') stay.
QString ReportText(const QString& message);

} // namespace kelvaro::platform
