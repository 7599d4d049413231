// The player record by record, on small metafiles written here: what reaches the sink (calls,
// order, coordinates after mapping), Shift-JIS text in pixels, saving and the clipboard.
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <thread>

#include "graphics/Exception.h"
#include "graphics/metafile/RecordingSink.h"
#include "graphics/metafile/TMetafile.h"
#include "support/LittleEndian.h"
#include "support/MetafileBuilder.h"
#include "tst_graphics_metafile_compare.h"

namespace {

// The bytes go out in the order red, green, blue, zero, so read as a little-endian number the red
// is lowest: Rgb(255, 0, 0) gives ff 00 00 00, which is 0x000000ff. Rows that pass a colour as an
// integer rely on the same order, for example 0xff for red in record 39.
QByteArray Rgb(int r, int g, int b) {
    QByteArray c;
    for (int v : {r, g, b, 0}) c.append(static_cast<char>(v));
    return c;
}

// Region data holding one rectangle.
QByteArray RegionData(int left, int top, int right, int bottom) {
    // A header of 32 bytes (its own size, type, rectangle count, bytes of rectangles, bounds)
    // comes before the one 16-byte rectangle, 48 bytes in all. The bounds repeat the rectangle
    // because it is alone. The count sits at byte 8, and the test with a lying region count
    // overwrites just that byte.
    QByteArray d;
    for (int v : {32, 1, 1, 16, left, top, right, bottom, left, top, right, bottom}) Put32(d, v);
    return d;
}

// An EMF region record: bounds, the data's size, the fields before it, the data.
QByteArray RegionRecord(std::initializer_list<int> fields, const QByteArray& data) {
    // The bounds are left zero. The size written counts the region data alone, not the fields
    // between, so a reader must know from the record type how many fields to skip: one brush for
    // record 71, a brush and two thicknesses for 72, none for 73 and 74.
    QByteArray p(16, '\0');
    Put32(p, data.size());
    for (int v : fields) Put32(p, v);
    return p + data;
}

// An EmrText run at (x, y) whose string sits at offset in its record, without a rectangle.
QByteArray TextRun(int x, int y, int chars, int offset) {
    // The run takes 24 bytes, and nothing here checks the offset. It counts from the start of the
    // record, including the 8 bytes of type and size that come before the payload, so a caller
    // adds 8 to its position in the array. The last zero means that no list of advances follows.
    QByteArray p;
    for (int v : {x, y, chars, offset, 0x100, 0}) Put32(p, v);
    return p;
}

// A 2 x 2 device bitmap of the given depth, rows from the top.
QByteArray Bitmap16(int bpp, int rowBytes, const QByteArray& rows) {
    // The header is ten bytes: four words, then one byte each for planes and depth. The rows are
    // appended as given, without padding or a check against rowBytes, so that tests can pass too
    // few bytes or a depth that does not exist.
    QByteArray b;
    for (int v : {0, 2, 2, rowBytes}) Put16(b, v);
    b.append('\x01');
    b.append(static_cast<char>(bpp));
    return b + rows;
}

// Records with their own little layouts, each drawn into the 100 x 50 frame of Emf (logical
// units mapped by a window of 10 x 10 onto the whole frame) or a 100 x 100 WMF.
Emf Mapped() {
    // The window of 10 x 10 on a viewport of 100 x 50 makes a unit 10 pixels across and 5 down:
    // (1,1) lands on (10,5) and (3,3) on (30,15). The map mode is set before the extents, since
    // GDI takes extents only in the modes that use them.
    return std::move(Emf().Ints(17, {8}).Ints(9, {10, 10}).Ints(11, {100, 50}));
}

// No painter is involved here: the sink turns what it is told into lines of text, so a test can
// compare the order and the mapped coordinates exactly. The list opens with the line that
// announces the frame.
QStringList Record(const QByteArray& bytes) {
    TMetafile m(bytes);
    RecordingSink sink;
    m.Play(sink);
    return sink.Calls();
}

// The lines starting with "begin" are dropped, so indices and counts in the tests refer to real
// drawing calls, and an empty list means that nothing was drawn. The other lines keep their order,
// clip changes included.
QStringList Drawing(const QByteArray& bytes) {
    QStringList out;
    for (const QString& c : Record(bytes))
        if (!c.startsWith(QLatin1String("begin"))) out << c;
    return out;
}

// The image is filled white first because the tests read white as paper: a pixel nothing touched
// must compare as #ffffff. The picture is stretched over the whole image, so at the metafile's own
// frame size a device unit is one pixel, and at any other size it is scaled.
QImage Draw(const TMetafile& m, QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    m.StretchDraw(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return out;
}

// EMF+ records, carried in one comment record of an Emf; coordinates in the EMF's device pixels
// unless a page transform says otherwise.
class Plus {
  public:
    // The record's full size counts the 12 bytes of its own header, and the data size leaves them
    // out. The data is not padded to a multiple of four, so the two halves of an object can be cut
    // at 6 bytes and still state their true length. Returning the object itself lets the calls be
    // chained.
    Plus& Rec(uint16_t type, uint16_t flags, const QByteArray& data = {}) {
        Put16(b_, type);
        Put16(b_, flags);
        Put32(b_, 12 + data.size());
        Put32(b_, data.size());
        b_ += data;
        return *this;
    }
    // Records placed before this one draw nothing, so nearly every picture begins with it. With
    // the flag 1 the file counts as dual: GDI records beside the comment are then passed over
    // until a record hands the drawing back.
    Plus& Header() {
        QByteArray d;
        // The values are spelled as int64_t because 0xdbc01002 does not fit an int, and a braced
        // list in a loop needs one type for its members.
        for (int64_t v : {int64_t{0xdbc01002}, int64_t{0}, int64_t{96}, int64_t{96}}) Put32(d, v);
        return Rec(0x4001, 1, d);
    }
    // An object record: id and kind in the flags.
    Plus& Object(int id, int kind, const QByteArray& data) {
        // The kind goes in the high byte and the id in the low one: kind 5 with id 1 gives 0x0501.
        // The kinds used in these tests are 1 brush, 2 pen, 3 path, 5 image, 6 font, 7 string
        // format and 8 image attributes. Bit 0x8000, which marks a continued object, is not set
        // here, so such parts are written with Rec.
        return Rec(0x4008, static_cast<uint16_t>((kind << 8) | id), data);
    }
    // The size in front covers the four-byte identifier as well as the records, hence the 4 added.
    // The builder is not changed, so a comment can be taken from it at any point, and two builders
    // can fill two comment records of one file.
    QByteArray Comment() const {
        QByteArray c;
        Put32(c, b_.size() + 4);
        Put32(c, 0x2b464d45);
        return c + b_;
    }

  private:
    QByteArray b_;
};

// The list takes doubles so that whole numbers and fractions can be mixed in one call, as in {10,
// 5, 18.5, 40}. Each value is written as a 32-bit float, the form in which EMF+ stores
// coordinates.
QByteArray Floats(std::initializer_list<double> values) {
    QByteArray b;
    for (double v : values) PutF(b, static_cast<float>(v));
    return b;
}

// The 64-bit parameter lets colours such as 0xffff0000, negative numbers and container sizes share
// one braced list; with int, the large unsigned constants would be narrowing and would not
// compile.
QByteArray Words(std::initializer_list<int64_t> values) {
    QByteArray b;
    for (int64_t v : values) Put32(b, v);
    return b;
}

// The object is 12 bytes long: version, kind 0 for a solid colour, then the colour with its alpha
// on top. The tests with an object in two parts depend on this length, as they state a total of 12
// and cut the object after 6 bytes.
QByteArray PlusSolidBrush(uint32_t argb) {
    return Words({0xdbc01002, 0, argb});
}

// The flag 0x20 and the line style field must appear together: a flag without its field would make
// a reader take the first word of the brush as the style. A negative lineStyle leaves both out, so
// 0 can still be asked for as a real style. The brush comes last, after the optional fields.
QByteArray PlusPen(double width, uint32_t argb, int lineStyle = -1) {
    QByteArray p = Words({0xdbc01002, 0, lineStyle >= 0 ? 0x20 : 0, 0}) + Floats({width});
    if (lineStyle >= 0) Put32(p, lineStyle);
    return p + PlusSolidBrush(argb);
}

// A pen with the optional fields that flags name, in their order.
QByteArray PlusPenWith(double width, uint32_t argb, uint32_t flags, const QByteArray& optional) {
    // Nothing checks that optional matches flags, so the caller must supply one field for each
    // flag set, lowest flag first. For 0x4 | 0x1000 that is the end cap's kind, then the custom
    // cap's size and data. A mismatch would shift the brush that follows and test something else.
    return Words({0xdbc01002, 0, flags, 0}) + Floats({width}) + optional + PlusSolidBrush(argb);
}

// A custom line cap as a pen carries it: its size, then the object.
QByteArray PlusCap(const QByteArray& cap) {
    // The size counts the version word and the cap, but not the size field itself: a cap of 56
    // bytes states 60.
    return Words({cap.size() + 4, 0xdbc01002}) + cap;
}

// A 2 x 2 bitmap object: red, green over blue, black.
QByteArray PlusBitmap() {
    // The row length is 8, two pixels of four bytes, and the four colours at the end run from left
    // to right and from the top row down. With four different colours, a test can tell which pixel
    // of the source reached a place and whether it was mirrored.
    return Words(
        {0xdbc01002, 1, 2, 2, 8, 0x0026200a, 0, 0xffff0000, 0xff00ff00, 0xff0000ff, 0xff000000});
}

// Image attributes with a wrap mode and a clamp colour.
QByteArray PlusImageAttributes(int wrap, uint32_t clamp) {
    // The wrap modes used below are 0 for tiling, 1 for tiling mirrored across, and 4 for filling
    // what lies beyond the image with the clamp colour. In the other modes the colour has no
    // effect on the expected pixels.
    return Words({0xdbc01002, 0, wrap, clamp, 0, 0});
}

// A driver string in font object 5 and blue: characters, or glyph indices of the font, each
// placed, or only the first with the font's advances after it.
QByteArray PlusDriverString(const QVector<quint32>& codes, bool glyphs, bool realizedAdvance,
                            QPointF at) {
    // Bit 1 of the options says that the codes are characters rather than glyph indices, and bit 4
    // that the font's own advances place them. The zero after the options says that no matrix
    // follows.
    QByteArray d =
        Words({0xff0000ff, (glyphs ? 0 : 1) | (realizedAdvance ? 4 : 0), 0, codes.size()});
    // The codes take two bytes each and the positions follow directly, without padding. With three
    // codes the first position therefore starts at byte 22 of the data, which is not a multiple of
    // four.
    for (quint32 c : codes) Put16(d, static_cast<int>(c));
    // A position is written for each code, 20 units apart, even when realizedAdvance is set and
    // only the first one counts. The spacing then shows whether a player wrongly uses the later
    // positions.
    for (qsizetype i = 0; i < codes.size(); ++i) d += Floats({at.x() + 20.0 * i, at.y()});
    return d;
}

// A path of three points: a moved-to start, a line, a closing line.
QByteArray PlusTriangle() {
    // The three type bytes are 0 for the start, 1 for a line and 0x81 for a line that also closes
    // the figure. A fourth byte fills the object up to a multiple of four and belongs to no point.
    QByteArray p = Words({0xdbc01002, 3, 0}) + Floats({10, 5, 30, 5, 10, 15});
    p.append('\x00');
    p.append('\x01');
    p.append('\x81');
    p.append('\x00');
    return p;
}

// The length is given in UTF-16 units, not bytes. A name of odd length gets one more zero unit to
// end on a multiple of four: "Arial" has 5 units, 10 bytes, and is padded to 12. The filler is not
// counted in the length.
QByteArray PlusFont(const QString& family, double em) {
    QByteArray f = Words({0xdbc01002}) + Floats({em}) + Words({2, 0, 0, family.size()});
    for (QChar c : family) Put16(f, c.unicode());
    if (family.size() % 2) Put16(f, 0);
    return f;
}

}  // namespace

// Qt Test runs the private slots one by one. A slot named like another with _data added fills a
// table, and the slot itself then runs once per row, fetching the columns by name. The class has
// no members, so tests depend on neither each other's results nor their order. Two kinds of check
// are used: lines from the recording sink for exact calls and coordinates, and pixels where only
// the painted result can tell.
class TestMetafileRecords : public QObject {
    Q_OBJECT

