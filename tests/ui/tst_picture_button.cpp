// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/display_colours.h"
#include "ui/picture_button.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using kelvaro::ui::PictureButton;
using Picture = PictureButton::Picture;

class TestPictureButton : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pictureFollowsState_data();
    void pictureFollowsState();
    void latchesBeforeTheHandlerAndReleasesOnSecondClick();
    void neverTakesFocus();
    void theDisabledPictureReadsAsDisabledOnEveryFace_data();
    void theDisabledPictureReadsAsDisabledOnEveryFace();
    void theDisabledPictureStandsOutUnderEveryStyleAsUnderFusion_data();
    void theDisabledPictureStandsOutUnderEveryStyleAsUnderFusion();
};

namespace {

// How far the picture's most prominent pixel stands out from the face
// around it, as a contrast ratio.
double prominence(PictureButton& button)
{
    const QImage drawn = button.grab().toImage();
    const QColor face = drawn.pixelColor(3, drawn.height() / 2);
    const QRect picture = QRect(0, 0, 14, 14).translated(drawn.rect().center() - QPoint(7, 7));
    double most = 1;
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        for (int x = picture.left(); x <= picture.right(); ++x)
            most = std::max(most, kelvaro::ui::contrastRatio(drawn.pixelColor(x, y), face));
    return most;
}

struct Prominence {
    double enabled = 0;
    double disabled = 0;
};

// The start button's pictures as the window has them, in the application's
// style and its palette; or with the strip's own grey picture, as designed.
Prominence startButtonUnder(const QString& style, bool greyedForTheFace = true)
{
    if (!QApplication::setStyle(style))
        return {};
    PictureButton button;
    button.setGreyedWhenDisabled(greyedForTheFace);
    button.setPictures(QStringLiteral(":/pictures/start_stop.svg"));
    button.resize(41, 17);
    Prominence measured;
    measured.enabled = prominence(button);
    button.setEnabled(false);
    measured.disabled = prominence(button);
    return measured;
}

} // namespace

void TestPictureButton::pictureFollowsState_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("latched");
    QTest::addColumn<Picture>("picture");
    QTest::newRow("up") << true << false << false << Picture::Up;
    QTest::newRow("latched") << true << false << true << Picture::Latched;
    QTest::newRow("pressed") << true << true << false << Picture::Pressed;
    QTest::newRow("pressed while latched") << true << true << true << Picture::Pressed;
    QTest::newRow("disabled") << false << false << false << Picture::Disabled;
    QTest::newRow("disabled while latched") << false << false << true << Picture::Disabled;
}

void TestPictureButton::pictureFollowsState()
{
    QFETCH(bool, enabled);
    QFETCH(bool, down);
    QFETCH(bool, latched);
    QFETCH(Picture, picture);
    PictureButton button;
    button.setEnabled(enabled);
    button.setChecked(latched);
    button.setDown(down);
    QCOMPARE(button.currentPicture(), picture);
}

void TestPictureButton::latchesBeforeTheHandlerAndReleasesOnSecondClick()
{
    PictureButton button;
    button.setPictures(QStringLiteral(":/no/such/strip.svg"));
    button.show();
    QList<bool> latchedInHandler;
    connect(&button, &QAbstractButton::clicked, this,
            [&] { latchedInHandler.append(button.isChecked()); });
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(latchedInHandler, (QList<bool>{true, false}));
}

void TestPictureButton::neverTakesFocus()
{
    PictureButton button;
    button.show();
    QCOMPARE(button.focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(!button.hasFocus());
}

// Greyed out must look fainter than enabled, on light faces and dark ones,
// and stand out hardly more than the design does on white: a face's greys
// keep the design's contrast to within what the face's own shading adds. (The expand
// strip's disabled picture is its up picture, by design.)
void TestPictureButton::theDisabledPictureReadsAsDisabledOnEveryFace_data()
{
    QTest::addColumn<QColor>("face");
    const std::pair<const char*, QColor> faces[] = {
        {"white", QColor(255, 255, 255)},       {"light grey", QColor(0xf0, 0xf0, 0xf0)},
        {"Fusion", QColor(0xef, 0xef, 0xef)},  {"mid grey", QColor(0x80, 0x80, 0x80)},
        {"Breeze dark", QColor(0x31, 0x36, 0x3b)}, {"Adwaita dark", QColor(0x35, 0x35, 0x35)},
        {"black", QColor(0, 0, 0)},
    };
    for (const auto& [name, face] : faces)
        QTest::newRow(name) << face;
}

void TestPictureButton::theDisabledPictureReadsAsDisabledOnEveryFace()
{
    QFETCH(QColor, face);
    const QString pictures = QStringLiteral(":/pictures/start_stop.svg");
    PictureButton button;
    button.setGreyedWhenDisabled(true);
    button.setPictures(pictures);
    button.resize(41, 17);
    QPalette theme = button.palette();
    theme.setColor(QPalette::Button, face);
    button.setPalette(theme);
    const double enabled = prominence(button);
    button.setEnabled(false);
    const double disabled = prominence(button);

    PictureButton designed;
    designed.setGreyedWhenDisabled(true);
    designed.setPictures(pictures);
    designed.resize(41, 17);
    designed.setEnabled(false);
    theme.setColor(QPalette::Button, Qt::white);
    designed.setPalette(theme);

    QVERIFY2(disabled < enabled, qPrintable(QStringLiteral("disabled %1, enabled %2").arg(disabled).arg(enabled)));
    QVERIFY2(disabled <= prominence(designed) * 1.1, qPrintable(QString::number(disabled)));
}

// Disabled must read as disabled, fainter than enabled, and still be seen:
// on every style's button face the disabled triangle stands out at least as
// far as the designed one does on Fusion's (3.5:1, its outline).
void TestPictureButton::theDisabledPictureStandsOutUnderEveryStyleAsUnderFusion_data()
{
    QTest::addColumn<QString>("style");
    for (const char* style : {"Fusion", "Windows", "Adwaita", "Adwaita-Dark"})
        QTest::newRow(style) << QString::fromLatin1(style);
}

void TestPictureButton::theDisabledPictureStandsOutUnderEveryStyleAsUnderFusion()
{
    QFETCH(QString, style);
    const Prominence fusion = startButtonUnder(QStringLiteral("Fusion"), false);
    const Prominence measured = startButtonUnder(style);
    QVERIFY2(measured.enabled > 0, qPrintable(style + QStringLiteral(" is not installed")));
    const QString figures = QStringLiteral("disabled %1, enabled %2; designed under Fusion %3")
                                .arg(measured.disabled)
                                .arg(measured.enabled)
                                .arg(fusion.disabled);
    QVERIFY2(measured.disabled >= fusion.disabled - 0.01, qPrintable(figures));
    QVERIFY2(measured.disabled < measured.enabled, qPrintable(figures));
}

QTEST_MAIN(TestPictureButton)
#include "tst_picture_button.moc"
