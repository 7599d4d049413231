// The save dialog, driven as a person would: its filters narrow the listing without touching the
// name, names come back as the bytes they were listed with, it previews the file it opens on, it
// speaks Japanese, and the test seam answers it.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

#include "graphics/Exception.h"
#include "platform/FileListing.h"
#include "platform/MessageBox.h"
#include "platform/TApplication.h"
#include "platform/TSavePictureDialog.h"
#include "support/SaveDialogDriver.h"
#include "support/TestPictures.h"

using namespace savedialog;

namespace {

const char* const kFilter =
    "すべてのファイル (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|"
    "JPEG イメージファイル (*.jpg)|*.jpg|JPEG イメージファイル (*.jpeg)|*.jpeg|"
    "ビットマップ (*.bmp)|*.bmp|アイコン (*.ico)|*.ico|エンハンス メタファイル (*.emf)|*.emf|"
    "メタファイル (*.wmf)|*.wmf";

struct Box {
    QString text, caption;
    int flags;
};

// Answers the message boxes (the overwrite question) with the answers in turn, then Yes.
struct Boxes {
    QList<Box> shown;
    QList<int> answers;
    Boxes() {
        SetMessageBoxHook([this](const QString& t, const QString& c, int f) {
            shown << Box{t, c, f};
            return answers.isEmpty() ? Mb::kIdYes : answers.takeFirst();
        });
    }
    ~Boxes() { SetMessageBoxHook({}); }
};

QRgb PreviewColour(QDialog* d) {
    QLabel* pane = PreviewPane(d);
    if (!pane || pane->pixmap().isNull()) return 0;
    const QImage image = pane->pixmap().toImage();
    return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
}

}  // namespace