  private slots:
    // The kind is decided by the bytes alone, as no file name is given. The last check cuts a real
    // EMF inside its header, so recognising the first bytes is not enough to accept it: the header
    // has to be complete.
    void tellsWmfFromEmfByContent() {
        const QByteArray wmf = Wmf().Placeable(0, 0, 1000, 500, 1000);
        const QByteArray emf = Emf().Bytes();
        QVERIFY(!TMetafile(wmf).Enhanced());
        QVERIFY(TMetafile(emf).Enhanced());
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic,
                                 TMetafile(QByteArray("not a metafile at all, no")));
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TMetafile(emf.left(60)));
    }

    // A placeable WMF divides its bounds by the units per inch and takes 96 pixels to the inch:
    // 1000 / 1000 x 96 = 96. The second row shows that the size is right less left, not right
    // alone: (500 + 500) / 500 x 96 = 192. A plain WMF has no such header and falls back on its
    // window extent, whose record gives the height before the width. A 4000 x 1000 extent is
    // scaled by 1024 / 4000, giving 1024 x 256.
    void naturalSize_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::newRow("placeable bounds over inch")
            << Wmf().Placeable(0, 0, 1000, 500, 1000) << QSize(96, 48);
        QTest::newRow("placeable, negative origin")
            << Wmf().Placeable(-500, -250, 500, 250, 500) << QSize(192, 96);
        QTest::newRow("plain: window extent")
            << Wmf().Rec(0x020c, {300, 400}).Plain() << QSize(400, 300);
        QTest::newRow("plain: large extent fits 1024")
            << Wmf().Rec(0x020c, {1000, 4000}).Plain() << QSize(1024, 256);
        // The test device has 4 pixels to the millimetre, as the lometric row further down also
        // shows, so the frame of 100 x 50 pixels is 25 x 12.5 mm. At 96 dpi that is 94.49 x 47.24,
        // cut to 94 x 47. The saving and clipboard tests expect the same size.
        QTest::newRow("emf frame at 96 dpi") << Emf().Bytes() << QSize(94, 47);
    }

    // The frame reaches device pixels through the device's whole millimetres, as the
    // coordinates were made; its micrometres may say a little more.
    void emfFrameMapsByWholeMillimetres() {
        // The frame is the first line the sink records, so this test uses Record rather than
        // Drawing, which would drop it. Reading it with value(0) makes an empty list fail the
        // comparison instead of stopping the program.
        const QStringList calls =
            Record(Emf().Micrometres(250900).Ints(43, {0, 0, 100, 50}).Bytes());
        QCOMPARE(calls.value(0), QStringLiteral("begin 0,0 100x50"));
    }
    void naturalSize() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        TMetafile m(bytes);
        QCOMPARE(QSize(m.Width(), m.Height()), size);
    }

    // Window onto the frame; rectangles fill with the current brush, then stroke with the pen.
    void wmfWindowPensAndShapes() {
        // Objects take the lowest free number as they are created, so the pen is 0 and the brush
        // 1, and the select records use those numbers. The window of 1000 x 500 goes onto 96 x 48
        // pixels, a factor of 0.096: the rectangle from (100,100) to (300,200) becomes 9.6,9.6 to
        // 28.8,19.2. Selecting brush 1 after its deletion must neither fail nor change what is
        // current.
        const QStringList calls =
            Drawing(Wmf()
                        .Rec(0x020b, {0, 0})
                        .Rec(0x020c, {500, 1000})
                        .Rec(0x02fa, {1, 0, 0}, Rgb(255, 0, 0))  // dashed pen
                        .Rec(0x012d, {0})
                        .Rec(0x02fc, {2}, Rgb(0, 0, 255) + QByteArray("\x03\0", 2))
                        .Rec(0x012d, {1})
                        .Rec(0x041b, {200, 300, 100, 100})  // bottom, right, top, left
                        .Rec(0x01f0, {1})
                        .Rec(0x012d, {1})  // deleted: no change
                        .Rec(0x0214, {0, 0})
                        .Rec(0x0213, {500, 1000})
                        .Placeable(0, 0, 1000, 500, 1000));
        // The rectangle gives a fill and a stroke, the line one more stroke. Creating, selecting
        // and deleting objects leaves no call of its own, since the state is passed along with the
        // drawing it applies to.
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0], QStringLiteral("fill hatch12 #0000ff on #ffffff alternate copy M9.6,9.6 "
                                          "L28.8,9.6 L28.8,19.2 L9.6,19.2 L9.6,9.6"));
        QVERIFY2(calls[1].startsWith(QLatin1String("stroke #ff0000 w=0 style=6 dashes=18/6")),
                 qPrintable(calls[1]));
        // The line record gives y before x, like the other WMF records with separate parameters:
        // {500, 1000} is the point (1000,500), which the mapping takes to (96,48), the far corner
        // of the frame.
        QVERIFY2(calls[2].endsWith(QLatin1String("M0,0 L96,48")), qPrintable(calls[2]));
    }

    void wmfArcsAndPolygons() {
        // A unit is one pixel here. The point lists of polygons are in x, y order, but the arc and
        // pie records run backwards: end point, start point, then bottom, right, top, left, each
        // with y first. The arc's {50, 100, 50, 0, ...} thus ends at (100,50) and starts at
        // (0,50).
        const QStringList calls =
            Drawing(Wmf()
                        .Rec(0x020c, {100, 100})
                        .Rec(0x0324, {3, 0, 0, 50, 0, 0, 50})
                        .Rec(0x0538, {2, 3, 3, 0, 0, 10, 0, 0, 10, 20, 20, 30, 20, 20, 30})
                        .Rec(0x0817, {50, 100, 50, 0, 100, 100, 0, 0})  // half arc
                        .Rec(0x081a, {0, 50, 50, 100, 100, 100, 0, 0})
                        .Placeable(0, 0, 100, 100, 96));
        // The polygon, the polygon set and the pie are filled and stroked; the arc is an open
        // curve and is only stroked. That makes three fills and four strokes, and fixes the
        // indices below: 2 is the fill of the set, 4 the arc, 5 the fill of the pie. The set must
        // come as one call with two figures, so that the fill rule can work across both.
        QCOMPARE(calls.filter(QStringLiteral("fill")).size(), 3);
        QCOMPARE(calls.filter(QStringLiteral("stroke")).size(), 4);
        QVERIFY2(
            calls[2].contains(QLatin1String("M0,0 L10,0 L0,10 L0,0 M20,20 L30,20 L20,30 L20,20")),
            qPrintable(calls[2]));
        // The arc runs counterclockwise as seen: from (0,50) through the bottom to (100,50).
        const QString arc = calls[4];
        QVERIFY2(arc.contains(QLatin1String(" M0,50 C")) && arc.endsWith(QLatin1String(" 100,50")),
                 qPrintable(arc));
        QVERIFY2(arc.contains(QLatin1String("50,100")), qPrintable(arc));
        // The pie runs from (100,50) counterclockwise to (50,0) and is joined to the centre at
        // both ends, so the outline begins and finishes at (50,50).
        QVERIFY2(calls[5].contains(QLatin1String("M50,50 L100,50 C")) &&
                     calls[5].contains(QLatin1String(" 50,0 L50,50")),
                 qPrintable(calls[5]));
    }

    // The rows differ in how a line's ends are mapped. In lometric, 100 units are 10 mm, or 40
    // pixels, and y = -50 goes 20 pixels down because y points up. In the anisotropic row the
    // window origin (5,5) moves to (0,0), and the 10 units beyond it fill the frame. The isotropic
    // row shrinks the viewport of 100 x 50 to 50 x 50, so a unit is as wide as it is high.
    void emfMapModesAndWorldTransform_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("line");
        QTest::newRow("text") << Emf().Ints(27, {10, 10}).Ints(54, {20, 30}).Bytes()
                              << "M10,10 L20,30";
        QTest::newRow("lometric: 0.1 mm, y up")
            << Emf().Ints(17, {2}).Ints(27, {0, 0}).Ints(54, {100, -50}).Bytes() << "M0,0 L40,20";
        QTest::newRow("anisotropic") << Emf()
                                            .Ints(17, {8})
                                            .Ints(9, {10, 10})
                                            .Ints(11, {100, 50})
                                            .Ints(10, {5, 5})
                                            .Ints(27, {5, 5})
                                            .Ints(54, {15, 15})
                                            .Bytes()
                                     << "M0,0 L100,50";
        QTest::newRow("isotropic keeps aspect") << Emf()
                                                       .Ints(17, {7})
                                                       .Ints(9, {10, 10})
                                                       .Ints(11, {100, 50})
                                                       .Ints(27, {0, 0})
                                                       .Ints(54, {10, 10})
                                                       .Bytes()
                                                << "M0,0 L50,50";
        // The fourth byte group added to the shift selects how the two transforms combine: with 2
        // the new one is applied to a point first. (10,10) is shifted to (15,10) and then doubled
        // to (30,20). Combined the other way round it would be doubled first and end at (25,20),
        // so the row tells the two orders apart.
        QByteArray scale, shift;
        for (float f : {2.f, 0.f, 0.f, 2.f, 0.f, 0.f}) PutF(scale, f);
        for (float f : {1.f, 0.f, 0.f, 1.f, 5.f, 0.f}) PutF(shift, f);
        QTest::newRow("world set, then modified")
            << Emf()
                   .Rec(35, scale)
                   .Rec(36, shift + QByteArray("\x02\0\0\0", 4))
                   .Ints(27, {0, 0})
                   .Ints(54, {10, 10})
                   .Bytes()
            << "M10,0 L30,20";
        // Restoring with -1 goes back to the latest saved state, which was taken before the scale
        // was set. The line must therefore come out unscaled.
        QTest::newRow("save and restore") << Emf()
                                                 .Ints(33, {})
                                                 .Rec(35, scale)
                                                 .Ints(34, {-1})
                                                 .Ints(27, {0, 0})
                                                 .Ints(54, {10, 10})
                                                 .Bytes()
                                          << "M0,0 L10,10";
    }
    // Only the end of the stroke line is compared, because the rows are about coordinates and the
    // pen's description in front would only repeat itself. The count of one also makes sure that
    // the move and the mapping records draw nothing.
    void emfMapModesAndWorldTransform() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, line);
        const QStringList calls = Drawing(bytes).filter(QStringLiteral("stroke"));
        QCOMPARE(calls.size(), 1);
        QVERIFY2(calls[0].endsWith(line), qPrintable(calls[0]));
    }

    void emfPathsAndClipping() {
        // Between records 59 and 60 the lines are collected into a path instead of being stroked
        // one by one, so the two lines and the closing record lead to one fill and one stroke. GDI
        // fills before it strokes, which keeps the whole width of the outline visible.
        const QStringList calls = Drawing(Emf()
                                              .Ints(30, {0, 0, 50, 25})  // intersect clip
                                              .Ints(59, {})
                                              .Ints(27, {0, 0})
                                              .Ints(54, {40, 0})
                                              .Ints(54, {40, 40})
                                              .Ints(61, {})
                                              .Ints(60, {})
                                              .Ints(63, {0, 0, 0, 0})  // stroke and fill
                                              .Ints(33, {})
                                              .Ints(29, {10, 10, 20, 20})  // exclude
                                              .Ints(34, {-1})
                                              .Bytes());
        QCOMPARE(calls.size(), 5);
        QCOMPARE(calls[0], QStringLiteral("clip M0,0 L50,0 L50,25 L0,25 L0,0"));
        QCOMPARE(calls[1],
                 QStringLiteral("fill solid #ffffff alternate copy M0,0 L40,0 L40,40 L0,0"));
        QVERIFY(calls[2].startsWith(QLatin1String("stroke #000000")) &&
                calls[2].endsWith(QLatin1String("M0,0 L40,0 L40,40 L0,0")));
        // Excluding a rectangle sends a new clip, and the restore sends the earlier one again in
        // full. The sink is given the complete region at each change, so it needs no stack of its
        // own to follow save and restore.
        QVERIFY(calls[3].startsWith(QLatin1String("clip M")));
        QCOMPARE(calls[4], QStringLiteral("clip M0,0 L50,0 L50,25 L0,25 L0,0"));
    }

    void emfGeometricPenAndObjectTable() {
        QByteArray pen;
        // The third line of the list builds the pen's style from its parts: 0x10000 for a
        // geometric pen, 0x200 for flat ends, 0x2000 for mitred joins and 1 for dashes. The width
        // of 4 follows, then a solid brush.
        for (int64_t v : {int64_t{1}, int64_t{0}, int64_t{0}, int64_t{0}, int64_t{0},
                          int64_t{0x10000 | 0x200 | 0x2000 | 1}, int64_t{4}, int64_t{0}})
            Put32(pen, v);
        pen += Rgb(0, 128, 0);
        Put32(pen, 0);
        Put32(pen, 0);
        // Numbers with the top bit set name stock objects, the others an entry in the file's own
        // table. Selecting 99999 finds nothing and must leave the pen in place. Once the pen is
        // deleted and both the null pen and the null brush are current, the second rectangle has
        // nothing to draw with, so a single stroke remains.
        const QStringList calls = Drawing(Emf()
                                              .Rec(95, pen)
                                              .Ints(37, {1})
                                              .Ints(37, {0x80000005})  // null brush
                                              .Ints(37, {99999})       // no such object
                                              .Ints(43, {0, 0, 10, 10})
                                              .Ints(40, {1})
                                              .Ints(37, {0x80000008})  // null pen: nothing drawn
                                              .Ints(43, {0, 0, 10, 10})
                                              .Bytes());
        QCOMPARE(calls.size(), 1);
        // Dashes of a geometric pen are in widths; flat caps keep their full length.
        QVERIFY2(calls[0].startsWith(
                     QLatin1String("stroke #008000 w=4 style=6 dashes=3/1 cap=0 join=0")),
                 qPrintable(calls[0]));
    }

    void emfTextWithSpacing() {
        // The height is negative, which in GDI means the height of the characters rather than of
        // the whole cell, and comes out as h=20. The two values of 900 are angles in tenths of a
        // degree, so the text is expected at 90.
        QByteArray font;
        for (int v : {-20, 0, 900, 900, 700}) Put32(font, v);
        font += QByteArray("\x01\0\0\0\0\0\0\0", 8);
        const QString face = QStringLiteral("Arial");
        // The face name is a field of fixed length, 32 units, so the rest is filled with zeros. A
        // shorter field would move whatever a reader expects after it.
        for (int i = 0; i < 32; ++i) Put16(font, i < face.size() ? face[i].unicode() : 0);
        // The offsets in this record count from its start, including 8 bytes of type and size. The
        // fixed part is 28 + 40 bytes, so the string begins at 8 + 68 = 76. Three characters and a
        // filler take 8 more, which puts the list of advances at 84. Changing the string's length
        // means changing the second offset too.
        QByteArray text;
        for (int v : {0, 0, 0, 0, 1}) Put32(text, v);  // bounds, graphics mode
        PutF(text, 1);
        PutF(text, 1);
        for (int v : {10, 40, 3, 76, 0, 0, 0, 0, 0, 84}) Put32(text, v);  // point, count, offsets
        for (QChar c : QStringLiteral("Abc")) Put16(text, c.unicode());
        Put16(text, 0);
        for (int v : {5, 6, 7}) Put32(text, v);
        // Font, alignment, colour and background mode are set before the text, because a text
        // record uses the state current at that moment. Only the text gives a call, and its line
        // carries the whole state, which is why one comparison covers all the settings.
        const QStringList calls = Drawing(Emf()
                                              .Rec(82, QByteArray("\x02\0\0\0", 4) + font)
                                              .Ints(37, {2})
                                              .Ints(22, {24})  // baseline
                                              .Rec(24, Rgb(0, 0, 255))
                                              .Ints(18, {1})
                                              .Rec(84, text)
                                              .Bytes());
        QCOMPARE(calls.size(), 1);
        QCOMPARE(
            calls[0],
            QStringLiteral(
                "text \"Abc\" at 10,40 h=20 angle=90 align=0/2 face=Arial color=#0000ff dx=5/6/7"));
    }

    void emfBitmaps() {
        // A 2 × 2 bottom-up 24-bit bitmap: red, green / blue, white.
        QByteArray bmi;
        for (int v : {40, 2, 2}) Put32(bmi, v);
        Put16(bmi, 1);
        Put16(bmi, 24);
        for (int v : {0, 16, 0, 0, 0, 0}) Put32(bmi, v);
        // Bottom-up means that the first row stored is the lower one, blue and white, and the
        // second is red and green. A pixel is stored blue, green, red, and each row of 6 bytes is
        // filled up to 8, so the two rows make the 16 bytes stated in the header.
        const QByteArray bits =
            QByteArray("\xff\0\0\xff\xff\xff\0\0", 8) + QByteArray("\0\0\xff\0\xff\0\0\0", 8);
        QByteArray p;
        // The offsets 80 and 120 follow from the layout: 8 bytes of type and size and 18 fields of
        // 4 bytes make 80, and the bitmap header of 40 bytes ends at 120, where the pixels start.
        // The last two numbers are the size of the target, 20 x 10.
        for (int v : {0, 0, 0, 0, 10, 5, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00cc0020, 20, 10})
            Put32(p, v);
        p += bmi + bits;
        const QByteArray emf = Emf().Rec(81, p).Bytes();
        const QStringList calls = Drawing(emf);
        // The target is given as three corners, top left, top right and bottom left, a form that
        // can also describe a turned or mirrored image. Here (30,5) is 10 + 20 across and (10,15)
        // is 5 + 10 down.
        QCOMPARE(calls,
                 QStringList{QStringLiteral("image 2x2 src=0,0 2x2 to 10,5 30,5 10,15 copy")});
        // The recorded call says where the image goes but not which way up. The two pixels settle
        // that: the upper left quarter must be red and the lower right white, which fails if the
        // rows are taken from the top or blue and red are swapped.
        const QImage drawn = Draw(TMetafile(emf), QSize(100, 50));
        QCOMPARE(drawn.pixelColor(15, 7), QColor(Qt::red));
        QCOMPARE(drawn.pixelColor(25, 12), QColor(Qt::white));
    }

    // A bitmap record may carry a PNG stream: a sound one draws; a damaged one is refused
    // without a word on the standard error stream (the PNG library writes there).
    void emfEmbeddedPngDamagedIsRefusedQuietly() {
        QImage red(2, 2, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(red.save(&buffer, "PNG"));
        // Compression 5 says that the bits are a PNG stream. The depth is then 0, because the
        // stream describes its own pixels, and the size field must give the length of the stream.
        // The record is otherwise laid out as in emfBitmaps, so a sound stream gives the same
        // call.
        auto stretchDib = [](const QByteArray& stream) {
            QByteArray bmi;
            for (int v : {40, 2, 2}) Put32(bmi, v);
            Put16(bmi, 1);
            Put16(bmi, 0);
            for (int v : {5, int(stream.size()), 0, 0, 0, 0}) Put32(bmi, v);
            QByteArray p;
            for (int v : {0, 0, 0, 0, 10, 5, 0, 0, 2, 2, 80, 40, 120, int(stream.size()), 0,
                          0x00cc0020, 20, 10})
                Put32(p, v);
            return Emf().Rec(81, p + bmi + stream).Bytes();
        };
        QCOMPARE(Drawing(stretchDib(png)),
                 QStringList{QStringLiteral("image 2x2 src=0,0 2x2 to 10,5 30,5 10,15 copy")});

        // A PNG ends with a chunk of 12 bytes: length, name, checksum. The byte 8 from the end is
        // the first letter of the name, so the stream no longer has a proper last chunk, although
        // its length is unchanged. The second stream loses 6 bytes, the checksum and half of that
        // name.
        QByteArray broken = png;
        broken[broken.size() - 8] = '\0';  // the name of the last chunk, as in a damaged file
        QByteArray cut = png.left(png.size() - 6);
        QByteArray badSum = png;
        // The exclusive or with a value that is not zero is sure to change the byte, whatever it
        // was, while the stored checksum stays as it is, so the two no longer agree.
        badSum[40] = static_cast<char>(badSum[40] ^ 0x55);  // inside the first data chunk
        QTemporaryDir dir;
        const QByteArray errPath = QFile::encodeName(dir.filePath(QStringLiteral("stderr")));
        // The library writes to the C stream and not through Qt's messages, so the descriptor
        // itself has to be redirected. Flushing first sends earlier output where it belongs. The
        // original descriptor is kept in saved so that it can be put back.
        fflush(stderr);
        const int saved = dup(2);
        FILE* capture = fopen(errPath.constData(), "w");
        QVERIFY(capture);
        // From here until the descriptor is put back there is no check, because a failing one
        // returns from the test at once and would leave the standard error stream redirected. The
        // drawings are therefore only collected here and judged afterwards.
        dup2(fileno(capture), 2);
        QStringList drawn;
        for (const QByteArray& stream : {broken, cut, badSum}) drawn += Drawing(stretchDib(stream));
        // What is still buffered has to be flushed before the switch back, or it would go to the
        // real stream and the capture would look empty.
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        fclose(capture);
        QFile err(QString::fromLocal8Bit(errPath));
        QVERIFY(err.open(QIODevice::ReadOnly));
        // Comparing the text with an empty string, rather than testing the file's size, makes a
        // failure print what was written.
        QCOMPARE(QString::fromLocal8Bit(err.readAll()), QString());
        QVERIFY2(drawn.isEmpty(), qPrintable(drawn.join(QLatin1Char('\n'))));
    }

    // Why a file is refused, or a record passed over, goes to the metafile logging category:
    // quiet by default, said in full once the category is enabled.
    void refusalsSayWhyWhenAsked() {
        // The list is static because a Qt message handler is a plain function pointer: the lambda
        // cannot capture anything, but it can use a static variable. It is cleared in case the
        // test runs more than once in one process.
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (QLatin1String(context.category) == QLatin1String("zorvi.metafile"))
                    messages << text;
            });
        // The record holds its 16 bytes of bounds and a count of 1000, but no points at all. The
        // other file has bounds of zero width and height, so no natural size can be derived from
        // them. One case is a record passed over in a file that loads, the other a whole file
        // refused.
        QByteArray shortPolygon(16, '\0');
        Put32(shortPolygon, 1000);  // far more points than the record holds
        const QByteArray lying = Emf().Rec(3, shortPolygon).Bytes();
        const QByteArray noSize = Wmf().Rec(0x0418, {10, 10, 0, 0}).Placeable(0, 0, 0, 0, 96);
        // The same work is done twice, before and after the category is enabled, so the only
        // difference between an empty list and the two messages is the logging rule. The record's
        // failure shows only when the file is played, the other already when it is loaded.
        auto load = [&] {
            (void)Drawing(lying);
            QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TMetafile{noSize});
        };
        load();
        QCOMPARE(messages, QStringList());
        QLoggingCategory::setFilterRules(QStringLiteral("zorvi.metafile=true"));
        load();
        // The empty rules and the previous handler go back before the final comparison, so that
        // its own output is not caught by this handler and later tests run quietly again.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
        messages.removeDuplicates();  // the small rendition plays the records too
        // The 108 is the record's position in the file: it is the first after the header, which
        // takes 108 bytes here. A message has to name the record and its place, so that a damaged
        // file can be examined.
        QCOMPARE(
            messages,
            (QStringList{QStringLiteral("EMF record Polygon at 108 passed over: points beyond "
                                        "the record"),
                         QStringLiteral("Windows metafile refused: the metafile has no size")}));
    }

    // Shift-JIS text in a Japanese font draws the characters it encodes.
    void shiftJisText() {
        // The face name is encoded as well as the text, because a WMF font holds its name as bytes
        // in the font's own character set. The byte 0x80 in the font record names the Japanese
        // set, and it alone tells the player how to read both.
        QStringEncoder sjis("Shift_JIS");
        const QByteArray face = sjis.encode(QStringLiteral("ＭＳ ゴシック"));
        const QByteArray text = sjis.encode(QStringLiteral("日本語"));
        QByteArray font;
        for (int v : {-40, 0, 0, 0, 400}) Put16(font, v);
        // The name field is 32 bytes long whatever the name, and the length to fill is counted in
        // encoded bytes, not characters. A name longer than 32 bytes would give a negative count.
        font += QByteArray("\0\0\0\x80\0\0\0\x31", 8) + face + QByteArray(32 - face.size(), '\0');
        // The text record counts bytes: three characters of two bytes each make 6. After the text
        // come y and then x, 0x46 = 70 and 0x0a = 10, which is why the call is expected at 10,70.
        // The alignment 24 puts that point on the baseline, where QPainter's drawText also takes
        // it, so the two pictures can be compared.
        const QByteArray wmf =
            Wmf()
                .Rec(0x020c, {100, 200})
                .Rec(0x02fb, {}, font)
                .Rec(0x012d, {0})
                .Rec(0x012e, {24})
                .Rec(0x0102, {1})
                .Rec(0x0521, {static_cast<int>(text.size())}, text + QByteArray("\x46\0\x0a\0", 4))
                .Placeable(0, 0, 200, 100, 96);
        const QStringList calls = Drawing(wmf);
        QCOMPARE(calls.size(), 1);
        QVERIFY2(calls[0].startsWith(QStringLiteral("text \"日本語\" at 10,70 h=40")),
                 qPrintable(calls[0]));
        QVERIFY2(calls[0].contains(QStringLiteral("face=ＭＳ ゴシック")), qPrintable(calls[0]));

        // The picture to compare with has the same size, format and background as those Draw
        // returns, and names IPAPGothic directly at 40 pixels, the height in the font record. So
        // the test checks not only the decoding but also which font stands in for the Japanese
        // face asked for.
        QImage expected(200, 100, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        QPainter p(&expected);
        QFont f(QStringLiteral("IPAPGothic"));
        f.setPixelSize(40);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QPointF(10, 70), QStringLiteral("日本語"));
        p.end();
        const QImage drawn = Draw(TMetafile(wmf), QSize(200, 100));
        // A score is used instead of equality, which leaves room for small differences in how the
        // glyphs are placed and shaded. Both failing branches print the score, so a narrow miss
        // can be told from a wrong text.
        QVERIFY2(metafile_compare::CloseScore(expected, drawn) >= 0.9,
                 qPrintable(QString::number(metafile_compare::CloseScore(expected, drawn))));
        // Latin-1 decoding of the same bytes would draw something else.
        QImage wrong(200, 100, QImage::Format_ARGB32_Premultiplied);
        wrong.fill(Qt::white);
        QPainter q(&wrong);
        q.setFont(f);
        q.drawText(QPointF(10, 70), QString::fromLatin1(text));
        q.end();
        // This second check shows that the score can tell texts apart: without it, a measure that
        // accepts any dark marks on white would pass the test above as well.
        QVERIFY(metafile_compare::CloseScore(wrong, drawn) < 0.6);
    }

    // The Symbol face asked for with the ANSI or default set draws the symbol font's glyphs,
    // here the pieces of a tall bracket; written back to a WMF they keep their bytes.
    void symbolFaceTextIsSymbolGlyphs() {
        // The font asks for the default character set (the byte 1) and only the face is named
        // Symbol. The fixed array holds the last 8 bytes of settings and the 6 letters of the
        // name, and 26 zeros complete the field of 32.
        QByteArray font;
        for (int v : {-20, 0, 0, 0, 400}) Put16(font, v);
        font += QByteArray("\0\0\0\x01\0\0\0\x12Symbol", 14) + QByteArray(26, '\0');
        // The text has three bytes and records are made of 16-bit words, so a zero byte follows
        // before y and x. Bytes 0xe9, 0xea and 0xeb would be accented letters in a Latin set; in
        // the symbol font they are the top, middle and foot of a left bracket.
        const QByteArray wmf = Wmf()
                                   .Rec(0x020c, {100, 100})
                                   .Rec(0x02fb, {}, font)
                                   .Rec(0x012d, {0})
                                   .Rec(0x0521, {3}, QByteArray("\xe9\xea\xeb\0\x0a\0\x0a\0", 8))
                                   .Placeable(0, 0, 100, 100, 96);
        const QStringList calls = Drawing(wmf);
        QCOMPARE(calls.size(), 1);
        QVERIFY2(calls[0].startsWith(QStringLiteral("text \"\u23a1\u23a2\u23a3\"")),
                 qPrintable(calls[0]));
        // Through the WMF writer and back.
        QTemporaryDir dir;
        const std::string out = dir.filePath(QStringLiteral("s.wmf")).toStdString();
        // The second half starts from an EMF, whose font record uses 32-bit numbers and a face
        // name in UTF-16. The name field is 64 bytes, of which "Symbol" takes 12. The character
        // set byte is 0 here, the ANSI set, so both sets named in the comment above are covered.
        QByteArray emfFont;
        for (int v : {-20, 0, 0, 0, 400}) Put32(emfFont, v);
        emfFont += QByteArray("\0\0\0\0\0\0\0\0", 8);
        for (QChar c : QStringLiteral("Symbol")) Put16(emfFont, c.unicode());
        emfFont += QByteArray(64 - 12, '\0');
        QByteArray text;
        for (int v : {0, 0, 0, 0, 1}) Put32(text, v);
        PutF(text, 1);
        PutF(text, 1);
        // The string begins at byte 60 of the record: 8 of type and size, 28 of bounds, mode and
        // scales, and 24 of the run. Record 83 is the form with one byte per character, so the two
        // characters take two bytes and two more fill the word.
        for (int v : {10, 40, 2, 60, 0x100, 0}) Put32(text, v);
        text += QByteArray("\xe9\xf9\0\0", 4);
        TMetafile(Emf()
                      .Rec(82, QByteArray("\x01\0\0\0", 4) + emfFont)
                      .Ints(37, {1})
                      .Rec(83, text)
                      .Bytes())
            .SaveToFile(out);
        QFile f(QString::fromStdString(out));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList back = Drawing(f.readAll());
        QCOMPARE(back.filter(QStringLiteral("text")).size(), 1);
        QVERIFY2(back.filter(QStringLiteral("text"))
                     .value(0)
                     .startsWith(QStringLiteral("text \"\u23a1\u23a4\"")),
                 qPrintable(back.join(QLatin1Char('\n'))));
    }

    void recordsDrawWhatTheyCarry_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("calls");
        // This is the rectangle from (1,1) to (3,3) under the mapping of Mapped. The rows that use
        // it differ in the brush and the operation, which stand in front of it in the call.
        const QString square = QStringLiteral("M10,5 L30,5 L30,15 L10,15 L10,5");
        // The record names its brush, here the stock black one, and must use that instead of the
        // current white one. The cast is needed because the value does not fit an int and a braced
        // list does not allow narrowing.
        QTest::newRow("FillRgn: logical rectangles, the brush named")
            << Mapped().Rec(71, RegionRecord({int(0x80000004)}, RegionData(1, 1, 3, 3))).Bytes()
            << QStringList{QStringLiteral("fill solid #000000 alternate copy ") + square};
        QTest::newRow("PaintRgn: the current brush")
            << Mapped().Rec(74, RegionRecord({}, RegionData(1, 1, 3, 3))).Bytes()
            << QStringList{QStringLiteral("fill solid #ffffff alternate copy ") + square};
        // Inverting uses no colour of the file: the operation says what happens to the pixels, so
        // the brush in the call is not the current white one.
        QTest::newRow("InvertRgn")
            << Mapped().Rec(73, RegionRecord({}, RegionData(1, 1, 3, 3))).Bytes()
            << QStringList{QStringLiteral("fill solid #000000 winding invert ") + square};
        // The fields are brush 1 and a thickness of one unit each way. The region from (1,1) to
        // (5,5) is 10,5 to 50,25 in pixels, and its inside, smaller by a unit on each side, is
        // 20,10 to 40,20. Both go into one path under the alternate rule, which leaves the inner
        // part unfilled.
        QTest::newRow("FrameRgn: the region less its inside")
            << Mapped()
                   .Ints(39, {1, 0, 0xff, 0})
                   .Rec(72, RegionRecord({1, 1, 1}, RegionData(1, 1, 5, 5)))
                   .Bytes()
            << QStringList{QStringLiteral(
                   "fill solid #ff0000 alternate copy M20,10 L40,10 L40,20 L20,20 L20,10 M10,5 "
                   "L50,5 L50,25 L10,25 L10,5")};
        // The count byte is raised from 1 to 255 although the data holds one rectangle. The
        // rectangle that is there is still painted, so the reader has to go by the length of the
        // data and not by the count.
        QTest::newRow("lying region count")
            << Mapped()
                   .Rec(74, RegionRecord({}, RegionData(1, 1, 3, 3).replace(8, 1, "\xff")))
                   .Bytes()
            << QStringList{QStringLiteral("fill solid #ffffff alternate copy ") + square};

        // One-bit rows: 0 takes the text colour, 1 the background.
        QTest::newRow("WMF BitBlt with a device bitmap")
            << Wmf()
                   .Rec(0x0209, {}, Rgb(255, 0, 0))
                   .Rec(0x0922, {0x20, 0xcc, 0, 0, 2, 2, 10, 20},
                        Bitmap16(1, 2, QByteArray("\x40\0\x80\0", 4)))
                   .Placeable(0, 0, 100, 100, 96)
            << QStringList{QStringLiteral("image 2x2 src=0,0 2x2 to 20,10 22,10 20,12 copy")};
        // The numbers run backwards, as in other WMF drawing records: operation, source height and
        // width, source y and x, target height 40 and width 30, then y 10 and x 20. So the top
        // right corner is 20 + 30 = 50 across, and the bottom left 10 + 40 = 50 down.
        QTest::newRow("WMF StretchBlt with a device bitmap")
            << Wmf()
                   .Rec(0x0b23, {0x20, 0xcc, 2, 2, 0, 0, 40, 30, 10, 20},
                        Bitmap16(24, 6, QByteArray(12, '\x7f')))
                   .Placeable(0, 0, 100, 100, 96)
            << QStringList{QStringLiteral("image 2x2 src=0,0 2x2 to 20,10 50,10 20,50 copy")};
        // The rectangle after the bitmap is there to show that only the one record is passed over:
        // playing continues with the next, and the two calls come from it.
        QTest::newRow("WMF device bitmap of an unknown depth: nothing")
            << Wmf()
                   .Rec(0x0922, {0x20, 0xcc, 0, 0, 2, 2, 10, 20}, Bitmap16(7, 2, QByteArray(4, 0)))
                   .Rec(0x041b, {10, 10, 0, 0})
                   .Placeable(0, 0, 100, 100, 96)
            << QStringList{
                   QStringLiteral("fill solid #ffffff alternate copy M0,0 L10,0 L10,10 L0,10 L0,0"),
                   QStringLiteral("stroke")};

        // Two rows of 2 bytes need 4 bytes of pixels, and 2 are present. No part of the image is
        // drawn, not even the row that is complete, and the rectangle after it appears as usual.
        QTest::newRow("WMF device bitmap cut short: nothing")
            << Wmf()
                   .Rec(0x0922, {0x20, 0xcc, 0, 0, 2, 2, 10, 20}, Bitmap16(1, 2, QByteArray(2, 0)))
                   .Rec(0x041b, {10, 10, 0, 0})
                   .Placeable(0, 0, 100, 100, 96)
            << QStringList{
                   QStringLiteral("fill solid #ffffff alternate copy M0,0 L10,0 L10,10 L0,10 L0,0"),
                   QStringLiteral("stroke")};

        // The fixed part is 32 bytes and the two runs 48, which with the 8 bytes of type and size
        // puts the first string at 88. "Hi" takes 4 bytes, so "!" is at 92. Both runs point into
        // one shared block of text.
        QByteArray poly(16, '\0');
        Put32(poly, 1);
        PutF(poly, 1);
        PutF(poly, 1);
        Put32(poly, 2);
        poly += TextRun(1, 2, 2, 88) + TextRun(3, 4, 1, 92);
        for (QChar c : QStringLiteral("Hi!")) Put16(poly, c.unicode());
        Put16(poly, 0);
        QTest::newRow("PolyTextOutW: each run") << Emf().Ints(18, {1}).Rec(97, poly).Bytes()
                                                << QStringList{QStringLiteral("text \"Hi\" at 1,2"),
                                                               QStringLiteral("text \"!\" at 3,4")};
        QByteArray lying = poly;
        // The count takes bytes 28 to 31 of the payload, and this changes its highest byte: 2
        // becomes 0x7f000002. Multiplied by the 24 bytes of a run this no longer fits 32 bits, so
        // a check must not be done in that width. The record is refused whole, unlike the region
        // with a false count, which keeps what fits.
        lying[31] = '\x7f';  // the count of runs
        QTest::newRow("PolyTextOutW: more runs than fit")
            << Emf().Rec(97, lying).Bytes() << QStringList{};

        // The fields are x, y, the colour looked for and the mode, where 1 means a surface of that
        // colour and 0 a border. The fill takes the current brush, white by default. The rectangle
        // after it shows that the flood does not disturb the drawing that follows.
        QByteArray flood;
        for (int v : {5, 5, 0, 1}) Put32(flood, v);
        QTest::newRow("ExtFloodFill: the point, its colour and mode, the brush")
            << Emf().Rec(53, flood).Ints(43, {0, 0, 10, 10}).Bytes()
            << QStringList{
                   QStringLiteral("flood 5,5 surface #000000 with #ffffff"),
                   QStringLiteral("fill solid #ffffff alternate copy M0,0 L10,0 L10,10 L0,10 L0,0"),
                   QStringLiteral("stroke")};
        // The WMF records give the point as y, x, so {..., 6, 7} becomes 7,6. The older record has
        // no mode field and always means a border; the newer one carries its mode first. The
        // colour is split into a low and a high word, so red is 0xff, 0.
        QTest::newRow("WMF FloodFill and ExtFloodFill")
            << Wmf()
                   .Rec(0x0419, {0, 0, 5, 5})
                   .Rec(0x0548, {1, 0xff, 0, 6, 7})
                   .Placeable(0, 0, 100, 100, 96)
            << QStringList{QStringLiteral("flood 5,5 border #000000 with #ffffff"),
                           QStringLiteral("flood 7,6 surface #ff0000 with #ffffff")};
    }
    // Each expected call is the start of the call drawn.
    void recordsDrawWhatTheyCarry() {
        // The counts are compared before the loop, so each index is valid in both lists, and a
        // call too many fails as surely as one missing. A prefix is enough because the rest of a
        // line, such as the details of the default pen, is not what a row is about.
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, calls);
        const QStringList drawn = Drawing(bytes);
        QCOMPARE(drawn.size(), calls.size());
        for (int i = 0; i < calls.size(); ++i)
            QVERIFY2(drawn[i].startsWith(calls[i]), qPrintable(drawn[i]));
    }

    void emfPlusRecords_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("calls");
        const QString box = QStringLiteral("M10,5 L30,5 L30,15 L10,15 L10,5");
        const QByteArray rect = Floats({10, 5, 20, 10});
        // The lambda returns the builder and not the bytes, so that a row can add GDI records
        // after the comment, as the rows about dual files and the handover do.
        auto emf = [](const Plus& plus) { return Emf().Rec(70, plus.Comment()); };

        // Bit 0x8000 in the flags says that the first word is a colour; without it, that word is
        // the number of a brush object. Then come the number of rectangles and each as x, y, width
        // and height: 10, 5, 20, 10 reaches from (10,5) to (30,15), the box.
        QTest::newRow("FillRects with a colour, its alpha kept")
            << emf(Plus().Header().Rec(0x400a, 0x8000, Words({0x80ff0000, 1}) + rect)).Bytes()
            << QStringList{QStringLiteral("fill solid #80ff0000 alternate copy ") + box};
        // Bit 0x4000 is added for rectangles of four 16-bit numbers. They are packed two to a word
        // with the first in the low half: 5 << 16 | 10 is x = 10, y = 5. The outcome must equal
        // that of the float form.
        QTest::newRow("FillRects with 16-bit rectangles")
            << emf(Plus().Header().Rec(0x400a, 0xc000,
                                       Words({0xff00ff00, 1, 5 << 16 | 10, 10 << 16 | 20})))
                   .Bytes()
            << QStringList{QStringLiteral("fill solid #00ff00 alternate copy ") + box};
        // The record is the same as in the first row apart from the colour; only the header is
        // missing. Without it the comment is not taken as the start of an EMF+ drawing.
        QTest::newRow("records before the header draw nothing")
            << emf(Plus().Rec(0x400a, 0x8000, Words({0xffff0000, 1}) + rect)).Bytes()
            << QStringList{};
        QTest::newRow("the GDI records of a dual file are passed over")
            << emf(Plus().Header()).Ints(43, {0, 0, 10, 10}).Bytes() << QStringList{};
        // The first rectangle comes after the handover and is drawn. The second follows another
        // EMF+ comment, which takes the drawing back, so it leaves no call. The kind of record in
        // that comment does not matter, only that there is one. The clip is sent anew at both
        // changes, since each side keeps its own.
        QTest::newRow("GetDC hands the drawing back to GDI until the next EMF+ record")
            << emf(Plus().Header().Rec(0x4004, 0))
                   .Ints(43, {0, 0, 10, 10})
                   .Rec(70, Plus().Rec(0x4002, 0).Comment())
                   .Ints(43, {0, 0, 20, 20})
                   .Bytes()
            << QStringList{QStringLiteral("clip none"), QStringLiteral("fill solid #ffffff"),
                           QStringLiteral("stroke"), QStringLiteral("clip none")};
        // In the flags, 0x2000 asks for the figure to be closed and the low byte names the pen
        // object. The three points thus give three edges, with the last one back to (10,5).
        QTest::newRow("a pen object and DrawLines, closed")
            << emf(Plus()
                       .Header()
                       .Object(1, 2, PlusPen(2, 0xff0000ff))
                       .Rec(0x400d, 0x2001, Words({3}) + Floats({10, 5, 30, 5, 10, 15})))
                   .Bytes()
            << QStringList{QStringLiteral(
                   "stroke #0000ff w=2 style=1 dashes= cap=0 join=0 copy M10,5 L30,5 L10,15 "
                   "L10,5")};
        // The dash lengths are in multiples of the pen's width, so 3/1 means 9 and 3 units at this
        // width of 3.
        QTest::newRow("a dashed pen")
            << emf(Plus()
                       .Header()
                       .Object(1, 2, PlusPen(3, 0xff000000, 1))
                       .Rec(0x400b, 0x0001, Words({1}) + rect))
                   .Bytes()
            << QStringList{QStringLiteral("stroke #000000 w=3 style=6 dashes=3/1")};
        // The path is named in the flags and the brush in the data, so the two numbers must not be
        // exchanged: path 2, brush 3.
        QTest::newRow("a path object filled by a brush object")
            << emf(Plus()
                       .Header()
                       .Object(2, 3, PlusTriangle())
                       .Object(3, 1, PlusSolidBrush(0xff123456))
                       .Rec(0x4014, 0x0002, Words({3})))
                   .Bytes()
            << QStringList{
                   QStringLiteral("fill solid #123456 alternate copy M10,5 L30,5 L10,15 L10,5")};
        // The brush holds a rectangle with a start and an end colour, which appear as stops at 0
        // and 1. The flags are 0, so the first word of the fill, 3, is the brush object and not a
        // colour.
        QTest::newRow("a linear gradient brush")
            << emf(Plus()
                       .Header()
                       .Object(3, 1,
                               Words({0xdbc01002, 4, 0, 4}) + Floats({0, 0, 100, 10}) +
                                   Words({0xffff0000, 0xff0000ff, 0, 0}))
                       .Rec(0x400a, 0, Words({3, 1}) + rect))
                   .Bytes()
            << QStringList{QStringLiteral("fill gradient linear 0:#ff0000/1:#0000ff")};
        // The rectangle 5, 2.5, 10, 5 under a scale of 2 gives the box, and after the restore the
        // unscaled box gives the same, so a scale that stayed on or was never applied would show.
        // Save and restore are matched by the number they share, 7. The restore also sends the
        // clip again.
        QTest::newRow("world transform scales, Save and Restore bring it back")
            << emf(Plus()
                       .Header()
                       .Rec(0x4025, 0, Words({7}))
                       .Rec(0x402e, 0, Floats({2, 2}))
                       .Rec(0x400a, 0x8000, Words({0xff000000, 1}) + Floats({5, 2.5, 10, 5}))
                       .Rec(0x4026, 0, Words({7}))
                       .Rec(0x400a, 0x8000, Words({0xff000000, 1}) + rect))
                   .Bytes()
            << QStringList{QStringLiteral("fill solid #000000 alternate copy ") + box,
                           QStringLiteral("clip none"),
                           QStringLiteral("fill solid #000000 alternate copy ") + box};
        // With the unit in the flags set to millimetres, 25.4 of them are an inch, and the
        // header's 96 dots per inch make it 96 pixels.
        QTest::newRow("page transform in millimetres")
            << emf(Plus()
                       .Header()
                       .Rec(0x4030, 6, Floats({1}))
                       .Rec(0x400a, 0x8000, Words({0xff000000, 1}) + Floats({0, 0, 25.4, 25.4})))
                   .Bytes()
            << QStringList{QStringLiteral(
                   "fill solid #000000 alternate copy M0,0 L96,0 L96,96 L0,96 L0,0")};
        // The mode of combination is in the high byte of the flags: 0 replaces the clip and 1
        // intersects. The box from 10,5 to 30,15 meets the region from x = 20 in 20,5 to 30,15.
        // The region reaches the sink already combined.
        QTest::newRow("clip rectangle, then reset")
            << emf(Plus()
                       .Header()
                       .Rec(0x4032, 0, rect)
                       .Rec(0x4032, 1 << 8, Floats({20, 0, 100, 100}))
                       .Rec(0x4031, 0))
                   .Bytes()
            << QStringList{QStringLiteral("clip ") + box,
                           QStringLiteral("clip M30,5 L30,15 L20,15 L20,5 L30,5"),
                           QStringLiteral("clip none")};
        // The first part is marked as continued and starts with the size of the whole object, 12;
        // the second has neither the mark nor the size. If a reader took the size for part of the
        // data, the colour would be wrong. The ellipse is there to use the brush, and its outline
        // starts at the middle of its right side, (30,10).
        QTest::newRow("an object in two parts")
            << emf(Plus()
                       .Header()
                       .Rec(0x4008, 0x8000 | (1 << 8) | 4,
                            Words({12}) + PlusSolidBrush(0xff00ff00).left(6))
                       .Rec(0x4008, (1 << 8) | 4, PlusSolidBrush(0xff00ff00).mid(6))
                       .Rec(0x400e, 0x0000, Words({4}) + rect))
                   .Bytes()
            << QStringList{QStringLiteral("fill solid #00ff00 alternate copy M30,10")};
        QTest::newRow("an object in two parts, both marked continued as GDI+ writes them")
            << emf(Plus()
                       .Header()
                       .Rec(0x4008, 0x8000 | (1 << 8) | 4,
                            Words({12}) + PlusSolidBrush(0xff00ff00).left(6))
                       .Rec(0x4008, 0x8000 | (1 << 8) | 4,
                            Words({12}) + PlusSolidBrush(0xff00ff00).mid(6))
                       .Rec(0x400e, 0x0000, Words({4}) + rect))
                   .Bytes()
            << QStringList{QStringLiteral("fill solid #00ff00 alternate copy M30,10")};
        // Shapes start without antialiasing, text with it; the hints switch each.
        const QByteArray black = Words({0xff000000, 1}) + rect;
        // The word "hard" at the end of a line stands for drawing without antialiasing. The pen
        // drawing in between has no such word, so the hint holds for strokes as well as fills and
        // for later records until it is changed.
        QTest::newRow("smoothing as the file says, for shapes")
            << emf(Plus()
                       .Header()
                       .Rec(0x400a, 0x8000, black)
                       .Rec(0x401e, 0x9)  // antialiased, 8 x 4 box filter
                       .Rec(0x400a, 0x8000, black)
                       .Object(1, 2, PlusPen(2, 0xff0000ff))
                       .Rec(0x400b, 0x0001, Words({1}) + rect)
                       .Rec(0x401e, 0x6)  // none
                       .Rec(0x400a, 0x8000, black))
                   .Bytes()
            << QStringList{QStringLiteral("fill solid #000000 … L10,5 hard"),
                           QStringLiteral("fill solid #000000 … L10,5"),
                           QStringLiteral("stroke #0000ff … L10,5"),
                           QStringLiteral("fill solid #000000 … L10,5 hard")};
        // The second word names a string format object, and 0xffffffff none. The layout rectangle
        // has no width or height, which places the text at a point without wrapping or clipping
        // it.
        const QByteArray hi =
            Words({0xff0000ff, 0xffffffff, 2}) + Floats({10, 5, 0, 0}) + QByteArray("H\0i\0", 4);
        // The flags 0x8005 combine the mark for a direct colour with font object 5. The three
        // equal strings differ only in the hint before them. The expected endings tell them apart:
        // a line that ends with "dx=" has no "hard" after it.
        QTest::newRow("text rendering hint: antialiased, then one bit per pixel")
            << emf(Plus()
                       .Header()
                       .Object(5, 6, PlusFont(QStringLiteral("Arial"), 10))
                       .Rec(0x401c, 0x8005, hi)
                       .Rec(0x401f, 2)
                       .Rec(0x401c, 0x8005, hi)
                       .Rec(0x401f, 4)
                       .Rec(0x401c, 0x8005, hi))
                   .Bytes()
            << QStringList{QStringLiteral("text \"Hi\" … dx="),
                           QStringLiteral("text \"Hi\" … hard"),
                           QStringLiteral("text \"Hi\" … dx=")};
        // The hint is switched off between save and restore and must be on again afterwards. Were
        // it left out of the saved state, the fill would end in "hard".
        QTest::newRow("Save and Restore keep the smoothing")
            << emf(Plus()
                       .Header()
                       .Rec(0x401e, 0x9)
                       .Rec(0x4025, 0, Words({1}))
                       .Rec(0x401e, 0x6)
                       .Rec(0x4026, 0, Words({1}))
                       .Rec(0x400a, 0x8000, black))
                   .Bytes()
            << QStringList{QStringLiteral("clip none"),
                           QStringLiteral("fill solid #000000 … L10,5")};
        // A pen 2 wide along a line from (10,5) to (30,5).
        auto line = [&](const QByteArray& pen) {
            // The pen is object 1 and the line is left open, as caps are only seen at open ends.
            // Rows pass in just the pen, so a difference between them comes from the pen alone.
            return emf(Plus().Header().Object(1, 2, pen).Rec(0x400d, 0x0001,
                                                             Words({2}) + Floats({10, 5, 30, 5})))
                .Bytes();
        };
        // The first three floats are the arrow's width, height and middle inset, measured in pen
        // widths. With a pen 2 wide, the arrow is 4 long and 4 across: it runs from (30,5) back to
        // x = 26, with corners at y = 3 and y = 7. The line is shortened to 26 so that its square
        // end does not show beside the tip.
        const QByteArray arrowCap =
            Words({1}) + Floats({2, 2, 0}) + Words({1, 0, 0, 0}) + Floats({10, 1, 0, 0, 0, 0});
        QTest::newRow("an arrow cap at the end: the line stops at its base")
            << line(PlusPenWith(2, 0xff0000ff, 0x4 | 0x1000, Words({0xff}) + PlusCap(arrowCap)))
            << QStringList{QStringLiteral("stroke #0000ff w=2 … M10,5 L26,5 hard"),
                           QStringLiteral("fill solid #0000ff alternate copy M26,7 L30,5 L26,3 "
                                          "L26,5 L26,7 hard")};
        // The cap's outline is in its own coordinates: the origin is the end of the line, negative
        // y points back along the line, and a unit is one pen width. So (1,-1) at the start of
        // this line becomes (12,7). The length given to append is needed because the text contains
        // zero bytes.
        QByteArray triangle = Words({0xdbc01002, 3, 0}) + Floats({0, 0, 1, -1, -1, -1});
        triangle.append("\x00\x01\x81\x00", 4);
        // The float 1 after the first three words is the inset of the base, also in pen widths: at
        // a width of 2, the line starts at 12 instead of 10. The path is stored with its length in
        // front and in the same form as a path object.
        const QByteArray pathCap = Words({0, 1, 0}) + Floats({1}) + Words({0, 0, 0}) +
                                   Floats({10, 1, 0, 0, 0, 0}) + Words({triangle.size()}) +
                                   triangle;
        QTest::newRow("a cap of a path at the start, its base inset")
            << line(PlusPenWith(2, 0xff0000ff, 0x2 | 0x800, Words({0xff}) + PlusCap(pathCap)))
            << QStringList{QStringLiteral("stroke #0000ff w=2 … M12,5 L30,5 hard"),
                           QStringLiteral("fill solid #0000ff alternate copy M10,5 L12,7 L12,3 "
                                          "L10,5 hard")};
        // The start cap is one the painter has itself, so it appears as the cap of the stroke, and
        // the line keeps its full length. The anchor has to be drawn as a shape: twice the pen's
        // width, 4, centred on (30,5), which gives 28 to 32 and 3 to 7.
        QTest::newRow("a square anchor centred on the end, a round cap at the start")
            << line(PlusPenWith(2, 0xff0000ff, 0x2 | 0x4, Words({2, 0x11})))
            << QStringList{
                   QStringLiteral("stroke #0000ff w=2 style=1 dashes= cap=32 … M10,5 L30,5 hard"),
                   QStringLiteral("fill solid #0000ff alternate copy M28,7 L28,3 L32,3 "
                                  "L32,7 L28,7 hard")};
        // The cap's data is a single word that names no known kind of cap. Only the cap is
        // dropped; the pen's width and colour, which are read after it, must still be right, so
        // the stated size has to be used to step over it.
        QTest::newRow("a cap that cannot be read leaves the end plain")
            << line(PlusPenWith(2, 0xff0000ff, 0x4 | 0x1000, Words({0xff}) + PlusCap(Words({7}))))
            << QStringList{QStringLiteral("stroke #0000ff w=2 … M10,5 L30,5 hard")};
        // The list gives the bands across the width as fractions. For a width of 6 around y = 5,
        // from 2 to 8, they are 2 to 3.5 and 6.5 to 8. The path holds the outer and the inner
        // rectangle, and the alternate rule leaves the part between 3.5 and 6.5 empty.
        QTest::newRow("a compound line is filled as its bands")
            << line(PlusPenWith(6, 0xff0000ff, 0x400, Words({4}) + Floats({0, 0.25, 0.75, 1})))
            << QStringList{
                   QStringLiteral("fill solid #0000ff alternate copy M10,3.5 L30,3.5 L30,6.5 "
                                  "L10,6.5 L10,3.5 M10,2 L30,2 L30,8 L10,8 L10,2 hard")};
        // "ab" three times in a 10-unit font: a word fits the layout rectangle's width, two
        // words do not.
        auto string = [&](const QByteArray& format, const QByteArray& layout) {
            // Font 5 is named in the flags and format 6 in the data, and the length 8 counts
            // UTF-16 units, spaces included. The rows choose the format and the layout rectangle;
            // the text and the font are the same for them all.
            return emf(Plus()
                           .Header()
                           .Object(5, 6, PlusFont(QStringLiteral("Arial"), 10))
                           .Object(6, 7, format)
                           .Rec(0x401c, 0x8005,
                                Words({0xff0000ff, 6, 8}) + layout +
                                    QByteArray("a\0b\0 \0a\0b\0 \0a\0b\0", 16)))
                .Bytes();
        };
        // Text is kept a sixth of the font size away from the sides, 1.67 for a size of 10. So it
        // starts at 11.67 and may reach 26.83, which leaves about 15.2 of the 18.5 for a line.
        const QByteArray narrow = Floats({10, 5, 18.5, 40});
        // The text is kept inside its layout rectangle, and the clip put back after it.
        auto inBox = [](const QString& box, QStringList calls) {
            // The clip has to be put back, or later drawing would be confined to the text's
            // rectangle. The calls for the text therefore stand between a clip and its removal.
            calls.prepend(QStringLiteral("clip ") + box);
            calls.append(QStringLiteral("clip none"));
            return calls;
        };
        const QString narrowBox = QStringLiteral("M10,5 L28.5,5 L28.5,45 L10,45 L10,5");
        QTest::newRow("DrawString wraps at the layout rectangle's width")
            << string(Words({0xdbc01002, 0, 0, 0, 0}), narrow)
            << inBox(narrowBox, {QStringLiteral("text \"ab\" at 11.67,"),
                                 QStringLiteral("text \"ab\" at 11.67,"),
                                 QStringLiteral("text \"ab\" at 11.67,")});
        // Bit 0x1000 stops the wrapping, so the text goes beyond the rectangle as one line and is
        // cut by the clip. Only the text call changes against the row before; the clip stays.
        QTest::newRow("DrawString with no-wrap keeps the line whole")
            << string(Words({0xdbc01002, 0x1000, 0, 0, 0}), narrow)
            << inBox(narrowBox, {QStringLiteral("text \"ab ab ab\" at 11.67,")});
        // Bit 0x4000 is added to the one for no wrapping, and then no clip calls appear at all.
        QTest::newRow("DrawString with no-clip is not kept inside its rectangle")
            << string(Words({0xdbc01002, 0x5000, 0, 0, 0}), narrow)
            << QStringList{QStringLiteral("text \"ab ab ab\" at 11.67,")};
        // The rectangle is 14 high, enough for one line of a 10-unit font but not for two. Without
        // bit 0x2000 a second line would be begun and cut by the clip.
        QTest::newRow("DrawString with a line limit shows the lines that fit whole")
            << string(Words({0xdbc01002, 0x2000, 0, 0, 0}), Floats({10, 5, 18.5, 14}))
            << inBox(QStringLiteral("M10,5 L28.5,5 L28.5,19 L10,19 L10,5"),
                     {QStringLiteral("text \"ab\" at 11.67,")});
        // The last two words of the format are the alignment along the line and across the lines,
        // both 1 for the centre. The anchor is the middle of the rectangle, 10 + 80 / 2 = 50, and
        // at this width of 80 the text fits on one line.
        QTest::newRow("DrawString centred both ways in the rectangle")
            << string(Words({0xdbc01002, 0, 0, 1, 1}), Floats({10, 5, 80, 40}))
            << inBox(QStringLiteral("M10,5 L90,5 L90,45 L10,45 L10,5"),
                     {QStringLiteral(
                         "text \"ab ab ab\" at 50, … align=2/2 face=Arial color=#0000ff dx=")});
        // With far alignment, the lines are anchored at the right side less the inset: 28.5 - 1.67
        // = 26.83. Each wrapped line is aligned by itself, so all three share this x.
        QTest::newRow("DrawString far both ways, wrapped")
            << string(Words({0xdbc01002, 0, 0, 2, 2}), narrow)
            << inBox(narrowBox, {QStringLiteral("text \"ab\" at 26.83,"),
                                 QStringLiteral("text \"ab\" at 26.83,"),
                                 QStringLiteral("text \"ab\" at 26.83,")});
        // The bitmap's source twice its width, drawn over the frame.
        auto image = [&](int attributesId) {
            // The attributes are stored as object 2, and the draw record says which object to use.
            // Passing 3 names an object that was never made, which has to count as having none.
            return emf(Plus()
                           .Header()
                           .Object(1, 5, PlusBitmap())
                           .Object(2, 8, PlusImageAttributes(0, 0))
                           .Rec(0x401a, 1,
                                Words({attributesId, 2}) + Floats({0, 0, 4, 2, 0, 0, 100, 50})))
                .Bytes();
        };
        // With tiling, the image is repeated to the size of the source rectangle before it is
        // sent, so the sink sees 4 x 2 pixels and a source that lies fully within them.
        QTest::newRow("an image with attributes: the source reaching beyond it, filled in")
            << image(2) << QStringList{QStringLiteral("image 4x2 src=0,0 4x2 to 0,0 100,0 0,50")};
        // The source still reaches beyond the image here, and the part outside stays empty;
        // emfPlusPixels checks this with the colours.
        QTest::newRow("an image without attributes: as it is")
            << image(3) << QStringList{QStringLiteral("image 2x2 src=0,0 4x2 to 0,0 100,0 0,50")};
        QTest::newRow("DrawString in a font object")
            << emf(Plus()
                       .Header()
                       .Object(5, 6, PlusFont(QStringLiteral("Arial"), 10))
                       .Rec(0x401c, 0x8005,
                            Words({0xff0000ff, 0xffffffff, 2}) + Floats({10, 5, 0, 0}) +
                                QByteArray("H\0i\0", 4)))
                   .Bytes()
            << QStringList{QStringLiteral("text \"Hi\" at 11.67,")};
        // A million rectangles are stated and one is there. The record is dropped whole, so even
        // the one that could be read is not drawn.
        QTest::newRow("lying counts draw nothing")
            << emf(Plus().Header().Rec(0x400a, 0x8000, Words({0xff000000, 1000000}) + rect)).Bytes()
            << QStringList{};
    }
    // Each expected call is the start of the call drawn, or its start and its end around " … ".
    void emfPlusRecords() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, calls);
        const QStringList drawn = Drawing(bytes);
        QVERIFY2(drawn.size() == calls.size(), qPrintable(drawn.join(QLatin1Char('\n'))));
        for (int i = 0; i < calls.size(); ++i) {
            // A line without the separator gives one part, and only its start is compared. With
            // it, the second part must be the end, and what is between is free, such as
            // coordinates that depend on the font installed.
            const QStringList ends = calls[i].split(QStringLiteral(" … "));
            QVERIFY2(drawn[i].startsWith(ends[0]), qPrintable(drawn[i]));
            QVERIFY2(ends.size() == 1 || drawn[i].endsWith(ends.back()), qPrintable(drawn[i]));
        }
    }

    // EMF+ drawings seen in pixels: each case a picture drawn at 100 x 50 and the colours some
    // pixels must have ("x,y=#rrggbb ...").
    void emfPlusPixels_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("pixels");
        auto emf = [](const Plus& plus) { return Emf().Rec(70, plus.Comment()).Bytes(); };
        // A line 12 wide across the picture at y = 25: from 19 to 31.
        auto line = [&](const QByteArray& pen) {
            // The width of 12 is large enough for each band and gap to cover whole pixels, so the
            // colours can be read without mixing at the edges.
            return emf(Plus().Header().Object(1, 2, pen).Rec(
                0x400d, 0x0001, Words({2}) + Floats({10, 25, 90, 25})));
        };
        // The bands are a quarter of 12 each: 19 to 22 and 28 to 31. The points at y = 20 and 30
        // lie in them and y = 25 in the gap; 15 and 35 make sure that the line is no wider than
        // its pen.
        QTest::newRow("a compound line: two bands with a gap between them")
            << line(PlusPenWith(12, 0xff000000, 0x400, Words({4}) + Floats({0, 0.25, 0.75, 1})))
            << "50,20=#000000 50,30=#000000 50,25=#ffffff 50,15=#ffffff 50,35=#ffffff";
        // In twelfths of the width the bands are 19 to 21, 23 to 27 and 29 to 31, so y = 22 and y
        // = 28 lie in the gaps and y = 25 in the middle band.
        QTest::newRow("a compound line of three bands")
            << line(PlusPenWith(12, 0xff000000, 0x400,
                                Words({6}) + Floats({0, 1.0 / 6, 1.0 / 3, 2.0 / 3, 5.0 / 6, 1})))
            << "50,20=#000000 50,30=#000000 50,25=#000000 50,22=#ffffff 50,28=#ffffff";
        // The 2 x 2 bitmap's source twice its width over the frame: each pixel 25 x 25.
        auto image = [&](const QByteArray& attributes) {
            // When no attributes are given, the object is left out, but the draw record still
            // names number 2, as a file may do. The points read below are near the middle of the
            // 25-pixel squares, away from any blending where two colours meet.
            Plus plus = Plus().Header().Object(1, 5, PlusBitmap());
            if (!attributes.isEmpty()) plus.Object(2, 8, attributes);
            return emf(plus.Rec(0x401a, 1, Words({2, 2}) + Floats({0, 0, 4, 2, 0, 0, 100, 50})));
        };
        // Beyond x = 50 the image starts again, so 62 repeats the colour at 12 and 87 that at 37.
        // The last point checks the second row, where the tile begins with blue.
        QTest::newRow("image attributes: tiled")
            << image(PlusImageAttributes(0, 0))
            << "12,12=#ff0000 37,12=#00ff00 62,12=#ff0000 87,12=#00ff00 62,37=#0000ff";
        // The second tile is reversed from left to right, so 62 repeats its neighbour at 37 and 87
        // the first pixel. In the lower row the tile then begins with black instead of blue.
        QTest::newRow("image attributes: tiled, mirrored across")
            << image(PlusImageAttributes(1, 0))
            << "12,12=#ff0000 37,12=#00ff00 62,12=#00ff00 87,12=#ff0000 62,37=#000000";
        // The points within the image keep its colours, and both points beyond it show the clamp
        // colour. It is blue with full alpha, so it cannot be taken for the white paper.
        QTest::newRow("image attributes: clamped to a colour")
            << image(PlusImageAttributes(4, 0xff0000ff))
            << "12,12=#ff0000 37,37=#000000 62,12=#0000ff 87,37=#0000ff";
        QTest::newRow("no image attributes: nothing beyond the image")
            << image({}) << "12,12=#ff0000 62,12=#ffffff 87,37=#ffffff";
    }
    // Driver strings of glyph indices draw the glyphs of the font named, when it is here, as its
    // characters draw: each placed, or placed by the font's advances.
    void emfPlusGlyphIndices_data() {
        QTest::addColumn<bool>("realizedAdvance");
        QTest::newRow("each glyph placed") << false;
        QTest::newRow("the font's advances") << true;
    }
    void emfPlusGlyphIndices() {
        QFETCH(bool, realizedAdvance);
        const QString family = QStringLiteral("DejaVu Sans");
        QFont font(family);
        font.setPixelSize(30);
        const QRawFont raw = QRawFont::fromFont(font);
        // Qt replaces a font that is missing with another, and glyph numbers mean something
        // different in each font. The test is therefore skipped unless the font loaded is really
        // the one named.
        if (raw.familyName() != family) QSKIP("DejaVu Sans is not installed");
        const QString text = QStringLiteral("HIW");
        const QVector<quint32> glyphs = raw.glyphIndexesForString(text);
        QVector<quint32> chars;
        for (QChar c : text) chars.append(c.unicode());
        // If the glyph numbers were the same as the character codes, a player that mixed the two
        // up would draw the right text and the test would show nothing.
        QVERIFY(glyphs != chars);
        // Both pictures are made by the same code and differ only in the codes and the flag. So
        // the comparison does not depend on how the player places or shades text, only on whether
        // it finds the same glyphs.
        auto draw = [&](const QString& face, const QVector<quint32>& codes, bool asGlyphs) {
            const QByteArray bytes =
                Emf()
                    .Rec(70, Plus()
                                 .Header()
                                 .Object(5, 6, PlusFont(face, 30))
                                 .Rec(0x4036, 0x8005,
                                      PlusDriverString(codes, asGlyphs, realizedAdvance,
                                                       QPointF(10, 40)))
                                 .Comment())
                    .Bytes();
            return Draw(TMetafile(bytes), QSize(100, 50));
        };
        const QImage fromGlyphs = draw(family, glyphs, true);
        const QImage fromChars = draw(family, chars, false);
        // Two blank images would also be equal. A width of more than 30 pixels makes sure that
        // text was drawn, and more than a single letter of it.
        QVERIFY(metafile_compare::DrawnBounds(fromGlyphs).width() > 30);
        const double score = metafile_compare::CloseScore(fromChars, fromGlyphs);
        QVERIFY2(score >= 0.9, qPrintable(QString::number(score)));
        // Indices of a font that is not here name nothing that can be drawn.
        const QImage elsewhere = draw(QStringLiteral("Zorvi No Such Face"), glyphs, true);
        QVERIFY(metafile_compare::DrawnBounds(elsewhere).isEmpty());
    }

    // A string stays inside its layout rectangle unless its format says no-clip; right to left,
    // it starts at the rectangle's right side. The rectangle reaches from x = 10 to 40; the
    // columns give where the ink may begin and end (least and most).
    void emfPlusStringInItsRectangle_data() {
        // The rectangle is only a holder for two ranges of columns. QRect(10, 37, 4, 3) says that
        // the ink begins between 10 and 14 and ends between 37 and 40. In the row without a clip
        // it may end anywhere from 45 to 100, the picture's edge. The ranges leave room for the
        // inset and the shape of the letter.
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint32_t>("flags");
        QTest::addColumn<QRect>("ink");  // left from x to x + width, right from y to y + height
        QTest::newRow("clipped to the rectangle") << "WWWW" << 0x1000u << QRect(10, 37, 4, 3);
        QTest::newRow("no-clip: beyond it") << "WWWW" << 0x5000u << QRect(10, 45, 4, 55);
        QTest::newRow("left to right: from the left side") << "W" << 0x1000u << QRect(10, 25, 6, 9);
        QTest::newRow("right to left: from the right side")
            << "W" << 0x1001u << QRect(16, 34, 10, 6);
    }
    void emfPlusStringInItsRectangle() {
        QFETCH(QString, text);
        QFETCH(uint32_t, flags);
        QFETCH(QRect, ink);
        QByteArray utf16;
        // Each character becomes its low byte and a zero, which is UTF-16 only for characters
        // below 256. The rows use the letter W alone, because it is wide and its ink nearly fills
        // its advance.
        for (QChar c : text) utf16 += QByteArray(1, char(c.unicode())) + QByteArray(1, '\0');
        const QByteArray bytes =
            Emf()
                .Rec(70, Plus()
                             .Header()
                             .Object(5, 6, PlusFont(QStringLiteral("DejaVu Sans"), 20))
                             .Object(6, 7, Words({0xdbc01002, int(flags), 0, 0, 0}))
                             .Rec(0x401c, 0x8005,
                                  Words({0xff000000, 6, int(text.size())}) +
                                      Floats({10, 5, 30, 40}) + utf16)
                             .Comment())
                .Bytes();
        const QRect drawn = metafile_compare::DrawnBounds(Draw(TMetafile(bytes), QSize(100, 50)));
        const QString where =
            QStringLiteral("ink from %1 to %2").arg(drawn.left()).arg(drawn.right());
        // An empty picture is ruled out first, since the edges of an empty rectangle could not be
        // judged as columns of ink.
        QVERIFY2(!drawn.isEmpty(), qPrintable(where));
        // The limits are built from x and width, not with right(), because QRect's right() is one
        // less than x + width. Both checks print the columns found.
        QVERIFY2(drawn.left() >= ink.x() && drawn.left() <= ink.x() + ink.width(),
                 qPrintable(where));
        QVERIFY2(drawn.right() >= ink.y() && drawn.right() <= ink.y() + ink.height(),
                 qPrintable(where));
    }

    void emfPlusPixels() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, pixels);
        const QImage drawn = Draw(TMetafile(bytes), QSize(100, 50));
        for (const QString& pixel : pixels.split(QLatin1Char(' '))) {
            // A pixel such as "50,20=#000000" is split at the comma and the equals sign into x, y
            // and colour. QColor's name() gives lower-case digits without the alpha, so the
            // expected colours must be written the same way.
            const QStringList parts = pixel.split(QRegularExpression(QStringLiteral("[,=]")));
            const QColor c = drawn.pixelColor(parts[0].toInt(), parts[1].toInt());
            QVERIFY2(c.name() == parts[2], qPrintable(pixel + QStringLiteral(" is ") + c.name()));
        }
    }

    // The file's hints reach the pixels: edges drawn smooth hold shades between the ink and the
    // paper, edges drawn hard none.
    void emfPlusSmoothingPixels_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shaded");
        auto emf = [](const Plus& plus) { return Emf().Rec(70, plus.Comment()).Bytes(); };
        // The triangle has sloping sides on purpose. Edges that run along whole pixels would look
        // the same with and without antialiasing, and the rows could not be told apart.
        const QByteArray triangle = Words({0xff000000, 3}) + Floats({5, 5, 95, 15, 20, 45});
        QTest::newRow("shapes: no hint")
            << emf(Plus().Header().Rec(0x400c, 0x8000, triangle)) << false;
        QTest::newRow("shapes: antialiased")
            << emf(Plus().Header().Rec(0x401e, 0x9).Rec(0x400c, 0x8000, triangle)) << true;
        QTest::newRow("shapes: antialiasing switched off")
            << emf(Plus().Header().Rec(0x401e, 0x9).Rec(0x401e, 0x6).Rec(0x400c, 0x8000, triangle))
            << false;
        const QByteArray text =
            Words({0xff000000, 0xffffffff, 2}) + Floats({5, 5, 0, 0}) + QByteArray("W\0W\0", 4);
        // The function takes the builder by reference and returns it, so it can stand inside a
        // chain of calls. It needs a variable to refer to, which is why plain and single are set
        // up first.
        auto font = [](Plus& plus) -> Plus& {
            return plus.Object(5, 6, PlusFont(QStringLiteral("DejaVu Sans"), 30));
        };
        Plus plain = Plus().Header(), single = Plus().Header().Rec(0x401f, 2);
        QTest::newRow("text: antialiased") << emf(font(plain).Rec(0x401c, 0x8005, text)) << true;
        QTest::newRow("text: one bit per pixel")
            << emf(font(single).Rec(0x401c, 0x8005, text)) << false;
    }
    void emfPlusSmoothingPixels() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shaded);
        // The image is converted to a format without alpha, so each pixel can be read as a plain
        // grey value, with 0 for full ink and 255 for paper.
        const QImage drawn =
            Draw(TMetafile(bytes), QSize(100, 50)).convertToFormat(QImage::Format_RGB32);
        int ink = 0, shades = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const int v = qGray(drawn.pixel(x, y));
                if (v < 255) ++ink;
                if (v > 0 && v < 255) ++shades;
            }
        // A picture with no ink has no shades either and would pass as drawn hard, so a minimum of
        // ink is asked for first. After that, a single grey pixel is enough to count as shaded.
        QVERIFY(ink > 20);
        QCOMPARE(shades > 0, shaded);
    }

    // Flood fills on the pixels drawn so far, up to a border colour or across a surface of one
    // colour, with the brush and raster operation selected, within the clip. Each case is a
    // picture drawn at size and the colours some pixels must have ("x,y=#rrggbb ...").
    void floodFillPixels_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("pixels");
        // A square from 10 to 60 in the black pen and the white brush, then a red brush; one
        // unit is one pixel.
        const Wmf square = std::move(
            Wmf().Rec(0x041b, {60, 60, 10, 10}).Rec(0x02fc, {0, 0xff, 0, 0}).Rec(0x012d, {0}));
        // The shared square is copied for each row, so the records added for one do not appear in
        // the next. The bytes are made last, once the records are complete. A row passes its
        // records as pairs of a function number and its words.
        auto picture =
            [&](std::initializer_list<std::pair<uint16_t, std::initializer_list<int>>> records) {
                Wmf w = square;
                for (const auto& [function, words] : records) w.Rec(function, words);
                return w.Placeable(0, 0, 100, 100, 96);
            };
        const QSize size(100, 100);
        // Named here so that the rows can be read: the words of ext are mode, colour in two
        // halves, y, x, and those of the two clip records are bottom, right, top, left.
        const uint16_t ext = 0x0548, clipOut = 0x0415, clipIn = 0x0416, rop2 = 0x0104;
        QTest::newRow("border: inside, up to the black edge")
            << picture({{ext, {0, 0, 0, 30, 30}}}) << size
            << "30,30=#ff0000 11,11=#ff0000 59,59=#ff0000 10,30=#000000 60,30=#000000 "
               "80,80=#ffffff 5,5=#ffffff";
        QTest::newRow("FloodFill fills up to a border")
            << picture({{0x0419, {0, 0, 30, 30}}}) << size << "30,30=#ff0000 80,80=#ffffff";
        QTest::newRow("surface: across the white around the square")
            << picture({{ext, {1, 0xffff, 0xff, 80, 80}}}) << size
            << "80,80=#ff0000 0,0=#ff0000 99,99=#ff0000 30,30=#ffffff 10,30=#000000";
        // The point is given as y = 30, x = 10, on the black left side of the square. It already
        // has the border's colour, so there is no area around it to fill.
        QTest::newRow("border: a seed on the border fills nothing")
            << picture({{ext, {0, 0, 0, 30, 10}}}) << size
            << "30,30=#ffffff 80,80=#ffffff 10,30=#000000";
        QTest::newRow("surface: a seed of another colour fills nothing")
            << picture({{ext, {1, 0, 0, 80, 80}}}) << size << "80,80=#ffffff 30,30=#ffffff";
        // The first point lies to the right of the picture at x = 150, the second above and to the
        // left of it. No pixel can be read there, so the fill has to stop before it looks one up.
        QTest::newRow("a seed outside the picture fills nothing")
            << picture({{ext, {0, 0, 0, 30, 150}}, {ext, {1, 0xffff, 0xff, -5, -5}}}) << size
            << "30,30=#ffffff 80,80=#ffffff 0,0=#ffffff 99,99=#ffffff";
        QTest::newRow("clip: the fill stops at the clip")
            << picture({{clipIn, {35, 100, 0, 0}}, {ext, {0, 0, 0, 30, 30}}}) << size
            << "30,30=#ff0000 30,34=#ff0000 30,36=#ffffff 30,50=#ffffff";
        // The strip from x = 20 to 25 is kept out over the full height and cuts the square in two.
        // The fill starts at x = 15 and must not appear at x = 40, although both parts have the
        // same white and no border between them.
        QTest::newRow("clip: the fill does not go round through what the clip keeps out")
            << picture({{clipOut, {100, 25, 0, 20}}, {ext, {0, 0, 0, 30, 15}}}) << size
            << "15,30=#ff0000 19,30=#ff0000 22,30=#ffffff 40,30=#ffffff";
        QTest::newRow("a seed outside the clip fills nothing")
            << picture({{clipIn, {35, 100, 0, 0}}, {ext, {0, 0, 0, 50, 30}}}) << size
            << "30,50=#ffffff 30,30=#ffffff";
        // Nothing stops the fill, so it has to end at the picture's own edges. The four corners
        // are checked because a step too few or too far would show there first.
        QTest::newRow("a fill that covers the whole picture")
            << Wmf()
                   .Rec(0x02fc, {0, 0xff, 0, 0})
                   .Rec(0x012d, {0})
                   .Rec(ext, {1, 0xffff, 0xff, 50, 50})
                   .Placeable(0, 0, 100, 100, 96)
            << size << "0,0=#ff0000 99,0=#ff0000 0,99=#ff0000 99,99=#ff0000 50,50=#ff0000";
        // The raster operations reach only the filled pixels: around the square, not in it.
        const std::initializer_list<int> around = {1, 0xffff, 0xff, 80, 80};
        // Red combined with white paper by exclusive or gives ff0000 ^ ffffff = 00ffff. The
        // square's inside and border keep their colours, since the operation must touch nothing
        // but the pixels the fill reached.
        QTest::newRow("XOR pen") << picture({{rop2, {7}}, {ext, around}}) << size
                                 << "80,80=#00ffff 30,30=#ffffff 10,30=#000000";
        // White and red combined by AND give red again, so here the result looks like a plain
        // fill, and the points in the square show that it was not touched.
        QTest::newRow("AND pen") << picture({{rop2, {9}}, {ext, around}}) << size
                                 << "80,80=#ff0000 30,30=#ffffff 10,30=#000000";
        QTest::newRow("NOT") << picture({{rop2, {6}}, {ext, around}}) << size
                             << "80,80=#000000 30,30=#ffffff 10,30=#000000";
        // A border a tenth of a pixel wide: the picture is drawn with hard edges at its natural
        // size, where every line takes at least a pixel, so that the fill stays inside it; reduced,
        // the border's pixel is a tenth black.
        QTest::newRow("a border thinner than a pixel, drawn small")
            << Wmf()
                   .Rec(0x02fa, {0, 1, 0}, Rgb(0, 0, 0))
                   .Rec(0x012d, {0})
                   .Rec(0x041b, {600, 600, 100, 100})
                   .Rec(0x02fc, {0, 0xff, 0, 0})
                   .Rec(0x012d, {1})
                   .Rec(ext, {0, 0, 0, 300, 300})
                   .Placeable(0, 0, 1000, 1000, 96)
            << size << "30,30=#ff0000 58,58=#ff0000 80,80=#ffffff 5,5=#ffffff 10,30=#e50000";
        // The EMF record gives the point as x, y, the other way round from the WMF ones: 30, 25 is
        // inside the rectangle, which reaches down to 40. The border colour is black and the mode
        // 0.
        QTest::newRow("EMF ExtFloodFill")
            << Emf()
                   .Ints(43, {10, 10, 60, 40})
                   .Ints(39, {1, 0, 0x0000ff, 0})
                   .Ints(37, {1})
                   .Ints(53, {30, 25, 0, 0})
                   .Bytes()
            << QSize(100, 50) << "30,25=#ff0000 80,25=#ffffff 10,25=#000000";
    }
    void floodFillPixels() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QString, pixels);
        // One metafile object is drawn twice, so the second drawing also shows that the first left
        // nothing behind in it.
        const TMetafile m(bytes);
        // Into an image, and onto a device whose pixels cannot be read back.
        QPixmap pixmap(size);
        pixmap.fill(Qt::white);
        {
            // The block ends the painter before the pixmap is turned into an image below, so the
            // pixels read are the finished ones.
            QPainter p(&pixmap);
            m.StretchDraw(p, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        const QImage drawn[] = {Draw(m, size), pixmap.toImage()};
        for (const QImage& image : drawn) {
            for (const QString& pixel : pixels.split(QLatin1Char(' '))) {
                const QStringList parts = pixel.split(QRegularExpression(QStringLiteral("[,=]")));
                const QPoint at(parts[0].toInt(), parts[1].toInt());
                QVERIFY2(
                    image.pixelColor(at).name() == parts[2],
                    qPrintable(QStringLiteral("%1: %2").arg(pixel, image.pixelColor(at).name())));
            }
        }
    }

    // Saved as WMF, an enhanced metafile's flood fill is written as it is.
    void floodFillWrittenAsItIs() {
        QByteArray flood;
        // The point is (5,5) in logical units, the middle of the frame. In the WMF, which has the
        // natural size of 94 x 47, the middle is 47,23.5. The mode 1 and the red colour must both
        // survive the conversion, as the expected "surface #ff0000" shows.
        for (int v : {5, 5, 0xff, 1}) Put32(flood, v);
        const QByteArray wmf = TMetafile(Mapped().Rec(53, flood).Bytes()).ToPlaceableWmf();
        QVERIFY2(Drawing(wmf)
                     .filter(QStringLiteral("flood"))
                     .value(0)
                     .startsWith(QStringLiteral("flood 47,23.5 surface #ff0000 with #ffffff")),
                 qPrintable(Drawing(wmf).join(QLatin1Char('\n'))));
    }

    // A one-bit device bitmap takes the text colour for 0 and the background for 1.
    void monochromeDeviceBitmapColours() {
        // The rows are read from the highest bit down: 0x40 starts with 0, 1 and 0x80 with 1, 0.
        // With red for 0 and blue for 1 this is a chequered pattern. Stretched to 40 x 40 from
        // (20,10), a pixel is 20 x 20, and the four points below are the middles of the squares.
        const QByteArray wmf = Wmf()
                                   .Rec(0x0209, {}, Rgb(255, 0, 0))
                                   .Rec(0x0201, {}, Rgb(0, 0, 255))
                                   .Rec(0x0b23, {0x20, 0xcc, 2, 2, 0, 0, 40, 40, 10, 20},
                                        Bitmap16(1, 2, QByteArray("\x40\0\x80\0", 4)))
                                   .Placeable(0, 0, 100, 100, 96);
        const QImage drawn = Draw(TMetafile(wmf), QSize(100, 100));
        QCOMPARE(drawn.pixelColor(30, 20), QColor(Qt::red));
        QCOMPARE(drawn.pixelColor(50, 20), QColor(Qt::blue));
        QCOMPARE(drawn.pixelColor(30, 40), QColor(Qt::blue));
        QCOMPARE(drawn.pixelColor(50, 40), QColor(Qt::red));
    }

    // Text keeps upright glyphs running left to right whichever way the page mirrors; a world
    // rotation still turns it.
    void textUnderMirroredMappings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("call");
        QByteArray text(16, '\0');
        Put32(text, 1);
        PutF(text, 1);
        PutF(text, 1);
        // The string begins 60 bytes into the record: 8 of type and size, 28 of bounds, mode and
        // scales and 24 of the run. The one letter is followed by a zero to end on a multiple of
        // four.
        text += TextRun(2, 2, 1, 60);
        Put16(text, 'A');
        Put16(text, 0);
        // The viewport origin is put in the middle, (50,25), so the picture stays inside the frame
        // whichever way it is mirrored. The text at (2,2) is 20 pixels across and 10 down from
        // there: 70,35 when plain, 30,35 with x mirrored and 70,15 with y mirrored.
        auto page = [&](int wx, int wy) {
            return Emf()
                .Ints(17, {8})
                .Ints(9, {wx, wy})
                .Ints(11, {100, 50})
                .Ints(12, {50, 25})
                .Rec(84, text)
                .Bytes();
        };
        QTest::newRow("plain") << page(10, 10) << "text \"A\" at 70,35 h=12 angle=0 ";
        QTest::newRow("x mirrored") << page(-10, 10) << "text \"A\" at 30,35 h=12 angle=0 ";
        QTest::newRow("y mirrored") << page(10, -10) << "text \"A\" at 70,15 h=12 angle=0 ";
        QTest::newRow("both mirrored") << page(-10, -10) << "text \"A\" at 30,15 h=12 angle=0 ";
        // The matrix takes (x, y) to (-y, x). The point (2,2) becomes (-2,2), and the mirrored
        // page puts that at 50 + 20 = 70 and 25 + 10 = 35. The text's direction turns to point
        // down, which is -90 when angles count counterclockwise. The page's mirroring has no part
        // in the angle.
        QByteArray turn;
        for (float f : {0.f, 1.f, -1.f, 0.f, 0.f, 0.f}) PutF(turn, f);
        QTest::newRow("x mirrored, world turned") << Emf()
                                                         .Ints(17, {8})
                                                         .Ints(9, {-10, 10})
                                                         .Ints(11, {100, 50})
                                                         .Ints(12, {50, 25})
                                                         .Rec(35, turn)
                                                         .Rec(84, text)
                                                         .Bytes()
                                                  << "text \"A\" at 70,35 h=12 angle=-90 ";
    }
    void textUnderMirroredMappings() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, call);
        const QStringList drawn = Drawing(bytes);
        QCOMPARE(drawn.size(), 1);
        QVERIFY2(drawn[0].startsWith(call), qPrintable(drawn[0]));
    }

    // Pictures load on worker threads: players running at once on different files draw what
    // each draws alone.
    void playersRunOnSeveralThreadsAtOnce() {
        QStringEncoder sjis("Shift_JIS");
        const QByteArray face = sjis.encode(QStringLiteral("ＭＳ 明朝"));
        QByteArray font;
        for (int v : {-30, 0, 0, 0, 700}) Put16(font, v);
        font += QByteArray("\0\0\0\x80\0\0\0\x11", 8) + face + QByteArray(32 - face.size(), '\0');
        const QByteArray text = sjis.encode(QStringLiteral("絵"));
        // The four files use different parts of the player: Japanese text with its character set,
        // a mapped ellipse with its own brush, a stretched bitmap and a plain rectangle. State
        // shared by mistake between players would most likely show as one picture's font, brush or
        // mapping in another.
        const QList<QByteArray> files = {
            Wmf()
                .Rec(0x02fb, {}, font)
                .Rec(0x012d, {0})
                .Rec(0x0521, {2}, text + QByteArray("\x20\0\x05\0", 4))
                .Placeable(0, 0, 100, 100, 96),
            Mapped().Ints(39, {1, 0, 0xff00, 0}).Ints(37, {1}).Ints(42, {1, 1, 9, 9}).Bytes(),
            Wmf()
                .Rec(0x0b23, {0x20, 0xcc, 2, 2, 0, 0, 80, 80, 10, 10},
                     Bitmap16(24, 6, QByteArray("\0\0\xff\0\xff\0\xff\0\0\xff\xff\xff", 12)))
                .Placeable(0, 0, 100, 100, 96),
            Emf().Ints(18, {1}).Ints(43, {5, 5, 60, 40}).Bytes()};
        // The pictures to compare with are drawn one after the other before any thread starts, so
        // they cannot be affected by what is being tested.
        QList<QImage> alone;
        for (const QByteArray& f : files) alone << Draw(TMetafile(f), QSize(100, 100));
        // Each thread counts in its own element, and the vector is not resized while they run, so
        // no lock is needed. The checks of Qt Test are left to the main thread after the join,
        // because a failing one only returns from the function it is in.
        std::vector<int> mismatches(files.size(), 0);
        std::vector<std::thread> threads;
        for (qsizetype i = 0; i < files.size(); ++i)
            threads.emplace_back([&, i] {
                // Each round loads the file again, so the loading as well as the drawing overlaps
                // with the other threads. The repeats give the threads time to run side by side,
                // as a single drawing could be over before the next thread starts.
                for (int round = 0; round < 25; ++round)
                    if (Draw(TMetafile(files[i]), QSize(100, 100)) != alone[i]) ++mismatches[i];
            });
        for (std::thread& t : threads) t.join();
        for (qsizetype i = 0; i < files.size(); ++i) QCOMPARE(mismatches[i], 0);
    }

    void savingKeepsOrConvertsTheForm() {
        QTemporaryDir dir;
        const QByteArray plain =
            Wmf().Rec(0x020c, {300, 400}).Rec(0x041b, {200, 300, 100, 100}).Plain();
        const QByteArray emf = Emf().Ints(43, {10, 10, 50, 40}).Bytes();
        auto read = [](const QString& path) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        };
        const QString a = dir.filePath(QStringLiteral("a.emf")),
                      b = dir.filePath(QStringLiteral("b.wmf")),
                      c = dir.filePath(QStringLiteral("c.Wmf")),
                      d = dir.filePath(QStringLiteral("d.emf"));
        // The same form in and out must give the bytes back unchanged, not a file written anew
        // from the records. So records the player does not know are kept as well.
        TMetafile(emf).SaveToFile(a.toStdString());
        QCOMPARE(read(a), emf);
        TMetafile(plain).SaveToFile(d.toStdString());
        QCOMPARE(read(d), plain);  // any other name: the form it was read in
        TMetafile(plain).SaveToFile(b.toStdString());
        // A plain WMF saved as .wmf gets the placeable header of 22 bytes in front, and the rest
        // follows unchanged. The header is worth adding because it states the size: read again,
        // the file gives 400 x 300, its window extent in pixels.
        const QByteArray withHeader = read(b);
        QCOMPARE(withHeader.size(), plain.size() + 22);
        QCOMPARE(withHeader.mid(22), plain);
        TMetafile reread(withHeader);
        QCOMPARE(QSize(reread.Width(), reread.Height()), QSize(400, 300));
        // The ending is written "Wmf" to check that case does not matter. The enhanced file has to
        // be converted here, so the bytes cannot be compared; instead its kind, its size, the
        // number of fills and the picture are.
        TMetafile(emf).SaveToFile(c.toStdString());
        TMetafile converted(read(c));
        QVERIFY(!converted.Enhanced());
        QCOMPARE(QSize(converted.Width(), converted.Height()), QSize(94, 47));
        const QStringList calls = Drawing(read(c));
        QCOMPARE(calls.filter(QStringLiteral("fill solid #ffffff")).size(), 1);
        // The score may be a little below 1 because the conversion writes its own coordinates and
        // records, which can move an edge by part of a pixel.
        QVERIFY(metafile_compare::CloseScore(Draw(TMetafile(emf), QSize(94, 47)),
                                             Draw(converted, QSize(94, 47))) >= 0.95);
    }

    // The metafile's own forms are its bytes under its type; its drawing goes besides them.
    void clipboardOffersBytesAndPicture() {
        const QByteArray emf = Emf().Ints(43, {10, 10, 50, 40}).Bytes();
        const QByteArray wmf = Wmf().Rec(0x020c, {300, 400}).Plain();
        const auto forms = [](const QByteArray& bytes) {
            // The forms are gathered by type, so their order does not matter to the comparison.
            QMap<QString, QByteArray> made;
            for (const ClipboardForm& form : TMetafile(bytes).ClipboardForms())
                made.insert(form.mimeType, form.make());
            // The vectors come as an SVG document of the drawing.
            const QByteArray svg = made.take(QStringLiteral("image/svg+xml"));
            return svg.startsWith("<?xml") && svg.contains("<svg") ? made : decltype(made)();
        };
        QCOMPARE(forms(emf), (QMap<QString, QByteArray>{{"image/emf", emf}, {"image/x-emf", emf}}));
        QCOMPARE(forms(wmf), (QMap<QString, QByteArray>{{"image/wmf", wmf}, {"image/x-wmf", wmf}}));
        QCOMPARE(TMetafile(emf).FullImage().size(), QSize(94, 47));
    }

    // Records that lie about their sizes and counts are passed over without harm.
    void lyingRecordsArePassedOver() {
        QByteArray poly;
        Put32(poly, 0);
        Put32(poly, 0);
        Put32(poly, 0);
        Put32(poly, 0);
        // Multiplied by 8 bytes for a point, this count is far beyond 32 bits, so a length check
        // done in that width could wrap round and let it pass.
        Put32(poly, 0x7fffffff);  // count far beyond the record
        // After the false count come an object number that does not exist, a restore far deeper
        // than anything saved, and a window extent of zero, by which a mapping would divide. The
        // rectangle at the end proves that none of them stopped the player or left its state
        // unusable.
        const QStringList calls = Drawing(Emf()
                                              .Rec(3, poly)
                                              .Ints(37, {0x7ffffff0})
                                              .Ints(34, {-1000})
                                              .Ints(9, {0, 0})
                                              .Ints(43, {0, 0, 10, 10})
                                              .Bytes());
        QCOMPARE(calls.size(), 2);  // the rectangle only: fill and stroke
        // The polygon states 30000 points and holds one. The same idea as above, in the WMF form
        // with its 16-bit numbers: the rectangle after it must still give its fill and stroke.
        QByteArray wmf = Wmf()
                             .Rec(0x0324, {30000, 1, 1})
                             .Rec(0x041b, {10, 10, 0, 0})
                             .Placeable(0, 0, 10, 10, 96);
        QCOMPARE(Drawing(wmf).size(), 2);
        // The end of the file is now missing. Loading still succeeds, and the width comes from the
        // placeable header at the front, which is whole: 10 units at 96 to the inch are 10 pixels.
        wmf.chop(10);  // cut inside the records
        TMetafile cut(wmf);
        QVERIFY(cut.Width() == 10);
    }
};

int main(int argc, char** argv) {
    // The platform must be chosen before the application object is made, since that is when Qt
    // loads it. The offscreen one lets the tests run without a display, and a value already set
    // from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and pixmaps need an application object, so it is made before the tests and lives until
    // they have finished. The result of qExec becomes the exit code and is not zero when a test
    // fails.
    QGuiApplication app(argc, argv);
    TestMetafileRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_graphics_metafile_records.moc"
