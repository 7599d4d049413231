// The image control and its scroll box: natural and stretched drawing, its own copy of the
// picture, scroll bars only when the image is larger than the box, and smooth scroll steps.
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "graphics/TPicture.h"
#include "platform/TImage.h"
#include "platform/TScrollBox.h"
#include "support/TestPictures.h"

namespace {

// Checks an image control and its scroll box by rendering them and comparing single pixels, or by
// reading back geometry, scroll bar values and mouse events. One solid green bitmap is written to
// a temporary folder and loaded before the tests run; they share that picture and only read or
// copy it, so they do not depend on each other's order. Because the picture has one colour, a
// pixel tells only whether the picture covers that point, not which part of it is drawn there.
const QColor kGreen(0, 160, 0);

}  // namespace

class TestImage : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TPicture picture_;  // 640 × 480 of kGreen

    // Renders the widget off screen, so it need not be shown first. RGB32 has no alpha, so pixels
    // compare equal to opaque colours. Pixel and widget coordinates agree only at a device pixel
    // ratio of 1.
    static QImage Grab(QWidget& w) {
        return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath("vga.bmp");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(SolidBmp(640, 480, kGreen));
        // Closing flushes the buffered bytes; the load below reads the file by its path and could
        // otherwise find it cut short.
        file.close();
        picture_.LoadFromFile(QFile::encodeName(path).toStdString());
        QVERIFY(!picture_.Empty());
    }

    void naturalSizeAtTheTopLeft() {
        QCOMPARE(picture_.Width(), 640);
        TScrollBox box;
        auto& image = *new TImage;
        box.setWidget(&image);
        image.SetPicture(picture_);
        // The control is 22 pixels larger each way: the picture covers x 0 to 639 and y 0 to 479,
        // leaving 640 to 661 and 480 to 501 as background.
        image.resize(640 + 22, 480 + 22);
        const QImage shot = Grab(image);
        const QColor base = image.palette().color(QPalette::Base);
        QCOMPARE(shot.pixelColor(0, 0), kGreen);
        QCOMPARE(shot.pixelColor(639, 479), kGreen);
        QCOMPARE(shot.pixelColor(640, 0), base);
        QCOMPARE(shot.pixelColor(0, 480), base);
        QCOMPARE(shot.pixelColor(661, 501), base);
    }

    void stretchedToTheWholeControl() {
        TScrollBox box;
        auto& image = *new TImage;
        box.setWidget(&image);
        image.SetPicture(picture_);
        image.SetStretch(true);
        // Keeping the aspect would give 200 × 150 here and leave some corners uncovered.
        image.resize(200, 300);  // aspect not kept
        const QImage shot = Grab(image);
        for (QPoint p : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 299), QPoint(199, 299)})
            QCOMPARE(shot.pixelColor(p), kGreen);
        image.SetStretch(false);
        QCOMPARE(Grab(image).pixelColor(199, 299), kGreen);  // still inside 640 × 480
        image.resize(700, 500);
        QCOMPARE(Grab(image).pixelColor(650, 490), image.palette().color(QPalette::Base));
    }

    void keepsItsOwnCopy() {
        TImage image;
        TPicture given = picture_;
        image.SetPicture(given);
        given.Clear();
        QCOMPARE(image.Picture().Width(), 640);
        image.SetPicture(TPicture());  // assigning nothing empties it
        QVERIFY(image.Picture().Empty());
    }

    void emptyImageShowsTheWindowColour() {
        TScrollBox box;
        auto& image = *new TImage;
        box.setWidget(&image);
        image.resize(50, 40);
        QCOMPARE(Grab(image).pixelColor(25, 20), image.palette().color(QPalette::Base));
    }

    void scrollBarsOnlyWhenTheImageIsLarger() {
        TScrollBox box;
        box.resize(300, 200);
        auto* image = new TImage;
        image->resize(100, 80);
        box.setWidget(image);
        box.show();
        // Children of a hidden window are never visible, so without showing the box the checks for
        // absent bars would pass for nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY(!box.horizontalScrollBar()->isVisible());
        QVERIFY(!box.verticalScrollBar()->isVisible());
        QCOMPARE(image->pos(), QPoint(0, 0));

        image->SetWidth(640 + 22);
        image->SetHeight(480 + 22);
        QTRY_VERIFY(box.horizontalScrollBar()->isVisible());
        QTRY_VERIFY(box.verticalScrollBar()->isVisible());
        // The range is content minus viewport: a viewport 280 wide gives 662 − 280 = 382. It is
        // read once both bars are visible, since each may take room from it.
        QCOMPARE(box.horizontalScrollBar()->maximum(), 662 - box.viewport()->width());
        QCOMPARE(box.verticalScrollBar()->maximum(), 502 - box.viewport()->height());
    }

    void smoothScrollSteps() {
        TScrollBox box;
        box.resize(300, 200);
        auto* image = new TImage;
        image->resize(2000, 2000);
        box.setWidget(image);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY(box.verticalScrollBar()->isVisible());
        for (int i = 0; i < 2; ++i) {
            const QSize vp = box.viewport()->size();
            // Integer division truncates at each stage: a viewport 185 wide gives a page step of
            // 166 and a single step of 16.
            QCOMPARE(box.horizontalScrollBar()->pageStep(), vp.width() * 9 / 10);
            QCOMPARE(box.verticalScrollBar()->pageStep(), vp.height() * 9 / 10);
            QCOMPARE(box.horizontalScrollBar()->singleStep(), vp.width() * 9 / 10 / 10);
            QCOMPARE(box.verticalScrollBar()->singleStep(), vp.height() * 9 / 10 / 10);
            box.resize(420, 380);  // the steps follow the box
            // A viewport wider than 300 cannot belong to the old 300-pixel box, so the second pass
            // measures the new size.
            QTRY_VERIFY(box.viewport()->width() > 300);
        }
        const QColor base = box.palette().color(QPalette::Base);
        QCOMPARE(box.viewport()->palette().color(box.viewport()->backgroundRole()), base);
        QCOMPARE(box.frameShadow(), QFrame::Sunken);
    }

    void mouseDownReportsButtonAndPosition() {
        TImage image;
        image.resize(100, 100);
        image.show();
        QVERIFY(QTest::qWaitForWindowExposed(&image));
        QList<std::tuple<Qt::MouseButton, int, int>> downs;
        image.OnMouseDown = [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
            downs.append({b, x, y});
        };
        // A click is a press and a release; exactly one entry shows that the release is not
        // reported as well.
        QTest::mouseClick(&image, Qt::RightButton, {}, QPoint(30, 40));
        QCOMPARE(downs, (QList<std::tuple<Qt::MouseButton, int, int>>{{Qt::RightButton, 30, 40}}));
    }
};

QTEST_MAIN(TestImage)
#include "tst_image.moc"
