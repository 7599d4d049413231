// Metafiles that once broke a reader or the player, kept under the name of what broke. Each says
// what it must give: a picture of its natural size that draws (at that size and into a thumbnail
// cell) with some ink on white, or a clean refusal.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "graphics/Exception.h"
#include "graphics/TPicture.h"

namespace {

struct Expected {
    const char* name;
    QSize natural;  // empty: refused
};

const Expected kFixtures[] = {
    {"antialiased-fill-of-self-crossing-polygon.wmf", QSize(1545, 1012)},
    // the record runs past the end of the file: its bitmap still draws
    {"last-record-cut-short.wmf", QSize(20, 10)},
    {"empty-bounds.wmf", QSize()},
};

bool HasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0xffffff) return true;
    return false;
}

}  // namespace

class TestMetafileRegressions : public QObject {
    Q_OBJECT
  private slots:
    // Every fixture in the folder is listed, and every listed one is there.
    void everyFixtureIsListed() {
        const QDir dir(QStringLiteral(ZORVI_TEST_DATA "/metafile"));
        QStringList listed;
        for (const Expected& e : kFixtures) listed << QLatin1String(e.name);
        listed.sort();
        QCOMPARE(dir.entryList({"*.wmf", "*.emf"}, QDir::Files, QDir::Name), listed);
    }

    void fixtureGivesWhatItMust_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("natural");
        for (const Expected& e : kFixtures)
            QTest::newRow(e.name) << QString::fromLatin1(e.name) << e.natural;
    }
    void fixtureGivesWhatItMust() {
        QFETCH(QString, name);
        QFETCH(QSize, natural);
        const QDir dir(QStringLiteral(ZORVI_TEST_DATA "/metafile"));
        const std::string path = QFile::encodeName(dir.filePath(name)).toStdString();
        TPicture picture;
        if (natural.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(Exception, picture.LoadFromFile(path));
            return;
        }
        picture.LoadFromFile(path);
        QCOMPARE(QSize(picture.Width(), picture.Height()), natural);
        QImage cell(64, 64, QImage::Format_ARGB32_Premultiplied);
        cell.fill(Qt::white);
        QPainter painter(&cell);
        picture.StretchDraw(painter, QRectF(3, 3, 58, 58));
        painter.end();
        QVERIFY(HasInk(cell));
        const QImage full = picture.Graphic()->FullImage();
        QCOMPARE(full.size(), natural);
        QVERIFY(HasInk(full));
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestMetafileRegressions test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_graphics_metafile_regressions.moc"
