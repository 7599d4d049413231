#include "MetafileFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <mutex>

namespace {

bool HasFamily(const QString& family) {
    static std::mutex mutex;
    static QHash<QString, bool> known;
    std::lock_guard lock(mutex);
    auto it = known.find(family);
    if (it != known.end()) return *it;
    const bool has = QFontDatabase::hasFamily(family);
    known.insert(family, has);
    return has;
}

bool Contains(const QString& face, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (face.contains(QString::fromUtf8(w), Qt::CaseInsensitive)) return true;
    return false;
}

bool IsCjk(const QString& face) {
    for (QChar c : face)
        if (c.unicode() >= 0x3000) return true;
    return false;
}

}  // namespace

QFont MakeQFont(const GdiFont& f) {
    QFont font;
    const QString& face = f.face;
    QStringList families;
    if (!face.isEmpty() && HasFamily(face)) families << face;

    const int family = f.pitchAndFamily & 0xf0;
    const bool serif =
        family == 0x10 || Contains(face, {"Times", "Roman", "Serif", "Georgia", "Century",
                                          "Garamond", "Bookman", "明朝", "Mincho", "Palatino"});
    const bool mono = family == 0x30 || (f.pitchAndFamily & 3) == 1 ||
                      Contains(face, {"Courier", "Mono", "Consolas", "Fixed", "Terminal"});
    const bool japanese = f.charset == 128 || IsCjk(face) ||
                          Contains(face, {"MS Gothic", "MS Mincho", "MS PGothic", "MS PMincho",
                                          "MS UI Gothic", "Meiryo", "Osaka"});
    if (japanese) {
        if (mono || Contains(face, {"ＭＳ ゴシック", "MS Gothic"}))
            families << QStringLiteral("IPAGothic");
        families << QStringLiteral("IPAPGothic") << QStringLiteral("IPAGothic");
    }
    if (serif) {
        families << QStringLiteral("DejaVu Serif");
        font.setStyleHint(QFont::Serif);
    } else if (mono) {
        families << QStringLiteral("DejaVu Sans Mono");
        font.setStyleHint(QFont::Monospace);
    } else {
        families << QStringLiteral("DejaVu Sans");
        font.setStyleHint(QFont::SansSerif);
    }
    font.setFamilies(families);
    const int weight = f.weight <= 0 ? 400 : std::clamp(f.weight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    font.setKerning(false);
    return font;
}

double EmPerCellHeight(const QFont& fontIn) {
    QFont font = fontIn;
    font.setPixelSize(100);
    QFontMetricsF m(font);
    const double cell = m.ascent() + m.descent();
    return cell > 0 ? 100.0 / cell : 1.0;
}

double AverageCharWidth(const QFont& fontIn, double pixelHeight) {
    QFont font = fontIn;
    font.setPixelSize(100);
    QFontMetricsF m(font);
    return m.averageCharWidth() * pixelHeight / 100.0;
}

double TextWidth(const QFont& fontIn, double pixelHeight, const QString& text) {
    QFont font = fontIn;
    font.setPixelSize(100);
    QFontMetricsF m(font);
    return m.horizontalAdvance(text) * pixelHeight / 100.0;
}
