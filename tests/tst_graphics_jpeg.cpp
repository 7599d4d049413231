// The JPEG reader: every corpus file loads or is refused cleanly, the pixels match libjpeg-turbo's
// own djpeg, the reduced rendition agrees with the full picture, and damaged or hostile files
// (too many scans, sizes beyond the limits, Adobe's marker missing) fail or decode as they must.
#include <unistd.h>

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "graphics/Background.h"
#include "graphics/Exception.h"
#include "graphics/FileIO.h"
#include "graphics/Limits.h"
#include "graphics/PixelCache.h"
#include "graphics/RenditionSize.h"
#include "graphics/TPicture.h"
#include "graphics/jpeg/ExifOrientation.h"
#include "graphics/jpeg/TJPEGImage.h"
#include "support/Corpora.h"
#include "support/OrientedJpeg.h"

namespace {

const QString kCorpora = CorporaRoot();

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// Column `column` of a tab-separated file, keyed by its first column.
QHash<QString, QString> ReadTsv(const QString& path, int column) {
    QHash<QString, QString> out;
    for (const QByteArray& line : ReadAll(path).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > column)
            out.insert(QString::fromUtf8(fields[0]), QString::fromUtf8(fields[column]));
    }
    return out;
}

// Largest difference of any channel, or -1 when the sizes differ.
int MaxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            most = std::max({most, std::abs(qRed(p[col]) - qRed(q[col])),
                             std::abs(qGreen(p[col]) - qGreen(q[col])),
                             std::abs(qBlue(p[col]) - qBlue(q[col]))});
        }
    }
    return most;
}

// Mean difference over all channels of two pictures, both reduced to 32 × 32 first: small enough
// that two ways of scaling down agree, large enough to catch a wrong, shifted or garbled picture.
double CoarseDifference(const QImage& a, const QImage& b) {
    const QImage x = a.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) +
                   std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

// Draws as the program does: small into a cell, and at full size.
void DrawBothWays(const TGraphic& graphic) {
    QImage cell(64, 64, QImage::Format_RGB32);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    graphic.StretchDraw(painter, QRectF(3, 3, 58, 58));
    painter.end();
    const QImage full = graphic.FullImage();
    QVERIFY(!full.isNull());
    QCOMPARE(full.size(), QSize(graphic.Width(), graphic.Height()));
    QVERIFY(!full.hasAlphaChannel());
}

// One marker segment of a JPEG file; a scan's segment runs to the end of its coded data.
struct Segment {
    uint8_t marker;
    qsizetype begin;
    qsizetype end;
};

QList<Segment> Segments(const QByteArray& bytes) {
    QList<Segment> out;
    qsizetype pos = 2;  // after SOI
    while (pos + 4 <= bytes.size() && uint8_t(bytes[pos]) == 0xFF) {
        const uint8_t marker = uint8_t(bytes[pos + 1]);
        if (marker == 0xD9) break;
        qsizetype end = pos + 2 + (uint8_t(bytes[pos + 2]) << 8 | uint8_t(bytes[pos + 3]));
        if (marker == 0xDA) {  // coded data up to the next marker that is not a restart
            while (end + 1 < bytes.size() &&
                   !(uint8_t(bytes[end]) == 0xFF && uint8_t(bytes[end + 1]) != 0 &&
                     (uint8_t(bytes[end + 1]) < 0xD0 || uint8_t(bytes[end + 1]) > 0xD7)))
                ++end;
        }
        out.append({marker, pos, std::min(end, bytes.size())});
        pos = end;
    }
    return out;
}

QByteArray Fixture(const char* name) {
    return ReadAll(Borrowed(name));
}

// The file with the width and height of its frame header replaced.
QByteArray WithSize(QByteArray bytes, int width, int height) {
    for (const Segment& s : Segments(bytes)) {
        if (s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8 &&
            s.marker != 0xCC) {
            bytes[s.begin + 5] = char(height >> 8);
            bytes[s.begin + 6] = char(height);
            bytes[s.begin + 7] = char(width >> 8);
            bytes[s.begin + 8] = char(width);
        }
    }
    return bytes;
}

// The file with its first scan repeated: a progressive file that never ends its progression.
QByteArray WithScanRepeated(const QByteArray& bytes, int times) {
    for (const Segment& s : Segments(bytes)) {
        if (s.marker != 0xDA) continue;
        QByteArray out = bytes.left(s.end);
        const QByteArray scan = bytes.mid(s.begin, s.end - s.begin);
        for (int i = 1; i < times; ++i) out += scan;
        return out + QByteArray("\xFF\xD9", 2);
    }
    return QByteArray();
}

