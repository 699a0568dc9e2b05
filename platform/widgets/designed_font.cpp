/*
 * Gives a widget the font size in pixels that its dynamic property fontPixelSize asks for.
 * applyDesignedFont() reads the property and, where the font has a family set, lets
 * installedFamily() swap a missing one for a substitute that fontconfig names and Qt has
 * installed. isDesignedFontChange() picks out the event by which a widget learns that the property
 * changed.
 */
#include "platform/widgets/designed_font.h"

#include <QDynamicPropertyChangeEvent>
#include <QFontDatabase>
#include <QWidget>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace kelvaro::platform {

namespace {

constexpr char PixelSizeProperty[] = "fontPixelSize";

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
    FcChar8* substitute = nullptr;
    // Fontconfig keeps the families in order of preference, so the first installed one wins.
    // Asking past the last index gives no match and ends the loop.
    for (int i = 0; FcPatternGetString(pattern.get(), FC_FAMILY, i, &substitute) == FcResultMatch; ++i) {
        const QString candidate = QString::fromUtf8(reinterpret_cast<const char*>(substitute));
        if (installed.contains(candidate, Qt::CaseInsensitive))
            return candidate;
    }
    return family;
}

void applyDesignedFont(QWidget& widget)
{
    const QVariant pixels = widget.property(PixelSizeProperty);
    if (!pixels.isValid())
        return;
    QFont font = widget.font();
    font.setPixelSize(pixels.toInt());
    // Setting families marks them as the font's own, so a font without a family of its own is left
    // to inherit one.
    if (font.resolveMask() & (QFont::FamilyResolved | QFont::FamiliesResolved))
        font.setFamilies({installedFamily(font.families().value(0))});
    widget.setFont(font);
}

bool isDesignedFontChange(const QEvent& event)
{
    // The type is compared first because the cast is valid for this type of event only.
    return event.type() == QEvent::DynamicPropertyChange
           && static_cast<const QDynamicPropertyChangeEvent&>(event).propertyName() == PixelSizeProperty;
}

} // namespace kelvaro::platform
