// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/picture_button.h"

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
};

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

QTEST_MAIN(TestPictureButton)
#include "tst_picture_button.moc"
