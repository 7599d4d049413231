// The save dialog: its filters narrow the listing by their ";"-separated patterns, it opens on
// the given file, and the test seam answers it.
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/TSavePictureDialog.h"

namespace {

const char* const kFilter =
    "すべてのファイル (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|"
    "JPEG イメージファイル (*.jpg)|*.jpg|JPEG イメージファイル (*.jpeg)|*.jpeg|"
    "ビットマップ (*.bmp)|*.bmp|アイコン (*.ico)|*.ico|エンハンス メタファイル (*.emf)|*.emf|"
    "メタファイル (*.wmf)|*.wmf";

QStringList ListedNames(QFileDialog* dialog) {
    auto* model = dialog->findChild<QFileSystemModel*>();
    QStringList names;
    if (!model) return names;
    const QModelIndex root = model->index(dialog->directory().absolutePath());
    for (int i = 0; i < model->rowCount(root); ++i) {
        const QModelIndex index = model->index(i, 0, root);
        // Files that the filter hides are left out of the model or disabled.
        if (model->flags(index) & Qt::ItemIsEnabled) names << model->fileName(index);
    }
    names.sort();
    return names;
}

}  // namespace

class TestSaveDialog : public QObject {
    Q_OBJECT
  private slots:
    void filtersNarrowTheListing() {
        QTemporaryDir dir;
        for (const char* name : {"a.jpg", "b.BMP", "c.txt", "d.jpeg", "e.wmf"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TSavePictureDialog dialog(nullptr);
        dialog.Filter = QString::fromUtf8(kFilter);
        QCOMPARE(dialog.FilterEntries().size(), 7);
        QCOMPARE(dialog.FilterEntries()[0].second.size(), 6);
        dialog.FileName = QFile::encodeName(dir.filePath("a.jpg")).toStdString();

        QStringList firstListing, bmpListing, chosenFilters;
        QTimer::singleShot(0, this, [&] {
            auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(fd);
            QTRY_COMPARE_WITH_TIMEOUT(ListedNames(fd).size(), 4, 5000);
            firstListing = ListedNames(fd);
            chosenFilters << fd->selectedNameFilter();
            fd->selectNameFilter(fd->nameFilters()[3]);
            emit fd->filterSelected(fd->nameFilters()[3]);
            QTRY_COMPARE_WITH_TIMEOUT(ListedNames(fd).size(), 1, 5000);
            bmpListing = ListedNames(fd);
            fd->reject();
        });
        QVERIFY(!dialog.Execute());
        QCOMPARE(firstListing, (QStringList{"a.jpg", "b.BMP", "d.jpeg", "e.wmf"}));
        QCOMPARE(bmpListing, QStringList{"b.BMP"});
        QCOMPARE(chosenFilters.value(0),
                 QString::fromUtf8("すべてのファイル (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)"));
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

QTEST_MAIN(TestSaveDialog)
#include "tst_savedialog.moc"
