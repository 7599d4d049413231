// zorvi-render: draws a picture file at its natural size or stretched, on white, and fails with a
// one-line message naming the file when it does not load.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "graphics/FileIO.h"
#include "graphics/metafile/TMetafile.h"
#include "support/Corpora.h"
#include "support/OrientedJpeg.h"

namespace {

struct Run {
    int exitCode;
    QString err;
};

// Returns the exit code with the standard error text joined without a trailing newline, so a
// single-line message holds no newline at all. A run that ends by a crash gives -1.
Run Render(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ZORVI_RENDER), args);
    p.waitForFinished(60000);
    QString err = QString::fromUtf8(p.readAllStandardError());
    QStringList lines = err.split('\n', Qt::SkipEmptyParts);
    // Qt prints its own QStandardPaths warnings to standard error in some environments; left in,
    // they would break the one-line check in failuresNameTheFile.
    lines.removeIf([](const QString& l) { return l.startsWith("QStandardPaths"); });
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, lines.join('\n')};
}

// Runs a program with arguments taken as the bytes they are, as a file manager does.
int Spawn(const QList<QByteArray>& args) {
    // The pointers lead into the byte arrays of args, which must outlive the call. The first
    // argument has to be a path, since posix_spawn does not search PATH.
    std::vector<char*> argv;
    for (const QByteArray& a : args) argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // Only a normal exit has a status to return; a program ended by a signal gives -1, which no
    // exit status from 0 to 255 can equal.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

class TestRender : public QObject {
    Q_OBJECT
  private slots:
    void naturalAndStretched() {
        QTemporaryDir dir;
        const QString jpeg = Borrowed("testorig.jpg");
        QCOMPARE(Render({jpeg, dir.filePath("n.png")}).exitCode, 0);
        QImage natural(dir.filePath("n.png"));
        QCOMPARE(natural.size(), QSize(227, 149));
        // 50x300 is far from the proportions of 227 × 149, so a result of exactly that size shows
        // stretching, not fitting into a box.
        QCOMPARE(Render({jpeg, dir.filePath("s.png"), "50x300"}).exitCode, 0);
        QCOMPARE(QImage(dir.filePath("s.png")).size(), QSize(50, 300));
    }

    // A photo with an EXIF orientation is drawn upright, at its natural size and stretched;
    // names in UTF-8 and in Shift-JIS bytes alike. Stored 64 × 32, so 5 to 8 draw 32 × 64.
    void orientedPhotoUpright_data() {
        QTest::addColumn<int>("orientation");
        // The half turn and the two quarter turns, without the mirrored orientations.
        for (int o : {3, 6, 8}) QTest::addRow("%d", o) << o;
    }
    void orientedPhotoUpright() {
        QFETCH(int, orientation);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray bytes = OrientedJpeg(64, 32, orientation);
        const QSize upright = orientation >= 5 ? QSize(32, 64) : QSize(64, 32);
        // These bytes are not valid UTF-8, so a trip through QString would lose them. That is why
        // paths stay QByteArray here and the tool is started by Spawn, not by Render.
        const QByteArray sjis("\x8e\xca\x90\x5e", 4);  // 写真 in Shift-JIS
        for (const QByteArray& name : {QByteArray("\xe5\x86\x99\xe7\x9c\x9f"), sjis}) {
            const QByteArray in = folder + "/" + name + ".jpg";
            WriteFileAtomically(in.toStdString(), bytes);
            // An empty size stands for the run without a third argument. It is also part of the
            // output's name, so the two results are name.png and name100x300.png.
            for (const QByteArray& size : {QByteArray(), QByteArray("100x300")}) {
                const QByteArray out = folder + "/" + name + size + ".png";
                QList<QByteArray> args{QByteArray(ZORVI_RENDER), in, out};
                if (!size.isEmpty()) args << size;
                QCOMPARE(Spawn(args), 0);
                const QImage png = QImage::fromData(ReadFileBytes(out.toStdString()), "PNG");
                QCOMPARE(png.size(), size.isEmpty() ? upright : QSize(100, 300));
                // The size alone proves too little: orientation 3 is 64 × 32 whether turned or
                // not, and 6 and 8 are both 32 × 64. The quarters tell which way the picture was
                // turned.
                QVERIFY(SameQuarters(QuartersOf(png), UprightQuarters(orientation)));
                ::unlink(out.constData());
            }
            // The folder's own removal goes through QString and would leave such names behind.
            ::unlink(in.constData());
        }
    }

    void iconOnWhiteAtItsOwnSize() {
        QTemporaryDir dir;
        const QString ico = Borrowed("ico/dotnet/256x256_seven_entries_multiple_bits.ico");
        QCOMPARE(Render({ico, dir.filePath("i.png"), "64x64"}).exitCode, 0);
        const QImage out(dir.filePath("i.png"));
        QCOMPARE(out.size(), QSize(64, 64));
        // Outside the 32 × 32 icon at the top left there is only white.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (x >= 32 || y >= 32) QCOMPARE(out.pixel(x, y), qRgb(255, 255, 255));
        // Even where the icon itself is drawn, the result must be opaque.
        QCOMPARE(qAlpha(out.pixel(0, 0)), 255);
    }

    // cmake --install puts zorvi-render and its thumbnailer entry into the prefix; the entry's
    // command, run as a file manager runs it, writes a PNG that fits the size asked for, for
    // names in UTF-8 and in Shift-JIS bytes alike.
    void installedThumbnailer() {
        // The build directory is taken to be the parent of the folder that holds the tool.
        const QString build = QFileInfo(QStringLiteral(ZORVI_RENDER)).dir().absoluteFilePath("..");
        QTemporaryDir prefix;
        QProcess install;
        install.start("cmake", {"--install", build, "--prefix", prefix.path()});
        QVERIFY(install.waitForFinished(180000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        QFile entry(prefix.filePath("share/thumbnailers/zorvi-metafile.thumbnailer"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QMap<QString, QString> keys;
        const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("[Thumbnailer Entry]"));
        for (const QString& line : lines)
            if (line.contains('=')) keys[line.section('=', 0, 0)] = line.section('=', 1);
        // The entry's values were cut at the first equals sign only, so a value with another one
        // in it stays whole: "A=b=c" gives key A and value "b=c".
        const QStringList types = keys["MimeType"].split(';', Qt::SkipEmptyParts);
        for (const char* type : {"image/wmf", "image/x-wmf", "image/emf", "image/x-emf"})
            QVERIFY2(types.contains(QLatin1String(type)), type);
        // The entry names the tool without a folder, and the temporary prefix is not on PATH, so
        // the full path is built here and later takes the place of the first word of Exec.
        const QString tool = prefix.filePath("bin/" + keys["TryExec"]);
        QVERIFY2(QFileInfo(tool).isExecutable(), qPrintable(tool));
        const QStringList exec = keys["Exec"].split(' ');
        QCOMPARE(exec.value(0), keys["TryExec"]);

        QFile source(QStringLiteral(ZORVI_TEST_DATA
                                    "/metafile/antialiased-fill-of-self-crossing-polygon.wmf"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const TMetafile metafile(bytes);
        // The metafile class gives the expected proportions; the cast comes before the division to
        // keep it from being a whole-number one.
        const double aspect = double(metafile.Width()) / metafile.Height();
        const QByteArray dir = QFile::encodeName(prefix.path());
        const QByteArray sjis("\x90\x7d\x8c\x60", 4);  // 図形 in Shift-JIS
        for (const QByteArray& name : {QByteArray("\xe5\x9b\xb3\xe5\xbd\xa2"), sjis}) {
            const QByteArray in = dir + "/" + name + ".wmf", out = dir + "/" + name + ".png";
            std::FILE* f = std::fopen(in.constData(), "wb");
            QVERIFY(f);
            QCOMPARE(std::fwrite(bytes.constData(), 1, bytes.size(), f), size_t(bytes.size()));
            std::fclose(f);
            QList<QByteArray> args{QFile::encodeName(tool)};
            // Starts at 1 because the tool's path is already in place. Only words that are exactly
            // %s, %i or %o are replaced; others are passed on as they stand.
            for (qsizetype i = 1; i < exec.size(); ++i)
                args << (exec[i] == "%s"   ? QByteArray("256")
                         : exec[i] == "%i" ? in
                         : exec[i] == "%o" ? out
                                           : exec[i].toUtf8());
            QCOMPARE(Spawn(args), 0);
            QImage png;
            std::FILE* r = std::fopen(out.constData(), "rb");
            QVERIFY2(r, out.constData());
            QByteArray written(1 << 20, '\0');
            written.resize(qsizetype(std::fread(written.data(), 1, written.size(), r)));
            std::fclose(r);
            QVERIFY(png.loadFromData(written, "PNG"));
            // The longer side must fill the 256 asked for. The shorter one is rounded to whole
            // pixels, hence the tolerance on the proportions.
            QCOMPARE(std::max(png.width(), png.height()), 256);
            QVERIFY(std::abs(double(png.width()) / png.height() - aspect) < 0.05);
        }
    }

    void failuresNameTheFile() {
        QTemporaryDir dir;
        QFile bad(dir.filePath("broken.bmp"));
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("BM not really") > 0);
        // Closed before the runs, so that the buffered bytes are in the file when the tool reads
        // it.
        bad.close();
        for (const QString& input :
             {bad.fileName(), dir.filePath("missing.jpg"), Borrowed("testorig.jpg.txt")}) {
            // Three kinds of failure: a file with a bitmap's first letters but no picture, a file
            // that does not exist, and a text file.
            const Run run = Render({input, dir.filePath("out.png")});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.count('\n') == 0 && run.err.contains(input), qPrintable(run.err));
        }
        // All the failed runs were given this same output name, so one look covers them.
        QVERIFY(!QFile::exists(dir.filePath("out.png")));
        // The picture is one that loads, so only the malformed size can be at fault; that has its
        // own exit code, 2 instead of 1.
        QCOMPARE(Render({Borrowed("testorig.jpg"), dir.filePath("o.png"), "12xq"}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestRender)
#include "tst_graphics_render.moc"
