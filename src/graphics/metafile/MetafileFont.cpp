#include "MetafileFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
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

// Faces that Windows pictures name most, each with the installed faces drawn to its metrics
// (the same advances and heights), best first: URW's base fonts, Liberation, Croscore.
QStringList MetricSubstitutes(const QString& face) {
    struct Substitute {
        std::initializer_list<const char*> names;
        std::initializer_list<const char*> faces;
    };
    static const Substitute kSubstitutes[] = {
        {{"Times New Roman", "Times", "Tms Rmn", "MS Serif", "Times New Roman PS"},
         {"Nimbus Roman", "Liberation Serif", "Tinos"}},
        {{"Arial", "Helvetica", "Helv", "MS Sans Serif", "Arial MT"},
         {"Nimbus Sans", "Liberation Sans", "Arimo"}},
        {{"Arial Narrow", "Helvetica Narrow"}, {"Nimbus Sans Narrow", "Liberation Sans Narrow"}},
        {{"Courier New", "Courier"}, {"Nimbus Mono PS", "Liberation Mono", "Cousine"}},
        {{"Bookman Old Style", "Bookman"}, {"URW Bookman"}},
        {{"Century Schoolbook", "New Century Schoolbook"}, {"C059"}},
        {{"Book Antiqua", "Palatino", "Palatino Linotype"}, {"P052"}},
        {{"Century Gothic", "AvantGarde"}, {"URW Gothic"}},
        {{"Monotype Corsiva", "ZapfChancery"}, {"Z003"}},
        // Symbol's letters are Greek in a Times design; its other signs come from fallbacks.
        {{"Symbol"}, {"Nimbus Roman", "Liberation Serif", "Tinos"}},
        // The dingbat faces are read as the Unicode characters of their glyphs.
        {{"Wingdings", "Webdings"}, {"Symbola"}},
    };
    QStringList found;
    for (const Substitute& s : kSubstitutes) {
        bool named = false;
        for (const char* n : s.names)
            named = named || face.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
        if (!named) continue;
        for (const char* f : s.faces)
            if (HasFamily(QLatin1String(f))) found << QLatin1String(f);
    }
    return found;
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
    if (!face.isEmpty()) families << MetricSubstitutes(face);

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
    font.setWeight(NearestWeight(f.weight));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    font.setKerning(false);
    return font;
}

QFont::Weight NearestWeight(int32_t weight) {
    // 0 asks for the default, normal weight; the others go to the nearest of the nine.
    if (weight <= 0) return QFont::Normal;
    const int hundreds = std::clamp((std::min(weight, 1000) + 50) / 100, 1, 9);
    return static_cast<QFont::Weight>(hundreds * 100);
}

FaceMetrics FaceMetricsOf(const QString& face, const QFont& drawn) {
    // The Windows faces that pictures name most, by their own ascent, descent and average
    // character width (the Windows-metric fields of each font, in units of the em; the width
    // the regular weight's): the face
    // drawn in their place often measures them otherwise (URW's faces their cell by their
    // bounding boxes), and a picture sized its text by the face it named.
    struct Known {
        std::initializer_list<const char*> faces;
        FaceMetrics metrics;
    };
    // The faces Windows puts in place of older names share their metrics.
    static const Known kKnown[] = {
        {{"Arial", "Helvetica", "Helv", "MS Sans Serif", "Arial MT"},
         {1854 / 2048.0, 434 / 2048.0, 904 / 2048.0}},
        {{"Times New Roman", "Times", "Tms Rmn", "MS Serif", "Times New Roman PS"},
         {1825 / 2048.0, 443 / 2048.0, 821 / 2048.0}},
        {{"Courier New", "Courier"}, {1705 / 2048.0, 615 / 2048.0, 1229 / 2048.0}},
        {{"Verdana"}, {2059 / 2048.0, 430 / 2048.0}},
        {{"Tahoma"}, {2049 / 2048.0, 423 / 2048.0}},
        {{"Georgia"}, {1878 / 2048.0, 449 / 2048.0}},
        {{"Comic Sans MS"}, {2257 / 2048.0, 597 / 2048.0}},
        {{"Impact"}, {2066 / 2048.0, 432 / 2048.0}},
    };
    QFont font = drawn;
    font.setPixelSize(100);
    const QFontMetricsF m(font);
    FaceMetrics own{1, 0, m.averageCharWidth() / 100};
    if (m.ascent() + m.descent() > 0) {
        own.ascent = m.ascent() / 100;
        own.descent = m.descent() / 100;
    }
    for (const Known& k : kKnown)
        for (const char* name : k.faces) {
            if (face.compare(QLatin1String(name), Qt::CaseInsensitive) != 0) continue;
            FaceMetrics known = k.metrics;
            if (!(known.averageWidth > 0)) {
                known.averageWidth = own.averageWidth;
            } else if (drawn.weight() != QFont::Normal) {
                // The widths above are the regular weight's; other weights are as much wider
                // as the stand-in's letters are.
                QFont regular = font;
                regular.setWeight(QFont::Normal);
                static const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyz ");
                const double base = QFontMetricsF(regular).horizontalAdvance(kLetters);
                if (base > 0) known.averageWidth *= m.horizontalAdvance(kLetters) / base;
            }
            return known;
        }
    return own;
}

double EmPerCellHeight(const QString& face, const QFont& drawn) {
    const FaceMetrics m = FaceMetricsOf(face, drawn);
    return 1 / (m.ascent + m.descent);
}

double AverageCharWidth(const QString& face, const QFont& font, double pixelHeight) {
    return FaceMetricsOf(face, font).averageWidth * pixelHeight;
}

double TextWidth(const QFont& fontIn, double pixelHeight, const QString& text) {
    QFont font = fontIn;
    font.setPixelSize(100);
    QFontMetricsF m(font);
    return m.horizontalAdvance(text) * pixelHeight / 100.0;
}