enum class Expect { Refused, Exact, Either };

}  // namespace

class TestGraphicsJpeg : public QObject {
    Q_OBJECT
  private slots:
    // Every JPEG of the corpora and of our own fixtures. Lossless and 12-bit files, and whatever
    // djpeg refuses, must be refused; whatever djpeg decoded must match its pixels exactly
    // (same library, same defaults: islow IDCT, fancy upsampling, block smoothing; CMYK turned
    // to RGB as R = C × K / 255 for Adobe's inverted inks); the crash tests may go either way.
    void corpus_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("expect");
        REQUIRE_CORPUS(kCorpora + "/jpeg");
        const auto features = ReadTsv(kCorpora + "/jpeg/features.tsv", 2);
        const auto djpeg = ReadTsv(kCorpora + "/refrender/djpeg/log.tsv", 1);
        QStringList files;
        for (const QString& root : {kCorpora + "/jpeg", QStringLiteral(ZORVI_TEST_DATA "/jpeg")}) {
            QDirIterator it(root, {"*.jpg", "*.jpeg", "*.JPG", "*.JPEG"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) files.append(it.next());
        }
        files.sort();
        QVERIFY2(files.size() > 150, "the JPEG corpus is missing");
        for (const QString& path : files) {
            const QString key = path.startsWith(kCorpora) ? path.mid(kCorpora.size() + 1) : path;
            const QString reference = kCorpora + "/refrender/djpeg/" + key + ".png";
            Expect expect = Expect::Either;
            const QString feature = features.value(key);
            if (feature.contains("LOSSLESS") || feature.contains("12BIT") ||
                djpeg.value(key).startsWith("fail"))
                expect = Expect::Refused;
            else if (QFile::exists(reference))
                expect = Expect::Exact;
            QTest::newRow(qPrintable(key)) << path << reference << int(expect);
        }
    }

    void corpus() {
        QFETCH(QString, path);
        QFETCH(QString, reference);
        QFETCH(int, expect);
        const QByteArray bytes = ReadAll(path);
        std::shared_ptr<const TGraphic> graphic;
        QString error;
        try {
            graphic =
                TPicture::LoadGraphic(QFileInfo(path).suffix().toLower().toStdString(), bytes);
        } catch (const EInvalidGraphic& e) {
            error = e.Message();
        }
        if (Expect(expect) == Expect::Refused) {
            QVERIFY2(!graphic, "a file that must be refused loaded");
            return;
        }
        if (Expect(expect) == Expect::Either && !graphic) return;
        QVERIFY2(graphic, qPrintable(error));
        DrawBothWays(*graphic);
        if (Expect(expect) != Expect::Exact) return;

        QImage ref(reference);
        QVERIFY(!ref.isNull());
        // djpeg's pixels are as stored; the one file of the corpora with an EXIF orientation
        // other than 1 is shown mirrored (2).
        if (path.endsWith("/image-rs/images/portrait_2.jpg")) ref = ref.mirrored(true, false);
        QCOMPARE(QSize(graphic->Width(), graphic->Height()), ref.size());
        QCOMPARE(MaxDifference(graphic->FullImage(), ref), 0);
        QCOMPARE(MaxDifference(TJPEGImage::Decode(bytes), ref), 0);

        // The rendition comes from libjpeg's reduced decode; it must show the same picture as
        // the full pixels scaled down.
        const QImage rendition = graphic->Rendition();
        QVERIFY(rendition.width() <= Limits::kRenditionSide &&
                rendition.height() <= Limits::kRenditionSide);
        QVERIFY(rendition.width() == ref.width() || rendition.width() == Limits::kRenditionSide ||
                rendition.height() == Limits::kRenditionSide);
        const double mean = CoarseDifference(rendition, ref);
        QVERIFY2(mean < 8.0, qPrintable(QString("rendition differs by %1 on average").arg(mean)));
    }

    // The reduced decode picks the smallest of libjpeg's eighths that still reaches the side asked.
    void decodeScaled_data() {
        QTest::addColumn<int>("minLongSide");
        QTest::addColumn<QSize>("size");
        // progressive-3.jpg is 650 × 470.
        QTest::newRow("eighth") << 1 << QSize(82, 59);
        QTest::newRow("two eighths") << 100 << QSize(163, 118);
        QTest::newRow("exactly half") << 325 << QSize(325, 235);
        QTest::newRow("just over half") << 326 << QSize(407, 294);
        QTest::newRow("seven eighths short") << 600 << QSize(650, 470);
        QTest::newRow("larger than the picture") << 5000 << QSize(650, 470);
    }

