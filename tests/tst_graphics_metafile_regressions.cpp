// Metafiles that once broke a reader or the player, kept under the name of what broke: each must
// load (or fail cleanly) and draw, at its natural size and into a thumbnail cell.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "graphics/Exception.h"
#include "graphics/TPicture.h"

class TestMetafileRegressions : public QObject {
    Q_OBJECT
  private slots:
    void everyFixtureLoadsAndDraws() {
        const QDir dir(QStringLiteral(ZORVI_TEST_DATA "/metafile"));
        const QStringList files = dir.entryList({"*.wmf", "*.emf"}, QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString& name : files) {
            TPicture picture;
            try {
                picture.LoadFromFile(QFile::encodeName(dir.filePath(name)).toStdString());
            } catch (const Exception&) {
                continue;
            }
            QVERIFY2(picture.Width() > 0 && picture.Height() > 0, qPrintable(name));
            QImage cell(64, 64, QImage::Format_ARGB32_Premultiplied);
            cell.fill(Qt::white);
            QPainter painter(&cell);
            picture.StretchDraw(painter, QRectF(3, 3, 58, 58));
            painter.end();
            QVERIFY2(!picture.Graphic()->FullImage().isNull(), qPrintable(name));
        }
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestMetafileRegressions test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_graphics_metafile_regressions.moc"
