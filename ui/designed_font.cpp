// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/designed_font.h"

#include <QDynamicPropertyChangeEvent>
#include <QFontDatabase>
#include <QWidget>

#include <fontconfig/fontconfig.h>

#include <memory>
#include <utility>

namespace kelvaro::ui {

namespace {

constexpr char PixelSizeProperty[] = "fontPixelSize";

// DejaVu Sans, what fontconfig gives for MS Sans Serif, sets "Count down" at
// 11 pixels in 66 where the design leaves 61.
constexpr std::pair<const char*, const char*> NarrowerStandIns[] = {
    {"MS Sans Serif", "Liberation Sans"},
};

} // namespace

QString installedFamily(const QString& family)
{
    const QStringList installed = QFontDatabase::families();
    if (family.isEmpty() || installed.contains(family, Qt::CaseInsensitive))
        return family;
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                         &FcPatternDestroy);
    if (!pattern)
        return family;
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    // Points into the pattern, which keeps ownership: it is not freed here, and is copied into a
    // QString while the pattern lives.
    FcChar8* substitute = nullptr;
    // Substitution leaves the families in order of preference, so the first installed one wins;
    // the loop ends once the index runs past the list.
    for (int i = 0; FcPatternGetString(pattern.get(), FC_FAMILY, i, &substitute) == FcResultMatch; ++i) {
        const QString candidate = QString::fromUtf8(reinterpret_cast<const char*>(substitute));
        if (installed.contains(candidate, Qt::CaseInsensitive))
            return candidate;
    }
    return family;
}

QString standInFamily(const QString& family)
{
    for (const auto& [designed, standIn] : NarrowerStandIns) {
        const QString chosen = QString::fromLatin1(standIn);
        if (family.compare(QLatin1String(designed), Qt::CaseInsensitive) == 0
            && QFontDatabase::families().contains(chosen, Qt::CaseInsensitive))
            return chosen;
    }
    return installedFamily(family);
}

void applyDesignedFont(QWidget& widget)
{
    const QVariant pixels = widget.property(PixelSizeProperty);
    if (!pixels.isValid())
        return;
    QFont font = widget.font();
    font.setPixelSize(pixels.toInt());
    // With neither family bit set, only the size changes. Otherwise the first family alone
    // decides, and the rest of the list is dropped.
    if (font.resolveMask() & (QFont::FamilyResolved | QFont::FamiliesResolved))
        font.setFamilies({standInFamily(font.families().value(0))});
    widget.setFont(font);
}

bool isDesignedFontChange(const QEvent& event)
{
    // The type test must come first, since the cast is valid only for this kind of event.
    return event.type() == QEvent::DynamicPropertyChange
           && static_cast<const QDynamicPropertyChangeEvent&>(event).propertyName() == PixelSizeProperty;
}

} // namespace kelvaro::ui
