// The about box: its texts, the program icon, its size and place, and the ways it closes.
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "dialogs/CenterOnForm.h"
#include "dialogs/TAboutForm.h"
#include "platform/Scaling.h"

// The test slots run in the order declared, closes once for each row of closes_data.
class TestAboutForm : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Without the program's own icon resource the box falls back to the application's icon.
        QPixmap red(48, 48);
        // One flat colour lets layoutAndIcon recognise the fallback icon from a single pixel at
        // its centre.
        red.fill(Qt::red);
        QApplication::setWindowIcon(QIcon(red));
    }

    void texts() {
        TAboutForm form(nullptr);
        QCOMPARE(form.windowTitle(), QString("Zorviについて"));
        QCOMPARE(form.Label1->text(), QString("Zorvi  version 1.02"));
        QCOMPARE(form.Label2->text(), QString("内容 : ﾋﾞｯﾄﾏｯﾌﾟ一覧表示"));
        QVERIFY(form.Label3->text().contains("Zorvi"));
        QVERIFY(!form.Label4->text().isEmpty());
        QCOMPARE(form.Button1->text(), QString("OK"));
        QVERIFY(form.Button1->isDefault());
        // Labels size themselves to their text; no text is cut.
        for (QLabel* label : {form.Label1, form.Label2, form.Label3, form.Label4}) {
            // Exact equality, so a label wider than its text fails as well as one that cuts it.
            QCOMPARE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()));
            // right() is the label's last column, left + width - 1, so in a form 331 wide it may
            // be 330 at most.
            QVERIFY(label->geometry().right() < form.width());
        }
    }

    void layoutAndIcon() {
        TAboutForm form(nullptr);
        // The numbers below are unscaled layout values; each passes through this scaling before it
        // is compared.
        const Scaling scaling = Scaling::ForScreen(&form);
        QCOMPARE(form.size(), QSize(scaling.Scale(331), scaling.Scale(149)));
        // Equal limits mean that the box can't be resized.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(
            !(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(form.Label1->pos(), QPoint(scaling.Scale(56), scaling.Scale(24)));
        QCOMPARE(form.Label4->pos(), QPoint(scaling.Scale(48), scaling.Scale(112)));
        QCOMPARE(form.Image1->pos(), QPoint(scaling.Scale(16), scaling.Scale(16)));
        // The picture is 32 × 32 at the layout's own text height and scales with it.
        const int side = scaling.Scale(32);
        QCOMPARE(form.Image1->size(), QSize(side, side));
        const QPixmap icon = form.Image1->pixmap();
        QVERIFY(!icon.isNull());
        // Compared in device-independent units: at a pixel ratio of 2, a pixmap of 64 × 64 counts
        // as 32 × 32.
        QCOMPARE(icon.deviceIndependentSize().toSize(), QSize(side, side));
        // The program's icon where its resource is linked in, else the application's.
        if (!QFile::exists(":/icons/zorvi.png"))
            QCOMPARE(icon.toImage().pixelColor(side / 2, side / 2), QColor(Qt::red));
        else
            QCOMPARE(icon.toImage(), QIcon(":/icons/zorvi.png").pixmap(side, side).toImage());
        QCOMPARE(form.Button1->geometry().topLeft(), QPoint(scaling.Scale(248), scaling.Scale(16)));
    }

    void closes_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("button") << 0;
        QTest::newRow("enter") << 1;
        QTest::newRow("escape") << 2;
        QTest::newRow("close box") << 3;
    }
    void closes() {
        QFETCH(int, way);
        QWidget main;
        main.setGeometry(400, 300, 469, 318);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        bool ran = false;
        QPoint place;
        // Execute blocks until the box closes, so this is queued beforehand and runs from the
        // event loop that Execute keeps going.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
            // A failed check in here leaves only the lambda. The box then stays open until the
            // ten-second timer closes it, and ran stays false, which fails the test after Execute.
            QVERIFY(form);
            place = form->pos();
            QCOMPARE(form->focusWidget(), form->Button1);
            switch (way) {
                case 0:
                    QTest::mouseClick(form->Button1, Qt::LeftButton);
                    break;
                case 1:
                    QTest::keyClick(form->Button1, Qt::Key_Return);
                    break;
                case 2:
                    QTest::keyClick(form->Button1, Qt::Key_Escape);
                    break;
                default:
                    form->close();
                    break;
            }
            ran = true;
        });
        bool stuck = false;
        QTimer::singleShot(10000, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                stuck = true;
                w->close();
            }
        });
        TAboutForm::Execute(&main);  // returns once closed
        QVERIFY(ran);
        QVERIFY(!stuck);
        const QRect outer = main.frameGeometry();
        // The probe is never shown and so has no frame; the main window's frame is added to its
        // size instead. With borders of 2 and a title bar of 24, the outer size is 473 × 344
        // against 469 × 318, which adds 4 × 26.
        const TAboutForm probe(&main);
        QCOMPARE(place, CenteredPlace(outer, probe.size() + (outer.size() - main.size())));
    }
};

QTEST_MAIN(TestAboutForm)
#include "tst_aboutform.moc"
