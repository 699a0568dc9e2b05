// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The baseline the timer is measured against: the smallest Qt Widgets
// program of the same kind, one window with one label showing a time that a
// 1000 ms QTimer counts up. With QT_LOGGING_RULES="baseline.timer.debug=true"
// it prints each tick as the timer does, the due time being start + k s, in
// nanoseconds of the same boot clock as the timer's log.

#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>

#include <time.h>

Q_LOGGING_CATEGORY(baselineLog, "baseline.timer", QtWarningMsg)

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QLabel label(QStringLiteral(" 0:00:00"));
    label.setWindowTitle(QStringLiteral("Baseline"));
    const auto bootNanoseconds = [] {
        timespec now{};
        clock_gettime(CLOCK_BOOTTIME, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    };
    const long long start = bootNanoseconds();
    long long ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &label, [&] {
        ++ticks;
        label.setText(QString::asprintf("%2lld:%02lld:%02lld", ticks / 3600, ticks / 60 % 60, ticks % 60));
        qCDebug(baselineLog, "tick %lld due %lld applied %lld", ticks, start + ticks * 1000000000LL,
                bootNanoseconds());
    });
    timer.start(1000);
    label.show();
    return QApplication::exec();
}