    void decodeScaled() {
        QFETCH(int, minLongSide);
        QFETCH(QSize, size);
        const QByteArray bytes = Fixture("progressive-3.jpg");
        const QImage image = TJPEGImage::DecodeScaled(bytes, minLongSide);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        const QImage full = TJPEGImage::Decode(bytes);
        const double mean = CoarseDifference(image, full);
        QVERIFY2(mean < 8.0, qPrintable(QString("differs by %1 on average").arg(mean)));
    }

    // Adobe's marker says the inks are stored inverted (255 is no ink); without it they are
    // stored plainly. The fixture has four stripes stored as C, M, Y, K = 0,0,0,0 / 255,255,255,255
    // / 255,0,0,0 / 0,255,255,255 and no Adobe marker; the test adds one.
    void cmykInversionFollowsAdobeMarker() {
        const QByteArray plain =
            ReadAll(ZORVI_TEST_DATA "/jpeg/cmyk-plain-inks-without-adobe-marker.jpg");
        QVERIFY(!plain.isEmpty());
        const QByteArray adobe =
            QByteArray(plain).insert(2, QByteArray("\xFF\xEE\x00\x0E"
                                                   "Adobe\x00\x64\x00\x00\x00\x00\x00",
                                                   16));
        const QImage p = TJPEGImage::Decode(plain);
        const QImage a = TJPEGImage::Decode(adobe);
        const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), cyan = qRgb(0, 255, 255);
        const QRgb plainStripes[] = {white, black, cyan, black};
        const QRgb adobeStripes[] = {black, white, black, cyan};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(p.pixel(8 * i + 4, 4), plainStripes[i]);
            QCOMPARE(a.pixel(8 * i + 4, 4), adobeStripes[i]);
        }
    }

    // A file cut short is a warning: it loads, the missing rows grey.
    void truncatedLoads() {
        const QByteArray whole = Fixture("testorig.jpg");
        TJPEGImage cut(whole.left(whole.size() / 2));
        QCOMPARE(QSize(cut.Width(), cut.Height()), QSize(227, 149));
        const QImage pixels = cut.FullImage();
        QCOMPARE(pixels.pixel(cut.Width() / 2, cut.Height() - 1), qRgb(128, 128, 128));
        QVERIFY(pixels.pixel(cut.Width() / 2, 0) != qRgb(128, 128, 128));
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TJPEGImage(whole.left(100)));
    }

    // Sizes beyond the limits are refused from the header, before anything is allocated.
    void sizeLimits_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("zero width") << 0 << 149;
        QTest::newRow("zero height") << 227 << 0;
        QTest::newRow("2^32 pixels") << 65535 << 65535;
        QTest::newRow("just over 2^28") << 16385 << 16384;
    }

    void sizeLimits() {
        QFETCH(int, width);
        QFETCH(int, height);
        const QByteArray bytes = WithSize(Fixture("testorig.jpg"), width, height);
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TJPEGImage{bytes});
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TJPEGImage::Decode(bytes));
    }

    // A progressive file whose scans never end is refused instead of decoded for ever: by the
    // number of scans for a small picture, by the work done for a large one.
    void endlessScans_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("loads");
        QTest::newRow("small, many scans") << QSize(227, 149) << 2000 << false;
        QTest::newRow("small, a few hundred scans") << QSize(227, 149) << 400 << true;
        QTest::newRow("large, a hundred scans") << QSize(4096, 4096) << 100 << false;
        QTest::newRow("large, a few scans") << QSize(4096, 4096) << 20 << true;
    }

    void endlessScans() {
        QFETCH(QSize, size);
        QFETCH(int, scans);
        QFETCH(bool, loads);
        const QByteArray prog = Fixture("prog-huff.jpg");
        const QByteArray bytes =
            WithScanRepeated(WithSize(prog, size.width(), size.height()), scans);
        QVERIFY(!bytes.isEmpty());
        if (loads) {
            TJPEGImage image(bytes);
            QCOMPARE(QSize(image.Width(), image.Height()), size);
        } else {
            QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TJPEGImage{bytes});
        }
    }

    // Background work told to stop ends its decode, and nothing of it is kept: the picture
    // decodes in full when it is asked for again. Work not told to stop is not held back.
    void stoppedBackgroundDecodeKeepsNothing() {
        const QByteArray bytes = Fixture("progressive-3.jpg");
        PixelCache::Instance().Clear();
        const TJPEGImage picture(bytes);
        std::atomic<bool> stop{true};
        {
            const Background::Scope background(&stop);
            QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TJPEGImage::Decode(bytes));
            QVERIFY(picture.FullImage().isNull());
            stop = false;
            QCOMPARE(TJPEGImage::Decode(bytes).size(), QSize(650, 470));
            stop = true;
        }
        QVERIFY(!Background::StopRequested());
        QCOMPARE(picture.FullImage().size(), QSize(650, 470));
    }

    // Width and height are the full size, whatever the rendition.
    void sizesAreFull() {
        TJPEGImage big(Fixture("progressive-3.jpg"));
        QCOMPARE(QSize(big.Width(), big.Height()), QSize(650, 470));
        QCOMPARE(big.Rendition().size(), QSize(256, 185));
    }

    // Every EXIF orientation turns the picture upright, in either byte order: its size, its full
    // pixels, its rendition (from a reduced decode, turned after decoding), both decoders, and a
    // picture made from a kept rendition. The stored picture is 640 × 320, so that the rendition
    // comes from a reduced decode.
    void exifOrientation_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("bigEndian");
        for (int o = 1; o <= 8; ++o) QTest::addRow("%d II", o) << o << false;
        for (int o : {3, 6, 7}) QTest::addRow("%d MM", o) << o << true;
    }
    void exifOrientation() {
        QFETCH(int, orientation);
        QFETCH(bool, bigEndian);
        const QByteArray bytes = OrientedJpeg(640, 320, orientation, bigEndian);
        const QSize upright = orientation >= 5 ? QSize(320, 640) : QSize(640, 320);
        const auto want = UprightQuarters(orientation);
        PixelCache::Instance().Clear();
        const TJPEGImage image(bytes);
        QCOMPARE(QSize(image.Width(), image.Height()), upright);
        const QImage full = image.FullImage();
        QCOMPARE(full.size(), upright);
        QVERIFY(SameQuarters(QuartersOf(full), want));
        const QImage rendition = image.Rendition();
        QCOMPARE(rendition.size(), upright.scaled(256, 256, Qt::KeepAspectRatio));
        QVERIFY(SameQuarters(QuartersOf(rendition), want));
        QCOMPARE(MaxDifference(TJPEGImage::Decode(bytes), full), 0);
        const QImage scaled = TJPEGImage::DecodeScaled(bytes, 80);
        QCOMPARE(scaled.size(), upright / 8);
        QVERIFY(SameQuarters(QuartersOf(scaled), want));
        const TJPEGImage kept(bytes, KeptRendition{rendition});
        QCOMPARE(QSize(kept.Width(), kept.Height()), upright);
        QCOMPARE(MaxDifference(kept.FullImage(), full), 0);
    }

    // Every pixel lands where Qt's own reader, told to apply the orientation, puts it: on a
    // picture of odd sides, where an edge one pixel off shows.
    void exifOrientationAgreesWithQtsReader() {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            QByteArray bytes = OrientedJpeg(37, 21, orientation, orientation % 2 == 0);
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer, "JPEG");
            reader.setAutoTransform(true);
            const QImage qt = reader.read();
            QVERIFY(!qt.isNull());
            QCOMPARE(MaxDifference(TJPEGImage::Decode(bytes), qt), 0);
        }
    }

    // A picture turned a quarter has its rendition sized for the upright picture: cells wide and
    // low need a rendition as wide as they are, whichever way the file stores it.
    void turnedRenditionCoversTheCell() {
        SetRenditionNeed(QSize(100, 20));
        const TJPEGImage image(OrientedJpeg(640, 320, 6));
        SetRenditionNeed(QSize());
        QCOMPARE(QSize(image.Width(), image.Height()), QSize(320, 640));
        QVERIFY2(image.Rendition().width() >= 100,
                 qPrintable(QStringLiteral("rendition %1 × %2")
                                .arg(image.Rendition().width())
                                .arg(image.Rendition().height())));
    }

    // A damaged EXIF block is ignored: the picture shows as stored, and nothing is read beyond
    // the block (the sanitizer build checks that). Each row damages the block of orientation 6.
    void damagedExifIsIgnored_data() {
        QTest::addColumn<QByteArray>("payload");
        const QByteArray good = ExifPayload(6, false);
        auto with = [&](qsizetype at, const QByteArray& put) {
            return QByteArray(good).replace(at, put.size(), put);
        };
        QTest::newRow("cut in the entry") << good.left(22);
        QTest::newRow("cut in the header") << good.left(9);
        QTest::newRow("IFD0 past the end") << with(10, QByteArray::fromHex("f0ffffff"));
        QTest::newRow("IFD0 at the very end") << with(10, QByteArray::fromHex("1a000000"));
        QTest::newRow("IFD0 in the header") << with(10, QByteArray::fromHex("00000000"));
        // Without an orientation in IFD0, next IFD pointing back at IFD0, and an IFD whose
        // offset points at itself further on: a reader following them would never end.
        QByteArray loop = with(16, QByteArray::fromHex("1001"));
        loop.replace(28, 4, QByteArray::fromHex("08000000"));
        QTest::newRow("IFD loop") << loop;
        QTest::newRow("huge entry count") << with(14, QByteArray::fromHex("ffff"));
        QTest::newRow("two values") << with(20, QByteArray::fromHex("02000000"));
        QTest::newRow("huge value count") << with(20, QByteArray::fromHex("ffffffff"));
        QTest::newRow("type LONG") << with(18, QByteArray::fromHex("0400"));
        QTest::newRow("value 0") << with(24, QByteArray::fromHex("0000"));
        QTest::newRow("value 9") << with(24, QByteArray::fromHex("0900"));
        QTest::newRow("unknown byte order") << with(6, "IM");
        QTest::newRow("not 42") << with(8, QByteArray::fromHex("2b00"));
        QTest::newRow("not Exif") << with(0, "Exit");
    }
    void damagedExifIsIgnored() {
        QFETCH(QByteArray, payload);
        const QByteArray bytes = WithApp1(QuartersJpeg(64, 32), payload);
        QCOMPARE(ExifOrientation(bytes), 1);
        const TJPEGImage image(bytes);
        QCOMPARE(QSize(image.Width(), image.Height()), QSize(64, 32));
        QVERIFY(SameQuarters(QuartersOf(image.FullImage()), kStoredQuarters));
    }

    // Damage around the block, in the file's markers: the walk stops at the end of the bytes.
    void damagedMarkersGiveNoOrientation_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray oriented = OrientedJpeg(16, 16, 6);
        const qsizetype app1 = oriented.indexOf("\xFF\xE1");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("start only") << QByteArray("\xFF\xD8", 2);
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n", 8);
        QTest::newRow("cut in the block") << oriented.left(app1 + 20);
        QTest::newRow("cut in the length") << oriented.left(app1 + 3);
        QTest::newRow("block longer than the file")
            << QByteArray(oriented).replace(app1 + 2, 2, QByteArray::fromHex("ffff"));
        QTest::newRow("length below 2")
            << QByteArray(oriented).replace(app1 + 2, 2, QByteArray::fromHex("0001"));
        QTest::newRow("fill bytes to the end")
            << QByteArray("\xFF\xD8", 2) + QByteArray(64, '\xFF');
        // After the first scan an EXIF block is not looked for.
        QTest::newRow("block after the scan")
            << QByteArray("\xFF\xD8\xFF\xDA\x00\x02\xFF\xE1\x00\x22", 10) + ExifPayload(6, false);
    }
    void damagedMarkersGiveNoOrientation() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(ExifOrientation(bytes), 1);
    }

    // Saving writes the file's bytes, EXIF block and all, not the picture turned upright: under
    // a Shift-JIS name and a UTF-8 one alike.
    void savingAnOrientedPictureKeepsItsBytes() {
        const QByteArray bytes = OrientedJpeg(64, 32, 6);
        QTemporaryDir dir;
        const std::string folder = QFile::encodeName(dir.path()).toStdString();
        const std::string shiftJis = folder + "/\x89\xe6\x91\x9c.jpg";
        const std::string utf8 = folder + "/\xe5\x86\x99\xe7\x9c\x9f.jpg";
        WriteFileAtomically(shiftJis, bytes);
        TPicture picture;
        picture.LoadFromFile(shiftJis);
        QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(32, 64));
        picture.SaveToFile(utf8);
        QCOMPARE(ReadFileBytes(utf8), bytes);
        TPicture again;
        again.LoadFromFile(utf8);
        again.SaveToFile(shiftJis + ".copy.jpg");
        QCOMPARE(ReadFileBytes(shiftJis + ".copy.jpg"), bytes);
        // The folder's own removal goes through QString and would leave these names behind.
        for (const std::string& path : {shiftJis, shiftJis + ".copy.jpg", utf8})
            ::unlink(path.c_str());
    }
};

QTEST_GUILESS_MAIN(TestGraphicsJpeg)
#include "tst_graphics_jpeg.moc"
