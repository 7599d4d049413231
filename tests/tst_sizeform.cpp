// The cell size dialog: its layout, reading numbers, the arrow steps with their hidden position,
// OK's validation, and placing it over the main window.
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "dialogs/CenterOnForm.h"
#include "dialogs/ReadNumber.h"
#include "dialogs/TEdit.h"
#include "dialogs/TSizeForm.h"
#include "dialogs/TUpDown.h"
#include "platform/MessageBox.h"
#include "platform/Scaling.h"
#include "support/ActiveWindow.h"

namespace {

// A dialog shown without its own event loop, so a test can click, type and compare in straight
// order. It is activated because focus and key checks depend on the active window; a failed
// activation only warns and the test goes on.
struct Shown {
    TSizeForm form;
    explicit Shown(int cx = 64, int cy = 64) : form(nullptr, cx, cy) {
        form.show();
        if (!Activate(&form)) qWarning("dialog did not become active");
    }
    // Clicks the real button inside the up-down pair, so the step runs the way a user's click runs
    // it. btNext means the upper arrow, any other value the lower one.
    void ClickArrow(TUpDown* upDown, TUDBtnType button) {
        QToolButton* arrow = button == btNext ? upDown->UpButton() : upDown->DownButton();
        QTest::mouseClick(arrow, Qt::LeftButton);
    }
};

// Runs action on the modal dialog once it is shown; a dialog the action leaves open is closed
// after a while and counted.
int stuckDialogs = 0;
// Has to be called before TSizeForm::Execute, which blocks until the dialog closes. The zero timer
// fires inside that modal loop, after this function has returned, which is why the action is
// captured by copy.
void WhenModal(std::function<void(TSizeForm&)> action) {
    QTimer::singleShot(0, [action] {
        QTRY_VERIFY(qobject_cast<TSizeForm*>(QApplication::activeModalWidget()));
        auto* form = qobject_cast<TSizeForm*>(QApplication::activeModalWidget());
        action(*form);
        // The dialog is the timer's context, so a dialog destroyed within the 10 seconds cancels
        // it. Otherwise reject ends the modal loop, and the run goes on to fail on the count
        // instead of hanging.
        QTimer::singleShot(10000, form, [form] {
            ++stuckDialogs;
            form->reject();
        });
    });
}

}  // namespace

// Three kinds of test share this class: some call the number reader and the placing function
// directly, some drive a shown dialog, and one goes through the modal Execute. A _data method
// fills the table for the test of the same name, and Qt Test runs init, the test and cleanup once
// for each row.
class TestSizeForm : public QObject {
    Q_OBJECT

    QStringList messages_;

  private slots:
    void init() {
        // The dialog rejects silently: any message box is a fault.
        messages_.clear();
        // The hook answers in place of a real box, so an unexpected message is recorded without
        // blocking the run.
        SetMessageBoxHook([this](const QString& text, const QString&, int) {
            messages_ << text;
            return Mb::kIdOk;
        });
    }
    void cleanup() {
        // Compared after the test body, so a message shown at any point in it fails that test.
        QCOMPARE(messages_, QStringList());
        SetMessageBoxHook({});
    }