class TestSaveDialog : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    std::string Path(const std::string& name) const {
        return QFile::encodeName(dir.path()).toStdString() + "/" + name;
    }
    std::unique_ptr<TSavePictureDialog> Dialog(const std::string& openedOn, int filterIndex = 1) {
        auto dialog = std::make_unique<TSavePictureDialog>(nullptr);
        dialog->Filter = QString::fromUtf8(kFilter);
        dialog->FilterIndex = filterIndex;
        dialog->FileName = Path(openedOn);
        return dialog;
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        for (const char* name : {"a.jpg", "b.BMP", "c.txt", "d.jpeg", "e.wmf"})
            QVERIFY(WriteBytes(Path(name), "x"));
        QVERIFY(WriteBytes(Path("red.bmp"), SolidBmp(6, 4, qRgb(255, 0, 0))));
        QVERIFY(WriteBytes(Path("blue.bmp"), SolidBmp(6, 4, qRgb(0, 0, 255))));
        QVERIFY(WriteBytes(Path(kShiftJisName), SolidBmp(6, 4, qRgb(0, 255, 0))));
        QVERIFY(WriteBytes(Path("写真.bmp"), SolidBmp(6, 4, qRgb(0, 0, 255))));
    }

    void cleanupTestCase() {
        // The temporary folder's own removal goes through QString and leaves such names behind.
        ::unlink(Path(kShiftJisName).c_str());
    }

    void filtersNarrowTheListing() {
        auto dialog = Dialog("a.jpg");
        QCOMPARE(dialog->FilterEntries().size(), 7);
        QCOMPARE(dialog->FilterEntries()[0].second.size(), 6);
        QStringList all, bitmaps;
        QString firstType, nameAfter;
        Driver driver([&](QDialog* d) {
            firstType = TypeBox(d)->currentText();
            QTRY_VERIFY_WITH_TIMEOUT(ListedNames(d).contains("e.wmf"), 5000);
            all = ListedNames(d);
            ChooseType(d, 3);
            QTRY_VERIFY_WITH_TIMEOUT(!ListedNames(d).contains("e.wmf"), 5000);
            bitmaps = ListedNames(d);
            nameAfter = NameField(d)->text();
        });
        QVERIFY(!dialog->Execute());
        QCOMPARE(firstType,
                 QString::fromUtf8("すべてのファイル (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)"));
        // Folders first, then the files the filter lists; the Shift-JIS name decoded.
        QCOMPARE(all.value(0), QStringLiteral("sub"));
        QCOMPARE(bitmaps.value(0), QStringLiteral("sub"));
        all.sort();
        bitmaps.sort();
        QCOMPARE(all, (QStringList{"a.jpg", "b.BMP", "blue.bmp", "d.jpeg", "e.wmf", "red.bmp",
                                   "sub", "写真.bmp", "画像.bmp"}));
        QCOMPARE(bitmaps,
                 (QStringList{"b.BMP", "blue.bmp", "red.bmp", "sub", "写真.bmp", "画像.bmp"}));
        QCOMPARE(nameAfter, QStringLiteral("a.jpg"));
    }

    // A name kept or picked from the listing comes back as its own bytes, after the overwrite
    // question; a name typed anew comes back in UTF-8 without one.
    void namesKeepTheirBytes_data() {
        QTest::addColumn<QByteArray>("openedOn");
        QTest::addColumn<QString>("picked");  // listed entry clicked, or "" for none
        QTest::addColumn<QString>("typed");   // name typed, or "" for none
        QTest::addColumn<QString>("shown");   // the name field before Enter
        QTest::addColumn<QByteArray>("chosen");
        const QByteArray sjis = QByteArray::fromStdString(kShiftJisName);
        const QByteArray utf8("写真.bmp");
        QTest::newRow("Shift-JIS name kept") << sjis << ""
                                             << ""
                                             << "画像.bmp" << sjis;
        QTest::newRow("UTF-8 name kept") << utf8 << ""
                                         << ""
                                         << "写真.bmp" << utf8;
        QTest::newRow("Shift-JIS name picked") << QByteArray("red.bmp") << "画像.bmp"
                                               << ""
                                               << "画像.bmp" << sjis;
        QTest::newRow("UTF-8 name picked") << sjis << "写真.bmp"
                                           << ""
                                           << "写真.bmp" << utf8;
        QTest::newRow("typed name") << sjis << ""
                                    << "新規.bmp"
                                    << "新規.bmp" << QByteArray("新規.bmp");
    }
    void namesKeepTheirBytes() {
        QFETCH(QByteArray, openedOn);
        QFETCH(QString, picked);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QByteArray, chosen);
        const std::string opened = openedOn.toStdString();
        auto dialog = Dialog(opened);
        Boxes boxes;
        boxes.answers = {Mb::kIdNo};
        QString field;
        bool openAfterNo = false;
        Driver driver([&](QDialog* d) {
            QTRY_VERIFY_WITH_TIMEOUT(ListedNames(d).contains("画像.bmp"), 5000);
            if (!picked.isEmpty()) QVERIFY(ClickEntry(d, picked));
            if (!typed.isEmpty()) TypeName(d, typed);
            field = NameField(d)->text();
            PressEnter(d);
            if (typed.isEmpty()) {
                // No keeps the dialog open on the same name; Enter again and Yes saves.
                openAfterNo = d->isVisible();
                PressEnter(d);
            }
        });
        const bool saved = dialog->Execute();
        QCOMPARE(field, shown);
        QVERIFY(saved);
        QCOMPARE(QByteArray::fromStdString(dialog->FileName),
                 QByteArray::fromStdString(Path(chosen.toStdString())));
        if (typed.isEmpty()) {
            QCOMPARE(boxes.shown.size(), 2);
            QVERIFY(openAfterNo);
            QCOMPARE(boxes.shown[0].text,
                     shown + QStringLiteral(" は既に存在します。\n置き換えますか?"));
            QCOMPARE(boxes.shown[0].caption, QStringLiteral("名前を付けて保存"));
            QCOMPARE(boxes.shown[0].flags, Mb::kIconWarning | Mb::kYesNo | Mb::kDefaultNo);
        } else {
            QCOMPARE(boxes.shown.size(), 0);
        }
    }

    // Choosing a filter leaves a typed name alone.
    void filterKeepsTheTypedName() {
        auto dialog = Dialog("a.jpg");
        QString afterFilter;
        Driver driver([&](QDialog* d) {
            TypeName(d, QString::fromLocal8Bit(Path("filt.jpg").c_str()));
            ChooseType(d, 3);
            QCOMPARE(TypeBox(d)->currentText(), QStringLiteral("ビットマップ (*.bmp)"));
            afterFilter = NameField(d)->text();
            PressEnter(d);
        });
        QVERIFY(dialog->Execute());
        QCOMPARE(afterFilter, QString::fromLocal8Bit(Path("filt.jpg").c_str()));
        QCOMPARE(dialog->FileName, Path("filt.jpg"));
        QCOMPARE(dialog->FilterIndex, 4);
    }

    // A folder typed opens it; a name in a folder that does not exist is refused in the dialog.
    void typedFolders() {
        auto dialog = Dialog("red.bmp");
        Boxes boxes;
        QStringList afterSub;
        Driver driver([&](QDialog* d) {
            TypeName(d, QStringLiteral("sub"));
            PressEnter(d);
            afterSub = ListedNames(d);
            for (const char* typed : {"../missing/x.bmp", "missing/"}) {
                TypeName(d, QString::fromLatin1(typed));
                PressEnter(d);
                QVERIFY(d->isVisible());
            }
        });
        QVERIFY(!dialog->Execute());
        QVERIFY(afterSub.isEmpty());
        QCOMPARE(boxes.shown.size(), 2);
        QVERIFY2(boxes.shown[0].text.contains(QStringLiteral("ディレクトリが見つかりません")),
                 qPrintable(boxes.shown[0].text));
        QVERIFY(boxes.shown[1].text.contains(QStringLiteral("/sub/missing")));
        QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
    }

    // The file the dialog opens on is previewed at once, even when the filter hides it.
    void previewShowsTheFileOpenedOn() {
        for (const int filterIndex : {1, 2}) {
            auto dialog = Dialog("red.bmp", filterIndex);
            QRgb first = 0, clicked = 0, sjis = 0;
            Driver driver([&](QDialog* d) {
                QTRY_VERIFY_WITH_TIMEOUT(ListedNames(d).contains("sub"), 5000);
                first = PreviewColour(d);
                ChooseType(d, 0);
                QTRY_VERIFY_WITH_TIMEOUT(ListedNames(d).contains("blue.bmp"), 5000);
                QVERIFY(ClickEntry(d, "blue.bmp"));
                clicked = PreviewColour(d);
                QVERIFY(ClickEntry(d, "画像.bmp"));
                sjis = PreviewColour(d);
            });
            QVERIFY(!dialog->Execute());
            QCOMPARE(first, QRgb(0xFF0000));
            QCOMPARE(clicked, QRgb(0x0000FF));
            QCOMPARE(sjis, QRgb(0x00FF00));
        }
    }

    // Labels, buttons and the overwrite question are Qt's Japanese texts; system errors too.
    void speaksJapanese() {
        auto dialog = Dialog("red.bmp");
        QStringList texts;
        QStringList boxTexts;
        QString boxDefault;
        bool openAfterNo = false;
        Driver driver([&](QDialog* d) {
            texts << d->windowTitle();
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                texts << (d->findChild<QLabel*>(name) ? d->findChild<QLabel*>(name)->text() : "");
            auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
            QVERIFY(box);
            for (QAbstractButton* button : box->buttons()) texts << button->text();
            // The real overwrite question, answered No with its own button.
            QTimer::singleShot(0, [&] {
                auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(question);
                boxTexts << question->text();
                for (QAbstractButton* button : question->buttons()) boxTexts << button->text();
                boxDefault = question->defaultButton() ? question->defaultButton()->text() : "";
                question->button(QMessageBox::No)->click();
            });
            PressEnter(d);
            openAfterNo = d->isVisible();
        });
        QVERIFY(!dialog->Execute());
        QCOMPARE(texts, (QStringList{"名前を付けて保存", "アドレス:", "ファイル名(&N):",
                                     "ファイルの種類:", "保存(&S)", "キャンセル"}));
        boxTexts.sort();
        QCOMPARE(boxTexts, (QStringList{"red.bmp は既に存在します。\n置き換えますか?", "いいえ(&N)",
                                        "はい(&Y)"}));
        QCOMPARE(boxDefault, QStringLiteral("いいえ(&N)"));
        QVERIFY(openAfterNo);

        QCOMPARE(SystemErrorText(EACCES), QStringLiteral("アクセスが拒否されました"));
        QCOMPARE(SystemErrorText(ENOENT),
                 QStringLiteral("ファイルまたはフォルダーが見つかりません"));
        QVERIFY(!SystemErrorText(EPROTO).isEmpty());
        // As the folder listing reports a folder that cannot be read.
        QString reported;
        try {
            ListFolder(Path("missing"), QStringLiteral("*"));
        } catch (const Exception& e) {
            reported = e.Message();
        }
        QVERIFY2(reported.endsWith(QStringLiteral("ファイルまたはフォルダーが見つかりません")),
                 qPrintable(reported));
    }

    void hookAnswersExecute() {
        TSavePictureDialog dialog(nullptr);
        dialog.FileName = "/tmp/source.bmp";
        TSavePictureDialog::SetExecuteHook([](TSavePictureDialog& d) {
            d.FileName = "/tmp/target.bmp";
            return true;
        });
        QVERIFY(dialog.Execute());
        QCOMPARE(QString::fromStdString(dialog.FileName), QStringLiteral("/tmp/target.bmp"));
        TSavePictureDialog::SetExecuteHook({});
    }
};

int main(int argc, char** argv) {
    // The application object loads Qt's Japanese texts, as in the program.
    TApplication application(argc, argv);
    TestSaveDialog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_savedialog.moc"
