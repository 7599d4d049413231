// Damaged raster files: every reader, fed corpus files cut short, with a byte zeroed, or with
// sizes that lie, either loads a picture that draws or fails with an Exception; nothing crashes.
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>
#include <functional>

#include "graphics/Exception.h"
#include "graphics/TPicture.h"
#include "support/Corpora.h"

namespace {

// Root of the corpora. Sample searches below it, and the test cuts it off the front of paths in
// its messages.
const QString kCorpora = CorporaRoot();
// Files taken from the corpora for each kind, spread evenly over the sorted list.
constexpr int kSampleSize = 150;
// Full-size pixels are decoded only up to this size, to keep the run short; the reduced
// rendition is always drawn.
constexpr int64_t kMaxFullPixels = int64_t{4096} * 4096;

// One damaged copy of a file. The name says what was changed and appears in the failure message.
struct Case {
    QString name;
    QByteArray bytes;
};

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

QStringList Sample(const QStringList& suffixes) {
    QStringList files;
    QStringList patterns;
    for (const QString& s : suffixes) patterns << "*." + s << "*." + s.toUpper();
    QDirIterator it(kCorpora, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next());
    // Folder iteration has no fixed order. Sorting makes the sample the same on each run over the
    // same files.
    files.sort();
    files.removeDuplicates();
    if (files.size() <= kSampleSize) return files;
    QStringList sample;
    // Multiplying before dividing spreads the picks over the whole list: of 400 files, i = 1 takes
    // index 2 and i = 149 takes index 397.
    for (int i = 0; i < kSampleSize; ++i) sample.append(files[i * files.size() / kSampleSize]);
    return sample;
}

// Stores the low 16 bits, low byte first. A field that would reach past the end is left alone, so
// a short file passes through unchanged.
void PutU16(QByteArray& b, qsizetype at, uint32_t v) {
    if (at + 2 > b.size()) return;
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}

void PutU32(QByteArray& b, qsizetype at, uint32_t v) {
    if (at + 4 > b.size()) return;
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

// High byte first, the order in which JPEG stores its sizes.
void PutU16BE(QByteArray& b, qsizetype at, uint32_t v) {
    if (at + 2 > b.size()) return;
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

// Reads low byte first: 28 00 00 00 gives 40. Past the end it returns 0, which matches neither of
// the header sizes that callers look for.
uint32_t U32(const QByteArray& b, qsizetype at) {
    if (at + 4 > b.size()) return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}

// Width and height of a bitmap's header at `at` (a file's or an icon entry's), set to lies.
void LieBitmapHeader(QList<Case>& out, const QByteArray& bytes, qsizetype at, const QString& what) {
    const uint32_t headerSize = U32(bytes, at);
    // The 12-byte header holds 16-bit sizes at offsets 4 and 6; the others hold 32-bit sizes at 4
    // and 8.
    const bool core = headerSize == 12;
    // Zero, both sides of the 16-bit limit, and the extremes of 32 bits. Read as signed,
    // 0x80000000 has no positive counterpart, and 0xFFFFFFFF is -1, which as a height means one
    // row stored top-down.
    const uint32_t values[] = {0, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (uint32_t v : values) {
        // Field 0 changes the width alone, 1 the height alone and 2 both, so each header yields 18
        // cases. In a 12-byte header the values shrink to 0 or 0xFFFF, so some cases repeat.
        for (int field = 0; field < 3; ++field) {
            QByteArray b = bytes;
            const qsizetype width = at + 4, height = core ? at + 6 : at + 8;
            if (core) {
                if (field != 1) PutU16(b, width, v);
                if (field != 0) PutU16(b, height, v);
            } else {
                if (field != 1) PutU32(b, width, v);
                if (field != 0) PutU32(b, height, v);
            }
            out.append({QStringLiteral("%1 size field %2 = %3").arg(what).arg(field).arg(v), b});
        }
    }
}

QList<Case> LyingBmp(const QByteArray& bytes) {
    QList<Case> out;
    // 26 bytes are the 14-byte file header and the 12 bytes that reach the end of the size fields
    // in either layout.
    if (bytes.size() >= 26 && bytes.startsWith("BM")) LieBitmapHeader(out, bytes, 14, "header");
    return out;
}

// Icon directory entries: their width and height bytes, their data size and offset, and the
// size in the bitmap header they point at.
QList<Case> LyingIco(const QByteArray& bytes) {
    QList<Case> out;
    if (bytes.size() < 6) return out;
    // The count is stored low byte first. At most four entries are damaged, which bounds the
    // number of cases per file.
    const int count = std::min<int>(uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * i;
        if (entry + 16 > bytes.size()) break;
        // In an icon directory a size byte of 0 stands for 256, so 0 is the largest size here and
        // not an empty one.
        for (uint8_t v : {0, 1, 255}) {
            QByteArray b = bytes;
            b[entry] = char(v);
            b[entry + 1] = char(v);
            out.append({QStringLiteral("entry %1 size %2").arg(i).arg(v), b});
        }
        for (uint32_t v : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            QByteArray b = bytes;
            PutU32(b, entry + 8, v);
            out.append({QStringLiteral("entry %1 data size %2").arg(i).arg(v), b});
            b = bytes;
            PutU32(b, entry + 12, v);
            out.append({QStringLiteral("entry %1 data offset %2").arg(i).arg(v), b});
        }
        const qsizetype image = U32(bytes, entry + 12);
        // An entry may hold a PNG instead, whose signature does not read as 40, so it is passed
        // over here.
        if (image < bytes.size() && U32(bytes, image) == 40)
            LieBitmapHeader(out, bytes, image, QStringLiteral("entry %1 bitmap").arg(i));
    }
    return out;
}

// Every frame header (SOF) of a JPEG file, with its height and width set to lies.
QList<Case> LyingJpeg(const QByteArray& bytes) {
    QList<Case> out;
    // Skips the two-byte start marker. From there the walk goes from segment to segment.
    qsizetype pos = 2;
    // Nine bytes cover a frame header up to its width: marker 2, length 2, precision 1, height 2,
    // width 2.
    while (pos + 9 <= bytes.size() && uint8_t(bytes[pos]) == 0xFF) {
        const uint8_t marker = uint8_t(bytes[pos + 1]);
        // After the start of scan comes compressed data, which cannot be walked by segment
        // lengths. The other marker ends the image.
        if (marker == 0xDA || marker == 0xD9) break;
        // Within this range C4, C8 and CC are not frame headers: they mark Huffman tables, a
        // reserved code and arithmetic coding settings.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            constexpr int kKeep = -1;
            const std::pair<int, int> lies[] = {{0, kKeep},      {kKeep, 0},      {0, 0},
                                                {1, kKeep},      {kKeep, 1},      {0xFFFF, kKeep},
                                                {kKeep, 0xFFFF}, {0xFFFF, 0xFFFF}};
            for (const auto& [height, width] : lies) {
                QByteArray b = bytes;
                if (height != kKeep) PutU16BE(b, pos + 5, uint32_t(height));
                if (width != kKeep) PutU16BE(b, pos + 7, uint32_t(width));
                out.append({QStringLiteral("frame height %1, width %2").arg(height).arg(width), b});
            }
        }
        // The stored length counts its own two bytes but not the marker's, so a length of 17 moves
        // on by 19. Even a length of 0 moves by 2, so the loop ends.
        pos += 2 + (uint8_t(bytes[pos + 2]) << 8 | uint8_t(bytes[pos + 3]));
    }
    return out;
}

// Cut 0 leaves an empty file and cut 9 lacks the last tenth: 1000 bytes become 0, 100, and so on
// up to 900.
QList<Case> Cuts(const QByteArray& bytes) {
    QList<Case> out;
    for (int tenth = 0; tenth < 10; ++tenth)
        out.append(
            {QStringLiteral("cut at %1/10").arg(tenth), bytes.left(bytes.size() * tenth / 10)});
    return out;
}

// The generator is passed by reference so that its sequence carries on from file to file. A byte
// that was already zero gives an undamaged copy, which must simply load.
QList<Case> ZeroByte(const QByteArray& bytes, QRandomGenerator& random) {
    if (bytes.isEmpty()) return {};
    QByteArray b = bytes;
    const qsizetype at = qsizetype(random.bounded(quint64(bytes.size())));
    b[at] = 0;
    return {{QStringLiteral("zero at %1").arg(at), b}};
}

// Loads one damaged file as the program would and draws it; a failure to load must be an
// Exception, and drawing must not fail at all. Counts the files that loaded.
void LoadAndDraw(const std::string& ext, const QString& what, const QByteArray& bytes,
                 int& loaded) {
    std::shared_ptr<const TGraphic> graphic;
    try {
        graphic = TPicture::LoadGraphic(ext, bytes);
    } catch (const Exception&) {
        return;
    } catch (const std::exception& e) {
        // Running out of memory because of a size that lies also lands here if it surfaces as
        // std::bad_alloc.
        QFAIL(qPrintable(QStringLiteral("%1: failed outside Exception: %2").arg(what, e.what())));
    }
    QVERIFY2(graphic->Width() > 0 && graphic->Height() > 0, qPrintable(what));
    ++loaded;
    QImage cell(64, 64, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    graphic->StretchDraw(painter, QRectF(0, 0, 64, 64));
    painter.end();
    // Widened before multiplying: 65535 x 65535 does not fit in an int.
    if (int64_t{graphic->Width()} * graphic->Height() <= kMaxFullPixels) {
        const QImage full = graphic->FullImage();
        // A null image is accepted here, as damage may only show once the full pixels are decoded.
        if (!full.isNull()) QVERIFY2(full.width() > 0 && full.height() > 0, qPrintable(what));
    }
}

}  // namespace

class TestGraphicsDamaged : public QObject {
    Q_OBJECT
  private slots:
    // Qt's PNG reader (icons' PNG images) reports every damaged chunk; the reports are
    // expected here.
    void initTestCase() { QLoggingCategory::setFilterRules("qt.gui.imageio=false"); }

    void damaged_data() {
        QTest::addColumn<QStringList>("suffixes");
        QTest::addColumn<QString>("damage");
        REQUIRE_CORPUS(kCorpora);
        // Three kinds of damage for three kinds of file make nine rows. The first suffix of a row
        // later picks the function that makes its size lies.
        for (const char* damage : {"cut", "zero", "size"}) {
            QTest::newRow(qPrintable(QStringLiteral("bmp ") + damage))
                << QStringList{"bmp"} << damage;
            QTest::newRow(qPrintable(QStringLiteral("ico ") + damage))
                << QStringList{"ico"} << damage;
            QTest::newRow(qPrintable(QStringLiteral("jpeg ") + damage))
                << QStringList{"jpg", "jpeg"} << damage;
        }
    }

    void damaged() {
        QFETCH(QStringList, suffixes);
        QFETCH(QString, damage);
        const QStringList files = Sample(suffixes);
        QVERIFY2(files.size() >= 20, "the corpora are missing");
        // The fixed seed makes a rerun zero the same bytes as long as the files are the same, so a
        // failure can be repeated.
        QRandomGenerator random(20261215);
        int cases = 0, loaded = 0;
        for (const QString& path : files) {
            const QByteArray bytes = ReadAll(path);
            QList<Case> damaged;
            if (damage == "cut") damaged = Cuts(bytes);
            if (damage == "zero") damaged = ZeroByte(bytes, random);
            if (damage == "size") {
                if (suffixes[0] == "bmp") damaged = LyingBmp(bytes);
                if (suffixes[0] == "ico") damaged = LyingIco(bytes);
                if (suffixes[0] == "jpg") damaged = LyingJpeg(bytes);
            }
            const std::string ext = QFileInfo(path).suffix().toLower().toStdString();
            for (const Case& c : damaged) {
                LoadAndDraw(ext, path.mid(kCorpora.size() + 1) + ": " + c.name, c.bytes, loaded);
                // A failed check inside LoadAndDraw returns only from that function, so the loop
                // has to look for the failure itself.
                if (QTest::currentTestFailed()) return;
                ++cases;
            }
        }
        qInfo("%d damaged files from %lld, %d loaded", cases, qlonglong(files.size()), loaded);
        // Files that don't fit a kind of damage yield no cases. A row in which no file yielded one
        // must not pass.
        QVERIFY(cases > 0);
    }
};

QTEST_GUILESS_MAIN(TestGraphicsDamaged)
#include "tst_graphics_damaged.moc"
