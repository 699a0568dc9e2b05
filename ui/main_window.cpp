#include "ui/main_window.h"

#include "core/seconds_counter.h"
#include "platform/error_report.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvaro::ui {

TForm1* Form1 = nullptr;

TForm1::TForm1()
    : platform::Form(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                                  | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Label1(new QLabel(QStringLiteral(" 88:88 "), this)),
      Timer1(new QTimer(this))
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Timer"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);

    Timer1->setInterval(1000);
    platform::ConnectGuarded(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();

    platform::RunGuarded([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate() { core::TheCounter().Reset(); }

void TForm1::FormClose() {}

void TForm1::Timer1Timer()
{
    core::TheCounter().Tick(false);
    updateCaption();
}

void TForm1::updateCaption()
{
    Label1->setText(QString::fromStdString(core::DisplayText(core::TheCounter().Seconds)));
}

} // namespace kelvaro::ui
