// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A command the install checks run to its end, as a shell would: with no
// input, its standard output followed by its standard error kept, so that
// a caller that reads the output finds no warning mixed into it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kelvaro::tests {

struct Ran {
    // The exit status; -1 when it crashed or ran past two minutes.
    int status = -1;
    QString output;
};

inline Ran run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {},
               const QString& folder = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit;
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    return {ended ? process.exitCode() : -1, output};
}

} // namespace kelvaro::tests
