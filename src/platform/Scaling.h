#pragma once

#include <QFont>

// Layout sizes are given for a screen of 120 pixels per inch on which the window font has a
// text height of 15 pixels. A window's font height is scaled by the screen's logical DPI over 120;
// when the text height then differs from 15, every position and size is scaled by the new text
// height over 15.
class Scaling {
public:
    explicit Scaling(double logicalDpi);
    // For the screen a widget is on (the primary screen without one).
    static Scaling ForScreen(const class QWidget* widget = nullptr);

    int TextHeight() const { return textHeight_; }
    // A layout length scaled by text height over 15, rounded as integer arithmetic does.
    int Scale(int length) const;
    // The window font: "ＭＳ Ｐゴシック" where present, else a proportional Japanese sans-serif
    // face (IPA P Gothic), at the scaled text height in pixels.
    QFont WindowFont(int designHeight = 15) const;

private:
    int textHeight_;
};
