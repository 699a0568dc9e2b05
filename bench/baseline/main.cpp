// The baseline the timer is measured against: the smallest Qt Widgets
// program of the same kind, one window with one label showing a time that a
// 1000 ms QTimer counts up. With QT_LOGGING_RULES="baseline.timer.debug=true"
// it prints each tick as the timer does, the due time being start + k s.

#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>

#include <chrono>

Q_LOGGING_CATEGORY(baselineLog, "baseline.timer", QtWarningMsg)

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QLabel label(QStringLiteral(" 0:00:00"));
    label.setWindowTitle(QStringLiteral("Baseline"));
    const auto start = std::chrono::steady_clock::now();
    long long ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &label, [&] {
        ++ticks;
        label.setText(QString::asprintf("%2lld:%02lld:%02lld", ticks / 3600, ticks / 60 % 60, ticks % 60));
        const auto ns = [](std::chrono::steady_clock::time_point at) {
            return static_cast<long long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
        };
        qCDebug(baselineLog, "tick %lld due %lld applied %lld", ticks,
                ns(start + std::chrono::seconds(ticks)), ns(std::chrono::steady_clock::now()));
    });
    timer.start(1000);
    label.show();
    return QApplication::exec();
}
