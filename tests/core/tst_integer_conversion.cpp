// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/integer_conversion.h"

#include <QTest>

#include <cstdint>

namespace {

// Checks which texts kelvaro::core::tryParseInteger turns into a signed 32-bit integer and which
// it refuses. Qt Test runs accepts once for each row of accepts_data and rejects once for each row
// of rejects_data, and the slots fetch the columns by name. Both slots go through this wrapper,
// which shows the QString's UTF-16 units to the parser as a std::u16string_view and hands back its
// optional.
std::optional<std::int32_t> tryParseInteger(const QString& text)
{
    // The view borrows the text's storage and carries its length, so it must not outlive the text;
    // here it ends with the call.
    return kelvaro::core::tryParseInteger(std::u16string_view(QStringView(text).utf16(), std::size_t(text.size())));
}

} // namespace

class TestIntegerConversion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accepts_data();
    void accepts();
    void rejects_data();
    void rejects();
};

void TestIntegerConversion::accepts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::int32_t>("value");
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("minus zero") << "-0" << 0;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("leading spaces") << "  12" << 12;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    // 2147483648 does not fit an int, so the smallest value has to be written as -2147483647 - 1.
    QTest::newRow("smallest") << "-2147483648" << std::int32_t{-2147483647 - 1};
    QTest::newRow("dollar hex, largest") << "$7FFFFFFF" << 2147483647;
    QTest::newRow("dollar hex, lower case") << "$ff" << 255;
    QTest::newRow("x hex") << "x1f" << 31;
    QTest::newRow("X hex") << "X1F" << 31;
    QTest::newRow("0x hex") << "0x1F" << 31;
    QTest::newRow("0X hex") << "0XfF" << 255;
    // The range is checked with the sign applied: $80000000 is 2147483648, refused on its own in
    // rejects_data, but it fits once negated.
    QTest::newRow("negative hex, smallest") << "-$80000000" << std::int32_t{-2147483647 - 1};
    QTest::newRow("spaces, sign and hex") << " -0x10" << -16;
}

void TestIntegerConversion::accepts()
{
    QFETCH(QString, text);
    QFETCH(std::int32_t, value);
    // An optional holding 0 differs from an empty one, so the rows that expect 0 also prove that
    // the parse succeeded.
    QCOMPARE(tryParseInteger(text), std::optional<std::int32_t>(value));
}

void TestIntegerConversion::rejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("spaces only") << "   ";
    QTest::newRow("sign only") << "+";
    QTest::newRow("minus only") << "-";
    QTest::newRow("hex prefix only, 0x") << "0x";
    QTest::newRow("hex prefix only, $") << "$";
    QTest::newRow("letters") << "ab";
    QTest::newRow("trailing space") << "12 ";
    QTest::newRow("trailing letters") << "12abc";
    QTest::newRow("leading tab") << "\t12";
    QTest::newRow("two signs") << "--1";
    // The sign belongs before the prefix, as in " -0x10", which gives -16.
    QTest::newRow("sign after hex prefix") << "0x-5";
    QTest::newRow("hex digits without prefix") << "1F";
    QTest::newRow("one past the largest") << "2147483648";
    QTest::newRow("one past the smallest") << "-2147483649";
    QTest::newRow("dollar hex past the largest") << "$80000000";
    // This exceeds 64 bits too, so summing in a wider type and checking at the end would not be
    // enough.
    QTest::newRow("very long digit string") << "99999999999999999999999999";
    QTest::newRow("exponent") << "1e3";
    QTest::newRow("designed field text") << "hhEdt";
    // U+0661 and U+0662 are the Arabic-Indic digits one and two: digits to Unicode, but not to
    // this parser.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662");
}

void TestIntegerConversion::rejects()
{
    QFETCH(QString, text);
    QCOMPARE(tryParseInteger(text), std::nullopt);
}

QTEST_GUILESS_MAIN(TestIntegerConversion)
#include "tst_integer_conversion.moc"