    void readsWholeNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "64" << true << 64;
        QTest::newRow("leading blanks") << "   40" << true << 40;
        QTest::newRow("plus") << "+7" << true << 7;
        QTest::newRow("minus") << "-40" << true << -40;
        QTest::newRow("int32 max") << "2147483647" << true << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int, so negating that
        // literal would not give an int constant.
        QTest::newRow("int32 min") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("above int32") << "2147483648" << false << 0;
        QTest::newRow("below int32") << "-2147483649" << false << 0;
        QTest::newRow("dollar hex") << "$40" << true << 64;
        QTest::newRow("x hex") << "x1F" << true << 31;
        QTest::newRow("X hex") << "Xff" << true << 255;
        QTest::newRow("0x hex") << " 0x10" << true << 16;
        QTest::newRow("0X hex") << "0Xa" << true << 10;
        // Hexadecimal is taken as a 32-bit pattern, so the high bit makes the result negative:
        // $FFFFFFFF is -1. Decimal 2147483648 is refused, although it has the same bits as
        // 0x80000000.
        QTest::newRow("hex all ones is -1") << "$FFFFFFFF" << true << -1;
        QTest::newRow("hex high bit") << "0x80000000" << true << int(-2147483647 - 1);
        // The value counts, not the number of digits: twelve digits holding 40 hex give 64, while
        // $100000000 needs 33 bits and is refused.
        QTest::newRow("hex leading zeros") << "$000000000040" << true << 64;
        QTest::newRow("hex above 32 bits") << "$100000000" << false << 0;
        QTest::newRow("prefix alone") << "$" << false << 0;
        QTest::newRow("0x alone") << "0x" << false << 0;
        QTest::newRow("signed hex") << "-$10" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blanks only") << "   " << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        // Blanks are accepted only in front of the number, not between sign and digits and not
        // after the last digit.
        QTest::newRow("sign then blank") << "- 4" << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("trailing letter") << "12a" << false << 0;
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("decimal point") << "1.5" << false << 0;
        QTest::newRow("full-width digits") << QString::fromUtf8("６４") << false << 0;
        QTest::newRow("hex digit in decimal") << "1f" << false << 0;
    }
    void readsWholeNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        // A marker value that no row expects: it shows that a failed reading leaves the output
        // argument untouched. The value column is ignored in rows where ok is false.
        int32_t read = 12345;
        QCOMPARE(ReadWholeNumber(text, read), ok);
        QCOMPARE(read, ok ? value : 12345);
    }

    void layout() {
        TSizeForm form(nullptr, 64, 48);
        // Expected places are computed with the same scaling as the dialog's, so the comparisons
        // do not depend on one display resolution.
        const Scaling scaling = Scaling::ForScreen(&form);
        QCOMPARE(form.windowTitle(), QString("セルサイズの設定"));
        QCOMPARE(form.size(), QSize(scaling.Scale(297), scaling.Scale(120)));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(
            !(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(form.Label1->text(), QString("幅："));
        QCOMPARE(form.Label2->text(), QString("高さ："));
        QCOMPARE(form.Label3->text(), QString("一覧表示での各々のセルのサイズを指定して下さい。"));
        QCOMPARE(form.BtnOK->text(), QString("OK"));
        QCOMPARE(form.BtnCancel->text(), QString("ｷｬﾝｾﾙ"));
        QVERIFY(form.BtnOK->isDefault());
        QCOMPARE(form.Edit1->text(), QString("64"));
        QCOMPARE(form.Edit2->text(), QString("48"));
        // Right-aligned labels keep their right edges; the hint wraps within its width.
        QCOMPARE(form.Label1->geometry().right() + 1, scaling.Scale(73));
        // QRect::right() is left + width - 1, so one is added to get the edge.
        QCOMPARE(form.Label2->geometry().right() + 1, scaling.Scale(74));
        QCOMPARE(form.Label3->pos(), QPoint(scaling.Scale(8), scaling.Scale(8)));
        QVERIFY(form.Label3->width() <= scaling.Scale(248));
        // A height of at least two text lines shows that the hint really wrapped.
        QVERIFY(form.Label3->height() >= 2 * QFontMetrics(form.Label3->font()).height());
        QCOMPARE(form.Label3->font().pixelSize(), scaling.Scale(13));
        QCOMPARE(form.font().pixelSize(), scaling.Scale(15));
        // The right edge is scaled as a whole and the scaled left is subtracted from it. Scaling
        // the width of 89 by itself could round to a different pixel.
        const int right = scaling.Scale(80 + 89);
        QCOMPARE(form.Edit1->geometry(),
                 QRect(scaling.Scale(80), scaling.Scale(48), right - scaling.Scale(80),
                       scaling.Scale(48 + 23) - scaling.Scale(48)));
        // The arrows start at 168, one design unit inside the edit's right edge at 80 + 89 = 169.
        QCOMPARE(form.UpDown1->x(), scaling.Scale(168));
        // Both hidden positions start at 50 whatever the cell size is;
        // hiddenPositionLimitsTheClicks shows what this allows.
        QCOMPARE(form.UpDown1->Position(), 50);
        QCOMPARE(form.UpDown2->Position(), 50);
    }

    void focusAndTabOrder() {
        Shown s;
        TSizeForm& f = s.form;
        QCOMPARE(f.focusWidget(), f.Edit1);
        QCOMPARE(f.Edit1->selectedText(), QString("64"));
        // Four Tabs go once round the cycle and end on the first edit, which shows that the arrows
        // are not stops in it.
        QList<QWidget*> order;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(f.focusWidget(), Qt::Key_Tab);
            order << f.focusWidget();
        }
        QCOMPARE(order, (QList<QWidget*>{f.Edit2, f.BtnOK, f.BtnCancel, f.Edit1}));
        // An edit reached by Tab has its whole text selected.
        QCOMPARE(f.Edit1->selectedText(), QString("64"));
        QCOMPARE(f.UpDown1->focusPolicy(), Qt::NoFocus);
        QCOMPARE(f.UpDown1->UpButton()->focusPolicy(), Qt::NoFocus);
    }

    void arrowSteps_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("expected");
        // A click changes the number by 10.
        QTest::newRow("64 up") << "64" << int(btNext) << "74";
        QTest::newRow("64 down") << "64" << int(btPrev) << "54";
        // 20 - 10 = 10 is below the least size, so the result is raised to 16.
        QTest::newRow("20 down") << "20" << int(btPrev) << "16";
        QTest::newRow("16 down") << "16" << int(btPrev) << "16";
        // The lower bound holds for upward steps too: 3 + 10 = 13 becomes 16.
        QTest::newRow("3 up") << "3" << int(btNext) << "16";
        QTest::newRow("-40 down") << "-40" << int(btPrev) << "16";
        QTest::newRow("leading blank") << " 40" << int(btNext) << "50";
        // Hexadecimal input is read, stepped and written back in decimal: $40 is 64, then 74.
        QTest::newRow("hexadecimal") << "$40" << int(btNext) << "74";
        QTest::newRow("0x hexadecimal") << "0x40" << int(btPrev) << "54";
        QTest::newRow("no upper bound") << "5000" << int(btNext) << "5010";
        // 2147483640 + 10 would overflow 32 bits, so the step stops at the largest value.
        QTest::newRow("stops at int32 max") << "2147483640" << int(btNext) << "2147483647";
        // Text that cannot be read as a number is left exactly as typed.
        QTest::newRow("letters") << "abc" << int(btNext) << "abc";
        QTest::newRow("empty") << "" << int(btNext) << "";
        QTest::newRow("digits then letter") << "12a" << int(btPrev) << "12a";
    }
    void arrowSteps() {
        QFETCH(QString, text);
        QFETCH(int, button);
        QFETCH(QString, expected);
        Shown s;
        // The second pair is used because the focus starts in the first edit. A step that reached
        // the wrong edit, or left the focus where it was, would show.
        s.form.Edit2->setText(text);
        s.ClickArrow(s.form.UpDown2, TUDBtnType(button));
        QCOMPARE(s.form.Edit2->text(), expected);
        QCOMPARE(s.form.Edit1->text(), QString("64"));
        // The arrow gives its edit the focus.
        QCOMPARE(s.form.focusWidget(), s.form.Edit2);
    }

    void hiddenPositionLimitsTheClicks() {
        Shown s;
        // Fifty clicks from position 50 use up the upward range: 64 + 50 * 10 = 564.
        for (int i = 0; i < 50; ++i) s.ClickArrow(s.form.UpDown1, btNext);
        QCOMPARE(s.form.Edit1->text(), QString("564"));
        s.ClickArrow(s.form.UpDown1, btNext);  // the 51st does nothing
        QCOMPARE(s.form.Edit1->text(), QString("564"));
        // One step down frees one step up, so the next upward click takes effect again.
        s.ClickArrow(s.form.UpDown1, btPrev);
        QCOMPARE(s.form.Edit1->text(), QString("554"));
        s.ClickArrow(s.form.UpDown1, btNext);  // counts again
        QCOMPARE(s.form.Edit1->text(), QString("564"));
        // The other pair has its own position.
        s.ClickArrow(s.form.UpDown2, btNext);
        QCOMPARE(s.form.Edit2->text(), QString("74"));
        // Down from a fresh dialog: 50 clicks take effect, then none.
        Shown t(1000, 64);
        // 1000 - 50 * 10 = 500, and the 51st click changes nothing. Starting at 1000 keeps the
        // least size of 16 from interfering.
        for (int i = 0; i < 51; ++i) t.ClickArrow(t.form.UpDown1, btPrev);
        QCOMPARE(t.form.Edit1->text(), QString("500"));
    }

    void okValidates_data() {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("sizeCX");
        QTest::addColumn<int>("sizeCY");
        QTest::newRow("16 and 16") << "16"
                                   << "16" << true << 16 << 16;
        QTest::newRow("large") << "5000"
                               << "5000" << true << 5000 << 5000;
        QTest::newRow("hexadecimal") << "$40"
                                     << "x20" << true << 64 << 32;
        // The range is checked after both numbers have been stored, so the members hold 15 and 64
        // although OK is refused.
        QTest::newRow("width 15") << "15"
                                  << "64" << false << 15 << 64;
        QTest::newRow("height 15") << "64"
                                   << "15" << false << 64 << 15;
        // A failed reading stops at once: a bad width leaves both members, a bad height only
        // the height.
        QTest::newRow("empty width") << ""
                                     << "100" << false << 70 << 80;
        QTest::newRow("bad height") << "100"
                                    << "1x" << false << 100 << 80;
        // -64 is a readable number, so it is stored and then refused for being below 16. That
        // differs from text that cannot be read, which is not stored.
        QTest::newRow("negative") << "-64"
                                  << "64" << false << -64 << 64;
    }
    void okValidates() {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(bool, accepted);
        QFETCH(int, sizeCX);
        QFETCH(int, sizeCY);
        // 70 and 80 are not typed in any row, so finding them afterwards proves that a member was
        // not written.
        Shown s(70, 80);
        s.form.Edit1->setText(width);
        s.form.Edit2->setText(height);
        QTest::mouseClick(s.form.BtnOK, Qt::LeftButton);
        QCOMPARE(s.form.isVisible(), !accepted);
        // An open dialog has the result 0, which is also the value of QDialog::Rejected. The
        // visibility check above is what tells a refused OK from a closed dialog.
        QCOMPARE(s.form.result(), accepted ? int(QDialog::Accepted) : 0);
        QCOMPARE(s.form.SizeCX, sizeCX);
        QCOMPARE(s.form.SizeCY, sizeCY);
        if (!accepted) {
            // What the user typed stays, and the focus does not move.
            QCOMPARE(s.form.Edit1->text(), width);
            QCOMPARE(s.form.Edit2->text(), height);
        }
    }

    void executeReturnsTheNewSizeOnlyOnOk() {
        QWidget main;
        main.setGeometry(200, 150, 469, 318);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        // These go in as the starting size and come out changed only when Execute returns true;
        // the later calls reuse the 16 and 16 left by the first.
        int cx = 64, cy = 64;
        QString shown;
        WhenModal([&](TSizeForm& f) {
            shown = f.Edit1->text() + "x" + f.Edit2->text();
            f.Edit1->setText("16");
            f.Edit2->setText("16");
            QTest::keyClick(f.Edit2, Qt::Key_Return);  // Enter in an edit acts as OK
        });
        QVERIFY(TSizeForm::Execute(&main, cx, cy));
        QCOMPARE(shown, QString("64x64"));
        QCOMPARE(cx, 16);
        QCOMPARE(cy, 16);

        // A rejected OK and then Esc changes nothing.
        WhenModal([](TSizeForm& f) {
            // The width is valid and the height is not, so the dialog itself has already taken 200
            // when OK is refused. The caller's cx must still be 16 after Esc.
            f.Edit1->setText("200");
            f.Edit2->setText("15");
            QTest::mouseClick(f.BtnOK, Qt::LeftButton);
            QVERIFY(f.isVisible());
            QTest::keyClick(&f, Qt::Key_Escape);
        });
        QVERIFY(!TSizeForm::Execute(&main, cx, cy));
        QCOMPARE(cx, 16);
        QCOMPARE(cy, 16);

        WhenModal([](TSizeForm& f) {
            f.Edit1->setText("100");
            QTest::mouseClick(f.BtnCancel, Qt::LeftButton);
        });
        QVERIFY(!TSizeForm::Execute(&main, cx, cy));
        QCOMPARE(cx, 16);

        // The close box.
        WhenModal([](TSizeForm& f) { f.close(); });
        QVERIFY(!TSizeForm::Execute(&main, cx, cy));
        QCOMPARE(cy, 16);
        // Counts the dialogs that the ten-second timers in WhenModal had to close.
        QCOMPARE(stuckDialogs, 0);
    }

    void centredPlace_data() {
        QTest::addColumn<QRect>("form");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QPoint>("place");
        // 116 + (469 - 305) / 2 = 198, and 111 + (318 - 147) / 2 = 111 + 85 = 196.
        QTest::newRow("centred") << QRect(116, 111, 469, 318) << QSize(305, 147)
                                 << QPoint(198, 196);
        QTest::newRow("halves truncate")
            << QRect(0, 0, 470, 319) << QSize(305, 148) << QPoint(82, 85);
        // -300 + 82 and -90 + 85 are both negative, so both coordinates become 0.
        QTest::newRow("left and top clamp to 0")
            << QRect(-300, -90, 469, 318) << QSize(305, 147) << QPoint(0, 0);
        // Each coordinate is clamped by itself: -100 - 52 becomes 0, while 50 + 76 = 126 stays.
        QTest::newRow("only left clamps")
            << QRect(-100, 50, 200, 300) << QSize(305, 147) << QPoint(0, 126);
        QTest::newRow("dialog wider than form")
            << QRect(10, 10, 100, 100) << QSize(305, 147) << QPoint(0, 0);
        // (100 - 305) / 2 is -102.5 and truncates to -102, giving 98; rounding down would give 97.
        // Likewise 200 - 23 = 177.
        QTest::newRow("negative half truncates toward zero")
            << QRect(200, 200, 100, 100) << QSize(305, 147) << QPoint(98, 177);
        // Only 0 is a limit; the screen size plays no part, so a form far to the right takes its
        // dialog along.
        QTest::newRow("no bound at the right")
            << QRect(3000, 2000, 469, 318) << QSize(305, 147) << QPoint(3082, 2085);
    }
    void centredPlace() {
        QFETCH(QRect, form);
        QFETCH(QSize, dialog);
        QFETCH(QPoint, place);
        QCOMPARE(CenteredPlace(form, dialog), place);
    }

    void centresOverTheMainWindow() {
        QWidget main;
        main.setGeometry(300, 200, 469, 318);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        TSizeForm form(&main, 64, 64);
        CenterOnForm(&form, &main);
        const QRect outer = main.frameGeometry();
        // The dialog has not been shown, so its own frame is not known yet. The main window's
        // frame margins are added to its size instead, and the outer rectangles are centred on
        // each other.
        const QSize margins = outer.size() - main.size();
        QCOMPARE(form.pos(), CenteredPlace(outer, form.size() + margins));
    }
};

// The generated main creates the application object before any widget is built, then runs the test
// slots in the order they are declared.
QTEST_MAIN(TestSizeForm)
#include "tst_sizeform.moc"
