// Every metafile of the shared corpora: loads or fails cleanly; real files draw close to the
// reference renderings; enhanced files converted to WMF draw as before.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "graphics/Exception.h"
#include "graphics/ScaleDown.h"
#include "graphics/metafile/TMetafile.h"
#include "support/Corpora.h"
#include "tst_graphics_metafile_compare.h"

namespace {

const QString kCorpora = CorporaRoot();

QString Relative(const QString& path) {
    return path.mid(kCorpora.size() + 1);
}

bool Malformed(const QString& rel) {
    return rel.contains(QLatin1String("corrupted")) || rel.contains(QLatin1String("vuln-poc"));
}

QImage Reference(const QString& renderer, const QString& rel) {
    return QImage(kCorpora + QStringLiteral("/refrender/") + renderer + QLatin1Char('/') + rel +
                  QStringLiteral(".png"));
}

std::unique_ptr<TMetafile> Load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    try {
        return std::make_unique<TMetafile>(f.readAll());
    } catch (const EInvalidGraphic&) {
        return nullptr;
    }
}

QImage Draw(const TMetafile& m, QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    m.StretchDraw(p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return out;
}

}  // namespace

class TestMetafileCorpus : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        REQUIRE_CORPUS(kCorpora + QStringLiteral("/emf"));
        REQUIRE_CORPUS(kCorpora + QStringLiteral("/wmf"));
    }

    // Loading never crashes; what loads also draws, small and at natural size; exactly the files
    // listed are refused.
    void everyFileLoadsOrFailsCleanly() {
        static const QStringList kRefused = {
            // a header size beyond the file
            QStringLiteral("emf/libemf2svg/emf-corrupted/bad_corrupted_2014-12-02-215338.emf"),
            // neither an enhanced nor a Windows metafile header
            QStringLiteral("emf/libemf2svg/emf-corrupted/bad_corrupted_2014-12-02-215428.emf")};
        int loaded = 0;
        QStringList refused;
        for (const QString& path : MetafileCorpusFiles()) {
            QElapsedTimer timer;
            timer.start();
            auto m = Load(path);
            if (!m) {
                refused << Relative(path);
                continue;
            }
            ++loaded;
            QVERIFY2(m->Width() > 0 && m->Height() > 0, qPrintable(path));
            Draw(*m, QSize(64, 48));
            (void)m->FullImage();
            if (timer.elapsed() > 1000)
                qInfo("slow: %s %lld ms", qPrintable(Relative(path)), timer.elapsed());
        }
        qInfo("corpus: %d loaded, %lld refused", loaded, static_cast<long long>(refused.size()));
        for (const QString& f : refused) qInfo("  refused: %s", qPrintable(f));
        QCOMPARE(refused, kRefused);
        QVERIFY(loaded > 200);
    }

    // Real files drawn at the size of their LibreOffice rendering score 0.8 or more against
    // that or the Inkscape rendering, except the files listed.
    void realFilesDrawCloseToReferences() {
        int compared = 0, close = 0;
        QStringList far;
        for (const QString& path : MetafileCorpusFiles()) {
            const QString rel = Relative(path);
            if (Malformed(rel)) continue;
            const QImage lo = Reference(QStringLiteral("libreoffice"), rel);
            const QImage ink = Reference(QStringLiteral("inkscape"), rel);
            if (lo.isNull() && ink.isNull()) continue;
            auto m = Load(path);
            ++compared;
            if (!m) {
                far << rel + QStringLiteral(" (not loaded)");
                continue;
            }
            const QSize size = lo.isNull() ? QSize(m->Width(), m->Height()) : lo.size();
            const QImage ours = Draw(*m, size.boundedTo(QSize(2048, 2048)));
            const double a = lo.isNull() ? 0 : metafile_compare::CloseScore(lo, ours);
            const double b = ink.isNull() ? 0 : metafile_compare::CloseScore(ours, ink);
            if (a >= 0.8 || b >= 0.8)
                ++close;
            else
                far << QStringLiteral("%1 (%2 / %3)").arg(rel).arg(a, 0, 'f', 3).arg(b, 0, 'f', 3);
        }
        qInfo("references: %d of %d close (%.1f %%)", close, compared,
              100.0 * close / std::max(compared, 1));
        QStringList farNames;
        for (const QString& f : far) {
            qInfo("  far: %s", qPrintable(f));
            farNames << f.section(QLatin1Char(' '), 0, 0);
        }
        QVERIFY(compared > 150);
        // The files known to draw far from both references, each for its own reason; a file
        // that comes close leaves the list, one more far file fails.
        static const QStringList kKnownFar = {
            // its text is set in fonts this system has no match for, at wide spacing
            QStringLiteral("emf/libemf2svg/emf/test-029.emf"),
            // LibreOffice draws its hatches solid and its dashes as lines (see the corpus notes)
            QStringLiteral("emf/wmf2svg/fulltest.emf"),
            // no window: its extent comes from text measured on fonts unlike the references'
            QStringLiteral("wmf/libwmf/text.wmf")};
        QCOMPARE(farNames, kKnownFar);
    }

    // The files that carry EMF+ are drawn from it. A dual file draws at least as close to
    // LibreOffice's rendering as its GDI records alone drew (the figure beside it), and a file
    // of EMF+ alone draws close.
    void emfPlusFilesDrawCloseToLibreOffice() {
        static const QList<std::pair<const char*, double>> kDual = {
            {"emf/libemf2svg/emf/test-000.emf", 1.000}, {"emf/libemf2svg/emf/test-068.emf", 1.000},
            {"emf/libemf2svg/emf/test-075.emf", 1.000}, {"emf/libemf2svg/emf/test-109.emf", 1.000},
            {"emf/libemf2svg/emf/test-118.emf", 1.000}, {"emf/libemf2svg/emf/test-120.emf", 1.000},
            {"emf/libemf2svg/emf/test-150.emf", 1.000}, {"emf/libemf2svg/emf/test-160.emf", 1.000},
            {"emf/libemf2svg/emf/test-161.emf", 1.000}, {"emf/libemf2svg/emf/test-162.emf", 1.000},
            {"emf/libemf2svg/emf/test-163.emf", 1.000}, {"emf/libemf2svg/emf/test-179.emf", 0.952},
            {"emf/libemf2svg/emf/test-180.emf", 0.977}, {"emf/libemf2svg/emf/test-182.emf", 1.000},
            {"emf/libemf2svg/emf/test-183.emf", 1.000}, {"emf/libemf2svg/emf/test-184.emf", 1.000},
            {"emf/libemf2svg/emf/test-185.emf", 1.000}, {"emf/wmf2svg/fulltest.emf", 0.528}};
        static const QStringList kEmfPlusOnly = {
            QStringLiteral("emf/libemf2svg/emf/test-038.emf"),
            QStringLiteral("emf/libuemf/test_libuemf_p_ref.emf")};
        // headers.tsv names the files that carry EMF+.
        QFile headers(kCorpora + QStringLiteral("/emf/headers.tsv"));
        QVERIFY(headers.open(QIODevice::ReadOnly));
        QStringList carrying;
        for (const QByteArray& line : headers.readAll().split('\n')) {
            const QString rel = QString::fromUtf8(line.split('\t').value(0));
            if (line.contains("\temfplus=True\t") && !Malformed(rel)) carrying << rel;
        }
        QStringList expected = kEmfPlusOnly;
        for (const auto& [rel, score] : kDual) expected << QLatin1String(rel);
        expected.sort();
        carrying.sort();
        QCOMPARE(carrying, expected);
        QStringList worse;
        auto score = [](const QString& rel) {
            const QImage lo = Reference(QStringLiteral("libreoffice"), rel);
            auto m = Load(kCorpora + QLatin1Char('/') + rel);
            if (lo.isNull() || !m) return -1.0;
            const double s =
                metafile_compare::CloseScore(lo, Draw(*m, lo.size().boundedTo(QSize(2048, 2048))));
            qInfo("EMF+ %s: %.3f", qPrintable(rel), s);
            return s;
        };
        // The measure moves by up to 0.02 between antialiased and hard-edged drawing of the
        // same shapes on small pictures.
        constexpr double kTolerance = 0.02;
        for (const auto& [rel, gdi] : kDual) {
            const double s = score(QLatin1String(rel));
            if (s < 0) worse << QLatin1String(rel) + QStringLiteral(" (not loaded)");
            if (s < gdi - kTolerance)
                worse << QStringLiteral("%1 (%2, GDI %3)").arg(QLatin1String(rel)).arg(s).arg(gdi);
        }
        for (const QString& rel : kEmfPlusOnly) {
            const double s = score(rel);
            if (s < 0.8) worse << QStringLiteral("%1 (%2)").arg(rel).arg(s);
        }
        QVERIFY2(worse.isEmpty(), qPrintable(worse.join(QStringLiteral(", "))));
    }

    // Drawn into a 128-pixel thumbnail, every real file is close to its natural drawing reduced
    // to that size, except the files listed; among them the file whose frame and bars once came
    // out black.
    void thumbnailsAreTheNaturalDrawingReduced() {
        static const QStringList kKnownFar = {
            // lines in exclusive-or and mask raster operations over each other: such lines do
            // not fade, and drawn small they cover what a reduction leaves light
            QStringLiteral("emf/libemf2svg/emf/test-173.emf"),
            QStringLiteral("emf/libemf2svg/emf/test-175.emf"),
            QStringLiteral("emf/libemf2svg/emf/test-176.emf"),
            QStringLiteral("emf/libemf2svg/emf/test-177.emf")};
        const QString hairlines = QStringLiteral("wmf/libuemf/test_libuemf_ref.wmf");
        int compared = 0;
        bool hairlinesCompared = false;
        QStringList far;
        for (const QString& path : MetafileCorpusFiles()) {
            const QString rel = Relative(path);
            if (Malformed(rel)) continue;
            auto m = Load(path);
            if (!m) continue;
            const QSize natural(m->Width(), m->Height());
            const QSize small = natural.scaled(128, 128, Qt::KeepAspectRatio).expandedTo({1, 1});
            if (small.width() >= natural.width() ||
                static_cast<qint64>(natural.width()) * natural.height() > 4096 * 4096)
                continue;
            const QImage reduced = ScaleDown(Draw(*m, natural), small);
            const double score = metafile_compare::CloseScore(reduced, Draw(*m, small));
            ++compared;
            if (rel == hairlines) {
                hairlinesCompared = true;
                qInfo("%s at 128 pixels: %.3f", qPrintable(rel), score);
            }
            if (score < 0.8) far << QStringLiteral("%1 (%2)").arg(rel).arg(score, 0, 'f', 3);
        }
        QStringList farNames;
        for (const QString& f : far) {
            qInfo("  far: %s", qPrintable(f));
            farNames << f.section(QLatin1Char(' '), 0, 0);
        }
        QVERIFY(compared > 150);
        QVERIFY(hairlinesCompared);
        QCOMPARE(farNames, kKnownFar);
    }

    // The natural size is LibreOffice's within a pixel each way. Its renderings are capped at
    // half a million pixels, so larger pictures are compared scaled to its area.
    void naturalSizeMatchesLibreOffice() {
        // Where LibreOffice takes another rectangle than the format documents name:
        static const QStringList kOtherRectangle = {
            // placeable files whose first window differs from their bounds (it takes the window)
            QStringLiteral("wmf/dotnet/telescope_01.wmf"),
            QStringLiteral("wmf/imagemagick/clock.wmf"),
            QStringLiteral("wmf/imagemagick/wizard.wmf"), QStringLiteral("wmf/libwmf/cell.wmf"),
            QStringLiteral("wmf/libwmf/formula1.wmf"), QStringLiteral("wmf/libwmf/formula2.wmf"),
            QStringLiteral("wmf/libwmf/formula3.wmf"), QStringLiteral("wmf/libwmf/formula4.wmf"),
            // no window at all: the drawing's extent, which it measures on its own fonts
            QStringLiteral("wmf/libwmf/text.wmf")};
        constexpr double kCap = 499000;
        int checked = 0;
        QStringList wrong;
        for (const QString& path : MetafileCorpusFiles()) {
            const QString rel = Relative(path);
            if (Malformed(rel) || kOtherRectangle.contains(rel)) continue;
            const QImage lo = Reference(QStringLiteral("libreoffice"), rel);
            if (lo.isNull()) continue;
            auto m = Load(path);
            QVERIFY2(m, qPrintable(rel));
            double w = m->Width(), h = m->Height();
            if (static_cast<double>(lo.width()) * lo.height() >= kCap && w * h > kCap) {
                const double k = std::sqrt(static_cast<double>(lo.width()) * lo.height() / (w * h));
                w *= k;
                h *= k;
            }
            ++checked;
            if (std::abs(w - lo.width()) > 1.5 || std::abs(h - lo.height()) > 1.5)
                wrong << QStringLiteral("%1 %2x%3 vs %4x%5")
                             .arg(rel)
                             .arg(w)
                             .arg(h)
                             .arg(lo.width())
                             .arg(lo.height());
        }
        for (const QString& f : wrong) qInfo("  size: %s", qPrintable(f));
        QVERIFY(checked > 200);
        QVERIFY(wrong.isEmpty());
    }

    // Every real enhanced metafile saved as ".wmf", read back by the WMF reader, draws as the
    // enhanced one did.
    void enhancedSavedAsWmfDrawsTheSame() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        int converted = 0;
        QStringList far;
        for (const QString& path : MetafileCorpusFiles()) {
            const QString rel = Relative(path);
            if (Malformed(rel) || !rel.endsWith(QLatin1String(".emf"))) continue;
            auto m = Load(path);
            if (!m) continue;
            const std::string out = (dir.path() + QStringLiteral("/out.WMF")).toStdString();
            m->SaveToFile(out);
            auto back = Load(QString::fromStdString(out));
            QVERIFY2(back && !back->Enhanced(), qPrintable(rel));
            QVERIFY2(std::abs(back->Width() - m->Width()) <= 1 &&
                         std::abs(back->Height() - m->Height()) <= 1,
                     qPrintable(rel));
            const QSize size = QSize(m->Width(), m->Height()).boundedTo(QSize(1024, 1024));
            const double score = metafile_compare::CloseScore(Draw(*m, size), Draw(*back, size));
            ++converted;
            if (score < 0.8) far << QStringLiteral("%1 (%2)").arg(rel).arg(score, 0, 'f', 3);
        }
        qInfo("converted %d enhanced metafiles, %lld drew differently", converted,
              static_cast<long long>(far.size()));
        for (const QString& f : far) qInfo("  differs: %s", qPrintable(f));
        QVERIFY(converted > 150);
        QVERIFY2(far.isEmpty(), "some converted files draw differently");
    }

    // LibreOffice, where it is installed, reads what the converter writes. It puts the picture on
    // a page of its own (centred, shrunk to fit the page's margins): what it draws on that page
    // is compared with the picture drawn at its natural size, both cut to their drawing.
    void libreOfficeReadsWrittenWmf() {
        QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty())
            office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
        if (office.isEmpty()) {
            // CI installs it (scripts/setup): there the check must not quietly go missing.
            if (!qEnvironmentVariableIsEmpty("CI")) QFAIL("LibreOffice is not installed");
            QSKIP("LibreOffice is not installed");
        }
        QTemporaryDir dir;
        auto m = Load(kCorpora + QStringLiteral("/emf/libuemf/test_libuemf_ref.emf"));
        QVERIFY(m);
        const QString wmf = dir.filePath(QStringLiteral("converted.wmf"));
        m->SaveToFile(wmf.toStdString());
        QProcess process;
        // A profile of its own, so that a running office or a first start elsewhere does not
        // interfere.
        process.start(office, {QStringLiteral("-env:UserInstallation=file://") + dir.path() +
                                   QStringLiteral("/profile"),
                               QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                               QStringLiteral("png"), QStringLiteral("--outdir"), dir.path(), wmf});
        QVERIFY(process.waitForFinished(180000));
        const QImage page(dir.filePath(QStringLiteral("converted.png")));
        QVERIFY2(!page.isNull(), "LibreOffice did not read the written WMF");
        const QImage ours = Draw(*m, QSize(m->Width(), m->Height()));
        const QRect theirBox = metafile_compare::DrawnBounds(page);
        const QRect ourBox = metafile_compare::DrawnBounds(ours);
        QVERIFY(!theirBox.isEmpty() && !ourBox.isEmpty());
        // It shrinks a picture larger than its page to fit: the drawn parts agree in shape.
        const double theirAspect = static_cast<double>(theirBox.width()) / theirBox.height();
        const double ourAspect = static_cast<double>(ourBox.width()) / ourBox.height();
        QVERIFY2(std::abs(theirAspect / ourAspect - 1) < 0.02,
                 qPrintable(QStringLiteral("%1x%2 drawn by LibreOffice, %3x%4 here")
                                .arg(theirBox.width())
                                .arg(theirBox.height())
                                .arg(ourBox.width())
                                .arg(ourBox.height())));
        const double score = metafile_compare::CloseScore(page.copy(theirBox), ours.copy(ourBox));
        qInfo("LibreOffice drew the written file %.3f close", score);
        QVERIFY2(score >= 0.8, qPrintable(QString::number(score)));
    }

    // The C++ measure agrees with the shared tool on a few pairs.
    void measureAgreesWithTool() {
        const QString tool = QStringLiteral(ZORVI_TOOLS) + QStringLiteral("/imgcmp.py");
        if (!QFile::exists(tool) || !QFile::exists(QStringLiteral("/usr/bin/python3")))
            QSKIP("the comparison tool is not present");
        QTemporaryDir dir;
        int compared = 0;
        for (const char* rel :
             {"emf/libemf2svg/emf/test-010.emf", "emf/libemf2svg/emf/test-169.emf",
              "wmf/libwmf/fulltest.wmf", "emf/dotnet/milkmateya01.emf", "wmf/libwmf/Eg.wmf"}) {
            const QImage lo = Reference(QStringLiteral("libreoffice"), QLatin1String(rel));
            auto m = Load(kCorpora + QLatin1Char('/') + QLatin1String(rel));
            if (lo.isNull() || !m) continue;
            const QString ours = dir.filePath(QStringLiteral("ours.png"));
            QVERIFY(Draw(*m, lo.size()).save(ours));
            const QString ref = kCorpora + QStringLiteral("/refrender/libreoffice/") +
                                QLatin1String(rel) + QStringLiteral(".png");
            QProcess process;
            process.start(QStringLiteral("/usr/bin/python3"),
                          {tool, QStringLiteral("close"), ref, ours});
            QVERIFY(process.waitForFinished(60000));
            const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
            if (!out.startsWith(QLatin1String("close ")))
                QSKIP("the comparison tool does not run here");
            const double theirs = out.mid(6).toDouble();
            const double mine = metafile_compare::CloseScore(lo, QImage(ours));
            QVERIFY2(
                std::abs(theirs - mine) <= 0.03,
                qPrintable(
                    QStringLiteral("%1: %2 vs %3").arg(QLatin1String(rel)).arg(theirs).arg(mine)));
            ++compared;
        }
        QVERIFY(compared >= 3);
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestMetafileCorpus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_graphics_metafile_corpus.moc"
