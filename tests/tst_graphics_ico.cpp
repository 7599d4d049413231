// The icon reader: other people's icons and cursors, which image is picked, the images against
// reference renderings, and transparency through the AND mask on icons built here.
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QtTest>
#include <map>

#include "graphics/Exception.h"
#include "graphics/TPicture.h"
#include "graphics/ico/TIcon.h"
#include "support/Corpora.h"
#include "support/Fixtures.h"
#include "support/LittleEndian.h"

namespace {

// There is no trailing slash: the corpus test cuts this length plus one from a path to get a name
// relative to the corpus.
QString IcoCorpus() {
    return CorporaRoot() + QStringLiteral("/ico");
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// The corpus files that fail to load, and why; every other file must load.
const std::map<QString, QString>& Refused() {
    // Keys are paths relative to the corpus, with forward slashes. The tests look only at the
    // keys; the reasons are there for the reader.
    static const std::map<QString, QString> table = {
        {QStringLiteral("dotnet/invalid.ico"), QStringLiteral("empty file")},
        {QStringLiteral("dotnet/overflowicon.ico"),
         QStringLiteral("bitmap images claim 65535 planes; the PNG image is damaged")},
        {QStringLiteral("image-rs/bad/Bad_smile-incorrect-image-length.ico"),
         QStringLiteral("the directory's length cuts the colour image short")},
        {QStringLiteral(
             "image-rs/regression-fuzz/crash-981fee302fe0fc543ee48292cc3d6ace7e97e633.ico"),
         QStringLiteral("run-length compressed icon image")},
        {QStringLiteral(
             "image-rs/regression-fuzz/oom-0d0085eb7f66ea55d9119206235cd29e089b9140.ico"),
         QStringLiteral("PNG header claims 469762080 × 32")},
        {QStringLiteral(
             "image-rs/regression-fuzz/oom-ff076e7064c13ec1f8e2c5bbbfb7a77a08db2361.ico"),
         QStringLiteral("PNG header claims 788529184 × 32")},
        {QStringLiteral("pillow/decompression_bomb.ico"),
         QStringLiteral("bitmap header claims 65535 × 32767 in 176 bytes")},
        {QStringLiteral("pillow/mask_1.cur"),
         QStringLiteral("directory gives 8 bytes for the image")},
        {QStringLiteral("pillow/mask_L.cur"),
         QStringLiteral("directory gives 8 bytes for the image")},
        {QStringLiteral("pillow/no_cursors.cur"), QStringLiteral("no images")},
    };
    return table;
}

// The entries column of entries.tsv (one "WxH:kind" token per directory entry), by file.
// The rows of the corpus's entries.tsv for the icons kept with the tests.
std::map<QString, QStringList> EntriesTable() {
    std::map<QString, QStringList> table;
    const QList<QByteArray> lines = ReadAll(Borrowed("ico/entries.tsv")).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        // The entries are the seventh column. Shorter lines, such as the empty one after the last
        // newline, are skipped, so the index 6 below is in range.
        if (fields.size() < 7) continue;
        QString file = QString::fromUtf8(fields[0]);
        // Four characters are cut without being looked at, so the column must begin with "ico/":
        // "ico/pillow/pillow.ico" becomes "pillow/pillow.ico", the form used in the test rows.
        file.remove(0, int(qstrlen("ico/")));
        // A token's place in the list is the number of its directory entry.
        table[file] = QString::fromUtf8(fields[6]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return table;
}

// Colours count only where a pixel is not fully transparent in both.
int MaxDifference(const QImage& got, const QImage& ref) {
    // Channels differ by 255 at most, so 256 cannot be mistaken for a colour difference.
    if (got.size() != ref.size()) return 256;
    const QImage a = got.convertToFormat(QImage::Format_ARGB32);
    const QImage b = ref.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A pixel transparent in only one image is still compared: alpha 0 against 255 counts
            // as 255.
            if (qAlpha(p) == 0 && qAlpha(q) == 0) continue;
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// A 4-bit icon image of side × side: colour index 1 (red) everywhere, with the AND mask's bits
// set (transparent) where masked(x, y) says; rows are stored bottom-up.
template <typename Masked>
QByteArray FourBitImage(int side, Masked masked) {
    // The parts follow one another as the format demands: 40 bytes of header, 64 of palette, the
    // colour rows, then the mask rows. For side 32 that is 40 + 64 + 512 + 128 = 744 bytes.
    QByteArray b;
    Put32(b, 40);
    Put32(b, uint32_t(side));
    // In an icon the header's height covers colour rows and mask rows together, so side 32 is
    // written as 64.
    Put32(b, uint32_t(side * 2));
    Put16(b, 1);
    Put16(b, 4);
    // Fills the header up to its 40 bytes. Zero here means no compression and, for the number of
    // colours used, the full 16 that 4 bits allow.
    b.append(QByteArray(24, '\0'));
    Put32(b, 0x00000000);  // black
    // Stored little-endian, this gives the bytes 00 00 FF 00, which a bitmap palette reads as
    // blue, green, red and a reserved byte.
    Put32(b, 0x00FF0000);  // red
    b.append(QByteArray(14 * 4, '\0'));
    // Rows are padded to whole 4-byte units: side 32 needs 128 bits, and (128 + 31) / 32 * 4 gives
    // 16 bytes; side 16 gives 8.
    const int xorStride = (side * 4 + 31) / 32 * 4;
    for (int row = 0; row < side; ++row) {
        QByteArray line(xorStride, '\0');
        // Two pixels share a byte, the left one in the high half: x = 0 sets 0x10 and x = 1 sets
        // 0x01, so each byte ends as 0x11, index 1 twice.
        for (int x = 0; x < side; ++x) line[x / 2] = char(line[x / 2] | (x % 2 ? 0x01 : 0x10));
        b.append(line);
    }
    // One bit per pixel with the same padding: side 32 gives 4 bytes, and side 16 also gives 4, of
    // which two are padding.
    const int maskStride = (side + 31) / 32 * 4;
    for (int row = 0; row < side; ++row) {
        // The first stored row is the bottom one, so row 0 asks masked() about y = side - 1. The
        // colour rows need no such turn because they are all alike.
        const int y = side - 1 - row;
        QByteArray line(maskStride, '\0');
        // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in byte
        // 1.
        for (int x = 0; x < side; ++x)
            if (masked(x, y)) line[x / 8] = char(line[x / 8] | (0x80 >> (x % 8)));
        b.append(line);
    }
    return b;
}

// Joins a 6-byte header, one 16-byte entry per image and the images back to back. Both lists must
// be equally long, and sides[i] is only what the directory claims; the image's own header is not
// consulted, so a test can make them disagree.
QByteArray IconFile(const QList<QByteArray>& images, const QList<int>& sides) {
    QByteArray dir;
    Put16(dir, 0);
    Put16(dir, 1);
    Put16(dir, uint16_t(images.size()));
    // The first image starts right after the directory: at 22 for one image, at 38 for two. Each
    // further offset adds the length of the image before it.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    QByteArray data;
    for (int i = 0; i < images.size(); ++i) {
        dir.append(char(sides[i])).append(char(sides[i])).append(char(16)).append('\0');
        Put16(dir, 1);
        Put16(dir, 4);
        Put32(dir, uint32_t(images[i].size()));
        Put32(dir, offset);
        offset += uint32_t(images[i].size());
        data += images[i];
    }
    return dir + data;
}

// The limit is fixed at 16 whatever the image's side, so an image of side 16 masked with this is
// transparent all over.
bool LeftHalf(int x, int) {
    return x < 16;
}

}  // namespace

class TestGraphicsIco : public QObject {
    Q_OBJECT
  private slots:
    void corpusLoadsOrFailsCleanly() {
        REQUIRE_CORPUS(IcoCorpus());
        QStringList failures;
        int loaded = 0;
        QDirIterator it(IcoCorpus(), {QStringLiteral("*.ico"), QStringLiteral("*.cur")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The extra one drops the slash, leaving a name such as "pillow/mask_1.cur" that can
            // be looked up among the refused files.
            const QString name = path.mid(IcoCorpus().size() + 1);
            const bool expectRefusal = Refused().count(name) != 0;
            // Only EInvalidGraphic counts as a refusal; an exception of another type is not caught
            // here and fails the test. Wrong outcomes are collected, so one run names all the
            // files concerned.
            try {
                const TIcon icon(ReadAll(path));
                QCOMPARE(icon.Width(), 32);
                QCOMPARE(icon.Height(), 32);
                QCOMPARE(icon.Image32().size(), QSize(32, 32));
                ++loaded;
                if (expectRefusal) failures << name + QStringLiteral(" loads, expected refused");
            } catch (const EInvalidGraphic& e) {
                if (!expectRefusal) failures << name + QStringLiteral(" refused: ") + e.Message();
            }
        }
        // A listed file that is absent would never be met by the loop, and its entry would go
        // untested unnoticed.
        for (const auto& [name, why] : Refused())
            QVERIFY2(QFile::exists(IcoCorpus() + QLatin1Char('/') + name), qPrintable(name));
        // Keeps a nearly empty corpus folder from passing.
        QVERIFY(loaded >= 30);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // Hostile icons and what the fuzzers kept: each gives what its name says.
    void regressionFixtures() {
        int count = 0;
        const QStringList failures =
            CheckRegressionFixtures(QStringLiteral(ZORVI_TEST_DATA "/ico"),
                                    {QStringLiteral("*.ico"), QStringLiteral("*.cur")}, &count);
        QVERIFY(count > 0);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // The picked image is the closest to 32 × 32, then the deepest; entries.tsv says what each
    // directory entry really is.
    void picksClosestDeepest_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("token");
        QTest::newRow("size beats depth")
            << "dotnet/256x256_seven_entries_multiple_bits.ico" << 3 << "32x32:bmp8";
        QTest::newRow("depth breaks ties")
            << "dotnet/pngwithheight_icon.ico" << 14 << "32x32:bmp32";
        QTest::newRow("several depths")
            << "image-rs/images/multiple_entries_with_different_bit_depth.ico" << 6
            << "32x32:bmp32";
        // The other size in the file's name, 10 × 16, is further from 32 × 32 in both directions
        // than 11 × 22.
        QTest::newRow("nearest of two odd sizes")
            << "dotnet/10x16_one_entry_32bit.ico" << 1 << "11x22:bmp32";
        // 48 is 16 away from 32, while 256 is 224 away.
        QTest::newRow("48 beats 256")
            << "dotnet/256x256_two_entries_multiple_bits.ico" << 1 << "48x48:bmp32";
        QTest::newRow("PNG directory lies") << "pillow/pillow.ico" << 2 << "32x32:bmp32";
    }
    void picksClosestDeepest() {
        QFETCH(QString, file);
        QFETCH(int, entry);
        QFETCH(QString, token);
        const auto table = EntriesTable();
        QVERIFY(table.count(file));
        // Checks the row against the table before the icon is asked. An entry number out of range
        // gives an empty string here, which fails the comparison instead of reading past the list.
        QCOMPARE(table.at(file).value(entry), token);
        const TIcon icon(ReadAll(Borrowed("ico/") + file));
        QCOMPARE(icon.PickedEntry(), entry);
        // "48x48:bmp32" is cut at the colon to "48x48" and then at the x into width and height.
        const QStringList size = token.section(QLatin1Char(':'), 0, 0).split(QLatin1Char('x'));
        QCOMPARE(icon.PickedSize(), QSize(size[0].toInt(), size[1].toInt()));
    }

    // Icons of 32 × 32 against the renderings kept beside them: masks, alpha and PNG images.
    void matchesReferences_data() {
        QTest::addColumn<QString>("file");
        for (const char* f : {"bmp-24bpp-mask.ico", "bmp-32bpp-alpha.ico", "png-32bpp-alpha.ico",
                              "png_l8.ico", "png_rgb8.ico", "smile.ico"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void matchesReferences() {
        QFETCH(QString, file);
        const QString dir = Borrowed("ico/image-rs/");
        const TIcon icon(ReadAll(dir + QStringLiteral("images/") + file));
        const QImage ref(dir + QStringLiteral("reference/") + file + QStringLiteral(".png"));
        QVERIFY(!ref.isNull());
        // Zero demands an exact match in size, in alpha and in the colour of every pixel that is
        // visible in either image.
        QCOMPARE(MaxDifference(icon.Image32(), ref), 0);
    }

    // A 16-colour icon whose mask hides the left half: transparent there, red elsewhere; the
    // mask says the same; drawing puts it unstretched at the top left, the background showing
    // through.
    void andMaskGivesTransparency() {
        const TIcon icon(IconFile({FourBitImage(32, LeftHalf)}, {32}));
        const QImage image = icon.Image32();
        QCOMPARE(image.size(), QSize(32, 32));
        QCOMPARE(qAlpha(image.pixel(3, 7)), 0);
        QCOMPARE(image.pixel(20, 7), qRgb(255, 0, 0));
        const QImage mask = icon.Mask32();
        QCOMPARE(mask.format(), QImage::Format_Mono);
        // The mask image has the opposite sense of the bits in the file: 0 where the icon is
        // transparent, 1 where it shows.
        QCOMPARE(mask.pixelIndex(3, 7), 0);
        QCOMPARE(mask.pixelIndex(20, 7), 1);

        QImage canvas(100, 80, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            icon.StretchDraw(painter, QRectF(10, 5, 80, 70));
        }
        QCOMPARE(canvas.pixel(10 + 3, 5 + 7), qRgb(255, 255, 255));
        // The icon's last row lands on 5 + 31 and its last column on 10 + 31. The two checks after
        // this one look one pixel below and one to the right, where the 80 × 70 target would be
        // red if the icon were stretched.
        QCOMPARE(canvas.pixel(10 + 20, 5 + 31), qRgb(255, 0, 0));
        QCOMPARE(canvas.pixel(10 + 20, 5 + 32), qRgb(255, 255, 255));  // not stretched
        QCOMPARE(canvas.pixel(10 + 32, 5 + 7), qRgb(255, 255, 255));
    }

    // A lone 16 × 16 image is scaled to the icon size; the icon still reports 32 × 32.
    void smallImageScaledUp() {
        const TIcon icon(IconFile({FourBitImage(16, [](int x, int) { return x < 8; })}, {16}));
        QCOMPARE(icon.Width(), 32);
        QCOMPARE(icon.PickedSize(), QSize(16, 16));
        QCOMPARE(icon.Image32().size(), QSize(32, 32));
        // Doubling moves the mask's edge from x = 8 to x = 16. Columns 2 and 29 come from about
        // source columns 1 and 14, far enough from the edge that the way of scaling does not
        // matter.
        QCOMPARE(qAlpha(icon.Image32().pixel(2, 16)), 0);
        QCOMPARE(icon.Image32().pixel(29, 16), qRgb(255, 0, 0));
    }

    // A damaged image is passed over when another can be shown.
    void damagedImagePassedOver() {
        QByteArray broken = FourBitImage(32, LeftHalf);
        // Size, width and height take bytes 0 to 11 of the header, so byte 12 is the low byte of
        // the plane count, which is normally 1. The directory still offers this image as 32 × 32,
        // the better match, so picking entry 1 shows the fallback at work.
        broken[12] = 7;  // planes
        const TIcon icon(IconFile({broken, FourBitImage(16, LeftHalf)}, {32, 16}));
        QCOMPARE(icon.PickedEntry(), 1);
    }

    void damagedFilesFail_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The whole file is 6 + 16 + 744 = 766 bytes, and each row below damages or shortens a
        // copy of it.
        const QByteArray good = IconFile({FourBitImage(32, LeftHalf)}, {32});
        QByteArray wrongType = good;
        // Bytes 2 and 3 hold the type, where 1 is an icon and 2 a cursor.
        wrongType[2] = 3;
        QByteArray beyond = good;
        // The entry starts at 6 and its offset field at 18, low byte first, so 22 becomes 127 and
        // the image's 744 bytes would run to 871.
        beyond[18] = char(0x7F);  // offset far past the end
        // Keeps the directory, the image header, the palette and only 100 of the 512 colour bytes.
        QByteArray cutShort = good.left(6 + 16 + 40 + 64 + 100);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("type 3") << wrongType;
        QTest::newRow("offset beyond file") << beyond;
        QTest::newRow("colour image cut short") << cutShort;
        // Twelve bytes are the 6-byte header and the first 6 of the entry's 16.
        QTest::newRow("directory cut short") << good.left(12);
    }
    void damagedFilesFail() {
        QFETCH(QByteArray, bytes);
        // The braces keep this an expression; as a statement, TIcon(bytes) would declare a
        // variable named bytes.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TIcon{bytes});
    }

    void hasNoClipboardForm() {
        const auto graphic =
            TPicture::LoadGraphic("ico", IconFile({FourBitImage(32, LeftHalf)}, {32}));
        QVERIFY_THROWS_EXCEPTION(EUnsupported, graphic->ClipboardForms());
    }
};

// No window system is needed: these tests paint only on QImage and draw no text.
QTEST_GUILESS_MAIN(TestGraphicsIco)
#include "tst_graphics_ico.moc"
