// What the main window shows can be read and told apart at the screen densities it is used at
// (run at 96 dpi, and once more at 120 with QT_FONT_DPI=120): the type box shows its items
// whole, the status panels hold a whole line, the keyboard focus is drawn in the tree and the
// grid, and a disabled navigation button looks disabled.
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "browser/TForm1.h"
#include "platform/Scaling.h"
#include "platform/TApplication.h"
#include "platform/TComboBox.h"
#include "support/ActiveWindow.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"

namespace {

// The pixels of a grab that differ between two grabs of the same widget.
int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The most changes of colour from one pixel to the next along a line near the top or the bottom
// of rect: a dotted frame makes many, plain highlight and the glyphs' edges few.
int MostAlternations(const QImage& image, const QRect& rect) {
    int most = 0;
    for (const int y : {rect.top(), rect.top() + 1, rect.top() + 2, rect.bottom() - 2,
                        rect.bottom() - 1, rect.bottom()}) {
        int n = 0;
        for (int x = std::max(rect.left(), 0); x < std::min(rect.right(), image.width() - 1); ++x)
            n += image.pixel(x, y) != image.pixel(x + 1, y);
        most = std::max(most, n);
    }
    return most;
}

// The darkest grey of the pixels inside rect.
int Darkest(const QImage& image, const QRect& rect) {
    int darkest = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

}  // namespace

class TestReadable : public QObject {
    Q_OBJECT
    std::unique_ptr<TForm1> form;

    void Open() {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

  private slots:
    void initTestCase() {
        const QByteArray dpi = qgetenv("QT_FONT_DPI");
        QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), dpi.toInt());
    }
    void cleanup() { form.reset(); }

    // The closed box draws every type whole, in the Japanese face, inside the box's label room,
    // and the open list is wide enough for each of them too.
    void typeBoxShowsEveryTypeWhole() {
        Open();
        auto* types = qobject_cast<TComboBox*>(form->FilterBox);
        QVERIFY(types);
        const QString family = QFontInfo(types->font()).family();
        QVERIFY2(family.contains(QLatin1String("IPA")), qPrintable(family));
        const QFontMetrics metrics(types->font());
        for (int i = 0; i < types->count(); ++i) {
            types->setCurrentIndex(i);
            QCOMPARE(types->DrawnText(), types->itemText(i));
            QVERIFY2(metrics.horizontalAdvance(types->itemText(i)) <= types->LabelRoom(),
                     qPrintable(types->itemText(i)));
            QCOMPARE(types->HintText(), QString("イメージタイプ"));
        }
        types->showPopup();
        QTRY_VERIFY(types->view()->isVisible());
        QVERIFY(types->view()->window()->width() >= types->ListWidthNeeded());
        types->hidePopup();
        // The box grew into the gap before the buttons, and the buttons moved along: nothing
        // overlaps.
        QVERIFY(types->geometry().right() < form->BtnFirst->geometry().left());
        QVERIFY(form->BtnFirst->geometry().right() < form->BtnBack->geometry().left());
        QVERIFY(form->BtnLast->geometry().right() < form->Panel1->width());
    }

    // Each status panel's inside is at least one line of its font high, so "f_a012.jpg" keeps
    // its underscore and "g" its tail; the bar is never lower than the layout's 25 scaled.
    void statusPanelsHoldAWholeLine() {
        Open();
        form->StatusBar1->SetPanelText(0, QStringLiteral("f_a012.jpg"));
        form->StatusBar1->SetPanelText(1, QStringLiteral("(640, 480)"));
        QTRY_VERIFY(form->StatusBar1->Panel(0)->isVisible());
        for (int panel = 0; panel < 2; ++panel) {
            const QLabel* label = form->StatusBar1->Panel(panel);
            QVERIFY2(label->contentsRect().height() >= label->fontMetrics().height(),
                     qPrintable(QString("%1 < %2")
                                    .arg(label->contentsRect().height())
                                    .arg(label->fontMetrics().height())));
            // Within the bar, not clipped by it.
            const QRect inBar(label->mapTo(form->StatusBar1, QPoint(0, 0)), label->size());
            QVERIFY(form->StatusBar1->rect().contains(inBar));
        }
        QVERIFY(form->StatusBar1->height() >= Scaling::ForScreen(form.get()).Scale(25));
    }

