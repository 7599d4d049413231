// zorvi-render: draws a picture file at its natural size or stretched, on white, and fails with a
// one-line message naming the file when it does not load.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int exitCode;
    QString err;
};

Run Render(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ZORVI_RENDER), args);
    p.waitForFinished(60000);
    QString err = QString::fromUtf8(p.readAllStandardError());
    QStringList lines = err.split('\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString& l) { return l.startsWith("QStandardPaths"); });
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, lines.join('\n')};
}

const QString kCorpora = QStringLiteral(ZORVI_CORPORA);

}  // namespace

class TestRender : public QObject {
    Q_OBJECT
  private slots:
    void naturalAndStretched() {
        QTemporaryDir dir;
        const QString jpeg = kCorpora + "/jpeg/libjpeg-turbo/testorig.jpg";
        QCOMPARE(Render({jpeg, dir.filePath("n.png")}).exitCode, 0);
        QImage natural(dir.filePath("n.png"));
        QCOMPARE(natural.size(), QSize(227, 149));
        QCOMPARE(Render({jpeg, dir.filePath("s.png"), "50x300"}).exitCode, 0);
        QCOMPARE(QImage(dir.filePath("s.png")).size(), QSize(50, 300));
    }

    void iconOnWhiteAtItsOwnSize() {
        QTemporaryDir dir;
        const QString ico = kCorpora + "/ico/dotnet/256x256_seven_entries_multiple_bits.ico";
        QCOMPARE(Render({ico, dir.filePath("i.png"), "64x64"}).exitCode, 0);
        const QImage out(dir.filePath("i.png"));
        QCOMPARE(out.size(), QSize(64, 64));
        // Outside the 32 × 32 icon at the top left there is only white.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (x >= 32 || y >= 32) QCOMPARE(out.pixel(x, y), qRgb(255, 255, 255));
        QCOMPARE(qAlpha(out.pixel(0, 0)), 255);
    }

    void failuresNameTheFile() {
        QTemporaryDir dir;
        QFile bad(dir.filePath("broken.bmp"));
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("BM not really") > 0);
        bad.close();
        for (const QString& input : {bad.fileName(), dir.filePath("missing.jpg"),
                                     kCorpora + "/jpeg/libjpeg-turbo/testorig.jpg.txt"}) {
            const Run run = Render({input, dir.filePath("out.png")});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.count('\n') == 0 && run.err.contains(input), qPrintable(run.err));
        }
        QVERIFY(!QFile::exists(dir.filePath("out.png")));
        QCOMPARE(
            Render({kCorpora + "/jpeg/libjpeg-turbo/testorig.jpg", dir.filePath("o.png"), "12xq"})
                .exitCode,
            2);
    }
};

QTEST_GUILESS_MAIN(TestRender)
#include "tst_graphics_render.moc"
