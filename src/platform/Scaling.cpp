/*
 * Turns a screen's DPI into a text height in whole pixels, then derives layout lengths and the
 * window font from that one number, so text and layout grow together.
 */
#include "Scaling.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

Scaling::Scaling(double logicalDpi)
    : textHeight_(static_cast<int>(std::lround(15.0 * logicalDpi / 120.0))) {
    if (textHeight_ < 1) textHeight_ = 1;
}

Scaling Scaling::ForScreen(const QWidget* widget) {
    // With no screen at all, the 96.0 fallback gives a text height of 15 × 96 / 120 = 12.
    QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return Scaling(screen ? screen->logicalDotsPerInchY() : 96.0);
}

// At a text height of 12, a length of 100 becomes 80.
int Scaling::Scale(int length) const {
    if (textHeight_ == 15) return length;
    // Rounded to nearest like a multiply-divide of the platform.
    return static_cast<int>(std::lround(static_cast<double>(length) * textHeight_ / 15.0));
}

QFont Scaling::WindowFont(int designHeight) const {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    // QFont does not accept a pixel size of zero or less.
    font.setPixelSize(std::max(1, Scale(designHeight)));
    return font;
}
