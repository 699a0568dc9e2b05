/*
 * Keeps a QString message as UTF-8 inside std::runtime_error, and completes a message's
 * punctuation for the report.
 */
#include "platform/errors.h"

namespace kelvaro::platform {

Exception::Exception(const QString& message) : std::runtime_error(message.toStdString()) {}

QString Exception::message() const { return QString::fromUtf8(what()); }

QString ReportText(const QString& message)
{
    // The empty check comes first because back() needs a character.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace kelvaro::platform
