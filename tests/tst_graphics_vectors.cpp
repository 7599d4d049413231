// Metafiles out as vectors: zorvi-render's SVG and PDF keep lines, text, clips and transparency,
// and draw as the program draws (rasterised by librsvg and poppler); bitmaps go in embedded.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <QtTest>
#include <csignal>
#include <cstring>

#include "graphics/Exception.h"
#include "graphics/metafile/MetafileSvg.h"
#include "graphics/metafile/TMetafile.h"
#include "support/Corpora.h"
#include "support/LittleEndian.h"
#include "support/TestPictures.h"
#include "tst_graphics_metafile_compare.h"

namespace {

// Appends each value as 32 bits, lowest byte first. The 64-bit parameter lets unsigned constants
// such as 0xdbc01002 and negative numbers stand in one list; -24 becomes e8 ff ff ff.
QByteArray Ints(std::initializer_list<int64_t> values) {
    QByteArray b;
    for (int64_t v : values) Put32(b, v);
    return b;
}

// An enhanced metafile of 200 x 100 pixels: a half-transparent blue box (EMF+), then, handed
// back to GDI, a clip to (10,10)-(150,90), a thick red diagonal across the whole picture and the
// word "Zorvi" in black.
QByteArray ClippedDrawing() {
    // The records are gathered before the header is written, because the header holds their total
    // size and number.
    QByteArray records;
    int count = 0;
    // A record's size counts its own 8 bytes of type and size. Nothing is padded here, so params
    // must already be a multiple of four bytes long.
    const auto rec = [&](uint32_t type, const QByteArray& params) {
        Put32(records, type);
        Put32(records, 8 + params.size());
        records += params;
        ++count;
    };
    QByteArray plus;
    // An EMF+ record has a 12-byte head and gives two sizes: the whole record's, then the data's
    // alone.
    const auto plusRec = [&](int type, int flags, const QByteArray& data) {
        Put16(plus, type);
        Put16(plus, flags);
        Put32(plus, 12 + data.size());
        Put32(plus, data.size());
        plus += data;
    };
    plusRec(0x4001, 1, Ints({0xdbc01002, 0, 96, 96}));  // header
    // The colour is alpha first: 0x80 is 128 of 255, about half, over pure blue. The rectangle is
    // x, y, width and height, so it covers 20 to 160 across and 20 to 60 down.
    QByteArray box = Ints({0x800000ff, 1});             // a colour, one rectangle
    for (float v : {20.f, 20.f, 140.f, 40.f}) PutF(box, v);
    // Flag 0x8000 says that the data holds the colour itself and not the number of a brush object.
    plusRec(0x400a, 0x8000, box);  // FillRects
    plusRec(0x4004, 0, {});        // GetDC
    // The EMF+ records travel inside a GDI comment. Its data size counts the four letters "EMF+"
    // that mark it, hence the 4 added to the length.
    rec(70, Ints({plus.size() + 4, 0x2b464d45}) + plus);
    // Set after the box is drawn, so it applies to the line and the word but not to the box, which
    // reaches past x = 150.
    rec(30, Ints({10, 10, 150, 90}));                         // IntersectClipRect
    rec(38, Ints({1, 0, 6, 0, 0x0000ff}));                    // CreatePen: solid, 6 wide, red
    rec(37, Ints({1}));                                       // SelectObject
    rec(27, Ints({0, 0}));                                    // MoveToEx
    // Both ends lie outside the clip, which lets a test see on either side whether the clip was
    // kept.
    rec(54, Ints({199, 99}));                                 // LineTo
    QByteArray font = Ints({2, -24, 0, 0, 0, 700, 0, 0, 0});  // ih, LOGFONT to the face
    const QString face = QStringLiteral("DejaVu Sans");
    for (int i = 0; i < 32; ++i) Put16(font, i < face.size() ? face[i].unicode() : 0);
    rec(82, font);       // ExtCreateFontIndirectW
    rec(37, Ints({2}));  // SelectObject
    rec(18, Ints({1}));  // SetBkMode transparent
    rec(24, Ints({0}));  // SetTextColor black
    const QString word = QStringLiteral("Zorvi");
    QByteArray text = Ints({0, 0, 0, 0, 1});  // bounds, graphics mode
    PutF(text, 1);
    PutF(text, 1);
    // Offsets count from the start of the record: 8 bytes of head, 20 of bounds and mode, 8 of
    // scales and these 40 make 76, where the letters begin. Five letters of two bytes and two
    // bytes of padding take 12, so the spacings begin at 88.
    text += Ints({30, 60, word.size(), 76, 0, 0, 0, 0, 0, 76 + 12});  // point, count, offsets
    for (QChar c : word) Put16(text, c.unicode());
    Put16(text, 0);
    // Each letter moves on by 18 pixels whatever the font, so the word's advances run from x = 30
    // to 120, inside the clip.
    for (int i = 0; i < word.size(); ++i) Put32(text, 18);
    rec(84, text);  // ExtTextOutW

    // The size adds the 108 bytes of this header and the 20 of the end record; the count adds
    // those same two records, which rec did not see.
    QByteArray h = Ints({1, 108, 0, 0, 199, 99, 0, 0, 5000, 2500, 0x464d4520, 0x10000,
                         108 + records.size() + 20, count + 2});
    Put16(h, 0);
    Put16(h, 0);
    // The device is 1000 pixels over 250 mm, or 0.25 mm a pixel. The frame above is in hundredths
    // of a millimetre, so 5000 × 2500 is 50 × 25 mm, which makes 200 × 100 pixels.
    h += Ints({0, 0, 0, 1000, 1000, 250, 250, 0, 0, 0, 250000, 250000});
    return h + records + Ints({14, 20, 0, 16, 20});
}

// Takes the path as bytes, so names that are not UTF-8 work too.
bool WriteBytes(const QByteArray& path, const QByteArray& bytes) {
    std::FILE* out = std::fopen(path.constData(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(bytes.constData(), 1, bytes.size(), out) == size_t(bytes.size());
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // as well, because buffered bytes may fail to reach the disk only then.
    return std::fclose(out) == 0 && ok;
}

// A file that cannot be opened and an empty one give the same empty result; callers that need to
// tell them apart must check otherwise.
QByteArray ReadBytes(const QByteArray& path) {
    std::FILE* in = std::fopen(path.constData(), "rb");
    if (!in) return QByteArray();
    QByteArray all;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) all.append(chunk, qsizetype(n));
    std::fclose(in);
    return all;
}

// How a run of a program ended: its exit code, -1 for a crash, -2 for a hang (killed).
int Spawn(const QList<QByteArray>& args, int seconds = 60) {
    std::vector<char*> argv;
    for (const QByteArray& a : args) argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    pid_t pid;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // The program's error messages are dropped, since runs over damaged files are expected to
    // produce them.
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int started = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (started != 0) return -1;
    int status = 0;
    // Polls every 10 ms, because waitpid has no time limit of its own. The time is the sum of the
    // sleeps, so the real limit is slightly longer than the seconds given.
    for (int waited = 0;; waited += 10) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0) return -1;
        if (waited >= seconds * 1000) {
            kill(pid, SIGKILL);
            // After the kill the process is still waited for, or it would stay behind as a zombie.
            waitpid(pid, &status, 0);
            return -2;
        }
        QThread::msleep(10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Draws at the natural size; a test that wants another size calls Spawn with the extra argument.
int Render(const QByteArray& in, const QByteArray& out, int seconds = 60) {
    return Spawn({QByteArrayLiteral(ZORVI_RENDER), in, out}, seconds);
}

// The tools that rasterise the documents; required in CI, else their absence skips.
QString Tool(const char* name) {
    return QStandardPaths::findExecutable(QLatin1String(name));
}
// A macro and not a function, because QSKIP and QFAIL return from the function they stand in,
// which must be the test itself.
#define REQUIRE_TOOLS()                                                                   \
    do {                                                                                  \
        if (Tool("rsvg-convert").isEmpty() || Tool("pdftoppm").isEmpty()) {               \
            if (qEnvironmentVariableIsEmpty("CI"))                                        \
                QSKIP("rsvg-convert (librsvg2-bin) or pdftoppm (poppler-utils) missing"); \
            QFAIL("rsvg-convert (librsvg2-bin) or pdftoppm (poppler-utils) missing");     \
        }                                                                                 \
    } while (false)

// The document drawn by librsvg or poppler, stretched to size; null when it does not draw.
QImage Rasterise(const QByteArray& document, QSize size, const QString& scratch) {
    const QByteArray png = QFile::encodeName(scratch) + "/raster.png";
    // Both branches write this one file. Without the removal, a tool that reported success but
    // wrote nothing would pass off the previous document's picture as its own.
    std::remove(png.constData());
    if (document.endsWith(".svg")) {
        if (Spawn({QFile::encodeName(Tool("rsvg-convert")), "-w", QByteArray::number(size.width()),
                   "-h", QByteArray::number(size.height()), "-b", "white", "-o", png, document}) !=
            0)
            return QImage();
    } else {
        // pdftoppm takes a name without its ending and adds .png itself; with -singlefile it adds
        // no page number, so the result is raster.png here too.
        const QByteArray prefix = QFile::encodeName(scratch) + "/raster";
        if (Spawn({QFile::encodeName(Tool("pdftoppm")), "-png", "-singlefile", "-scale-to-x",
                   QByteArray::number(size.width()), "-scale-to-y",
                   QByteArray::number(size.height()), document, prefix}) != 0)
            return QImage();
    }
    return QImage::fromData(ReadBytes(png), "PNG");
}

QImage Draw(const TMetafile& m, QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    // White, to match the background the rasterisers give, so that the two pictures can be
    // compared.
    out.fill(Qt::white);
    QPainter p(&out);
    m.StretchDraw(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return out;
}

// What Parse finds in an SVG. The lists keep the document's order, and wellFormed stays false
// until the reading has ended without an error.
struct SvgParts {
    bool wellFormed = false;
    QStringList texts;
    int clipPaths = 0;
    int clippedGroups = 0;
    int strokedLines = 0;  // paths of straight segments with a stroke
    QStringList fillOpacities;
    int images = 0;
};

SvgParts Parse(const QByteArray& svg) {
    SvgParts parts;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QString name = xml.name().toString();
        const auto a = xml.attributes();
        if (name == QLatin1String("clipPath")) ++parts.clipPaths;
        if (name == QLatin1String("g") && a.hasAttribute(QLatin1String("clip-path")))
            ++parts.clippedGroups;
        if (name == QLatin1String("image")) ++parts.images;
        // Looks for the capital letters only, that is, absolute commands: "M0 0L199 99" counts as
        // straight, while a path with a C in it holds a curve and does not.
        if (name == QLatin1String("path") && a.hasAttribute(QLatin1String("stroke")) &&
            a.value(QLatin1String("d")).contains(QLatin1Char('L')) &&
            !a.value(QLatin1String("d")).contains(QLatin1Char('C')))
            ++parts.strokedLines;
        if (a.hasAttribute(QLatin1String("fill-opacity")))
            parts.fillOpacities << a.value(QLatin1String("fill-opacity")).toString();
        // Comes last because it moves the reader on to the end of the element. The attributes were
        // copied before that. A child element inside the text is an error to it, and so makes the
        // document count as not well-formed.
        if (name == QLatin1String("text")) parts.texts << xml.readElementText();
    }
    // The loop also stops at an error, so reaching its end proves nothing by itself.
    parts.wellFormed = !xml.hasError();
    return parts;
}

const QString kCorpora = CorporaRoot();

}  // namespace

class TestVectors : public QObject {
    Q_OBJECT

  private slots:
    // The graphics layer's own document: text stays text, the clip is a clip path around the
    // drawing, the line is a path of straight segments, the box keeps its alpha.
    void svgKeepsTheDrawingsOwnForms() {
        const TMetafile m(ClippedDrawing());
        const QByteArray svg = MetafileToSvg(m);
        const SvgParts parts = Parse(svg);
        QVERIFY2(parts.wellFormed, svg.constData());
        QCOMPARE(parts.texts, QStringList{QStringLiteral("Zorvi")});
        QCOMPARE(parts.clipPaths, 1);
        QCOMPARE(parts.clippedGroups, 1);
        QCOMPARE(parts.strokedLines, 1);
        // 128 / 255 = 0.5019608, the alpha of the box. The list has one entry, so no other element
        // may carry a fill opacity.
        QCOMPARE(parts.fillOpacities, QStringList{QStringLiteral("0.5019608")});
        // Not one part of the drawing may have been turned into pixels.
        QCOMPARE(parts.images, 0);
        QVERIFY(svg.contains(QStringLiteral("width=\"%1\" height=\"%2\"")
                                 .arg(m.Width())
                                 .arg(m.Height())
                                 .toLatin1()));
    }

    // zorvi-render's SVG and PDF, drawn by librsvg and poppler: clipped where the program clips,
    // the box blended, close to the program's own drawing; for names in UTF-8 and Shift-JIS.
    void renderedDocumentsDrawAsTheProgram() {
        REQUIRE_TOOLS();
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray bytes = ClippedDrawing();
        const QImage ours = Draw(TMetafile(bytes), QSize(200, 100));
        const QByteArray sjis("\x90\x7d\x8c\x60", 4);  // 図形 in Shift-JIS
        for (const QByteArray& name : {QByteArray("\xe5\x9b\xb3\xe5\xbd\xa2"), sjis}) {
            const QByteArray in = folder + "/" + name + ".emf";
            QVERIFY(WriteBytes(in, bytes));
            for (const char* kind : {".svg", ".pdf"}) {
                const QByteArray out = folder + "/" + name + kind;
                QCOMPARE(Render(in, out), 0);
                const QImage drawn = Rasterise(out, QSize(200, 100), dir.path());
                QVERIFY2(!drawn.isNull(), out.constData());
                const double score = metafile_compare::CloseScore(ours, drawn);
                // The score need not be perfect: the rasterisers smooth edges and draw letters in
                // their own way. The pixels checked below pin down what a score could let through.
                QVERIFY2(score >= 0.8, qPrintable(QStringLiteral("%1 %2").arg(kind).arg(score)));
                // The diagonal inside the clip, none of it outside; the box half blue.
                const auto near = [&](QPoint at, QColor want) {
                    const QColor got = drawn.pixelColor(at);
                    return std::abs(got.red() - want.red()) < 40 &&
                           std::abs(got.green() - want.green()) < 40 &&
                           std::abs(got.blue() - want.blue()) < 40;
                };
                // The diagonal is at y = x × 99 / 199, so about 69.6 at x = 140: inside the clip,
                // and within the pen's width of 6.
                QVERIFY2(near(QPoint(140, 70), Qt::red), kind);
                // On the diagonal as well, at about 89.5, but to the right of the clip's edge at
                // 150.
                QVERIFY2(near(QPoint(180, 90), Qt::white), kind);
                // Inside the box and far from the line. Half-transparent blue on white leaves 255
                // - 128 = 127 of red and green.
                QVERIFY2(near(QPoint(150, 25), QColor(127, 127, 255)), kind);
                // On the diagonal near its start, above and to the left of the clip.
                QVERIFY2(near(QPoint(5, 2), Qt::white), kind);
                std::remove(out.constData());
            }
            // QTemporaryDir cannot remove a name that is not UTF-8.
            std::remove(in.constData());
        }
    }

    // A bitmap has no vectors: it goes embedded, stretched as asked. What does not load writes
    // nothing and says so.
    void bitmapsEmbeddedFailuresWriteNothing() {
        REQUIRE_TOOLS();
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        QVERIFY(WriteBytes(folder + "/green.bmp", SolidBmp(4, 3, QColor(0, 200, 0))));
        // Stretches 4 × 3 to ten times its size. Spawn is called directly because Render passes no
        // size.
        QCOMPARE(Spawn({QByteArrayLiteral(ZORVI_RENDER), folder + "/green.bmp",
                        folder + "/green.svg", "40x30"}),
                 0);
        const QByteArray svg = ReadBytes(folder + "/green.svg");
        QCOMPARE(Parse(svg).images, 1);
        const QImage drawn = Rasterise(folder + "/green.svg", QSize(40, 30), dir.path());
        // One flat colour stays the same however it is stretched, so the middle pixel can be
        // compared exactly.
        QCOMPARE(drawn.pixelColor(20, 15), QColor(0, 200, 0));
        QCOMPARE(Render(folder + "/green.bmp", folder + "/green.pdf"), 0);
        QVERIFY(ReadBytes(folder + "/green.pdf").startsWith("%PDF"));

        // 60 bytes end inside the 108-byte header, so the file cannot load.
        QVERIFY(WriteBytes(folder + "/broken.emf", ClippedDrawing().left(60)));
        for (const char* kind : {".svg", ".pdf"}) {
            QCOMPARE(Render(folder + "/broken.emf", folder + "/broken" + kind), 1);
            QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("broken") + QLatin1String(kind))));
        }
    }

    // Every metafile of the corpora: no crash or hang, a well-formed document; the real ones, as
    // SVG and as PDF, close to the program's own drawing for 98 % of them or more.
    void corpusDrawsCloseAsVectors() {
        REQUIRE_CORPUS(kCorpora + QStringLiteral("/emf"));
        REQUIRE_CORPUS(kCorpora + QStringLiteral("/wmf"));
        REQUIRE_TOOLS();
        const QStringList files = MetafileCorpusFiles();
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        // Counts the files that load and are not marked as damaged; the shares at the end are
        // taken of this number.
        int real = 0;
        QMap<QString, int> close;
        QStringList broken, far;
        for (const QString& path : files) {
            const QString rel = path.mid(kCorpora.size() + 1);
            // Known by the path alone. Such files must still end properly and give well-formed
            // output, but their likeness is not judged.
            const bool damaged =
                rel.contains(QLatin1String("corrupted")) || rel.contains(QLatin1String("vuln-poc"));
            // Stays null when the file is refused. The loader in this process thus says what the
            // tool ought to do with the same file.
            std::unique_ptr<TMetafile> m;
            try {
                m = std::make_unique<TMetafile>(ReadBytes(QFile::encodeName(path)));
            } catch (const EInvalidGraphic&) {
            }
            if (!damaged && m) ++real;
            QImage ours;
            QSize size;
            if (m) {
                size = QSize(m->Width(), m->Height());
                // Keeps large pictures cheap to compare. A very thin one could lose a side: 8000 ×
                // 4 scales to 800 × 0, which expandedTo makes 800 × 1.
                if (size.width() > 800 || size.height() > 800)
                    size = size.scaled(800, 800, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
                ours = Draw(*m, size);
            }
            for (const char* kind : {".svg", ".pdf"}) {
                const QByteArray out = folder + "/out" + kind;
                // The name is used again for each file, so an earlier document must not be taken
                // for this one's.
                std::remove(out.constData());
                const int code = Render(QFile::encodeName(path), out, 30);
                // 0 means drawn and 1 means refused. Anything else is collected instead of failing
                // at once, so that one run lists every broken file.
                if (code != 0 && code != 1) {
                    broken << QStringLiteral("%1 %2: %3")
                                  .arg(rel, kind, code == -2 ? "hang" : "crash");
                    continue;
                }
                // The tool must succeed exactly when the metafile loaded here; either kind of
                // disagreement is reported.
                if ((code == 0) != (m != nullptr)) {
                    broken << QStringLiteral("%1 %2: exit %3").arg(rel, kind).arg(code);
                    continue;
                }
                if (code != 0) continue;
                if (QLatin1String(kind) == QLatin1String(".svg") &&
                    !Parse(ReadBytes(out)).wellFormed) {
                    broken << rel + QStringLiteral(" .svg: not well-formed");
                    continue;
                }
                if (damaged) continue;
                const QImage drawn = Rasterise(out, size, dir.path());
                const double score = metafile_compare::CloseScore(ours, drawn);
                if (score >= 0.8)
                    ++close[QLatin1String(kind)];
                else
                    far << QStringLiteral("%1 %2 %3").arg(rel, kind).arg(score, 0, 'f', 3);
            }
        }
        // Printed before the checks, so the figures and the files that differ are seen even when a
        // check fails.
        qInfo("%d real files: %d close as SVG, %d as PDF", real, close.value(".svg"),
              close.value(".pdf"));
        for (const QString& f : far) qInfo("  far: %s", qPrintable(f));
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join('\n')));
        // Guards against a corpus that is present but mostly empty, for which the shares below
        // would mean little; with no files at all, 0 >= 0 would hold.
        QVERIFY(real > 200);
        // Of 300 real files, 294 must be close. The two formats are counted apart, so one cannot
        // make up for the other.
        QVERIFY2(close.value(".svg") >= 0.98 * real, "SVG");
        QVERIFY2(close.value(".pdf") >= 0.98 * real, "PDF");
    }
};

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform when constructed. With
    // offscreen no display is needed; a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing text with QPainter needs a QGuiApplication and its fonts.
    QGuiApplication app(argc, argv);
    TestVectors test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_graphics_vectors.moc"