    // The current folder of the tree and the current cell of the grid are marked while the
    // widget has the keyboard focus, and only then.
    void focusIsDrawn() {
        QTemporaryDir dir;
        Write(Folder(dir) + "/a.bmp", SolidBmp(8, 8, Qt::red));
        Write(Folder(dir) + "/b.bmp", SolidBmp(8, 8, Qt::blue));
        Open();
        form->PathDir->SetPath(Folder(dir), false);
        form->RefreshFolder();
        QVERIFY(Activate(form.get()));
        for (QWidget* widget :
             {static_cast<QWidget*>(form->PathDir), static_cast<QWidget*>(form->DrawGrid1)}) {
            form->DriveBox->setFocus();
            QTRY_VERIFY(!widget->hasFocus());
            const QImage without = widget->grab().toImage();
            // As a click gives it: Qt's own item views mark the focus only after Tab.
            widget->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(widget->hasFocus());
            const QImage with = widget->grab().toImage();
            QVERIFY2(DifferingPixels(without, with) > 10, widget->metaObject()->className());
            if (widget == form->PathDir) {
                // In the tree, a dotted frame around the current folder's row, as a click
                // leaves it; not only a change of the highlight.
                QTreeWidgetItem* current = form->PathDir->currentItem();
                QVERIFY(current);
                const QRect row = form->PathDir->visualItemRect(current).translated(
                    form->PathDir->viewport()->mapTo(form->PathDir, QPoint(0, 0)));
                const int dotted = MostAlternations(with, row);
                QVERIFY2(dotted >= 20 && dotted > 4 * MostAlternations(without, row),
                         qPrintable(QStringLiteral("%1 against %2")
                                        .arg(dotted)
                                        .arg(MostAlternations(without, row))));
            }
            form->DriveBox->setFocus();
            QTRY_VERIFY(!widget->hasFocus());
            QCOMPARE(DifferingPixels(without, widget->grab().toImage()), 0);
        }
    }

    // A disabled button's glyph has no black left: its shape is grey with a white edge, where
    // an enabled one is black.
    void disabledGlyphsLookDisabled() {
        Open();
        for (QToolButton* button : {form->BtnFirst, form->BtnBack, form->BtnNext, form->BtnLast}) {
            button->setEnabled(true);
            const QImage enabled = button->grab().toImage();
            button->setEnabled(false);
            const QImage disabled = button->grab().toImage();
            // The glyph's place: the black pixels of the enabled button.
            QRect shape;
            int shapePixels = 0, white = 0;
            for (int y = 0; y < enabled.height(); ++y)
                for (int x = 0; x < enabled.width(); ++x)
                    if (qGray(enabled.pixel(x, y)) < 32) {
                        shape |= QRect(x, y, 1, 1);
                        ++shapePixels;
                        white += disabled.pixel(x + 1, y + 1) == qRgb(255, 255, 255) &&
                                 qGray(enabled.pixel(x + 1, y + 1)) >= 32;
                    }
            QVERIFY2(shapePixels >= 20, qPrintable(button->objectName()));
            QVERIFY2(Darkest(disabled, shape) >= 110,
                     qPrintable(button->objectName() + ": " +
                                QString::number(Darkest(disabled, shape))));
            QVERIFY2(white > 0, qPrintable(button->objectName()));
        }
    }
};

int main(int argc, char** argv) {
    // 96 dpi unless the run asks for another density.
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    TApplication application(argc, argv);
    TestReadable test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readable.moc"
