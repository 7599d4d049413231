// The file list's rules: which entries of a folder are listed for a mask, in which order, and
// when the file list box reads its folder again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "graphics/Exception.h"
#include "platform/DisplayName.h"
#include "platform/FileListing.h"
#include "platform/TFileListBox.h"

namespace {

std::string Folder(const QTemporaryDir& dir) {
    return QFile::encodeName(dir.path()).toStdString();
}

void Touch(const std::string& folder, const std::string& name) {
    const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, name.c_str());
    ::close(fd);
}

using Names = std::vector<std::string>;

}  // namespace

class TestListing : public QObject {
    Q_OBJECT
  private slots:
    void patternMatching_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("extension") << "a.bmp"
                                   << "*.bmp" << true;
        QTest::newRow("case ignored") << "A.BMP"
                                      << "*.bmp" << true;
        QTest::newRow("non-ASCII case ignored") << "Ä.bmp"
                                                << "ä.BMP" << true;
        QTest::newRow("whole name") << "a.bmp.txt"
                                    << "*.bmp" << false;
        QTest::newRow("longer extension") << "a.bmpx"
                                          << "*.bmp" << false;
        QTest::newRow("question mark is one") << "ab.bmp"
                                              << "?.bmp" << false;
        QTest::newRow("question mark") << "a.bmp"
                                       << "?.bmp" << true;
        QTest::newRow("star may be empty") << ".bmp"
                                           << "*.bmp" << true;
        QTest::newRow("two stars") << "x.y.jpeg"
                                   << "*.*g" << true;
        QTest::newRow("back-tracking") << "aXbXc.jpg"
                                       << "a*b*c.jpg" << true;
        QTest::newRow("Japanese name") << "写真.JPG"
                                       << "*.jpg" << true;
    }
    void patternMatching() {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        QCOMPARE(MatchesPattern(name, pattern), matches);
    }

    void maskSplitsInOrder() {
        QCOMPARE(MaskPatterns("*.jpeg;*.jpg"), QStringList({"*.jpeg", "*.jpg"}));
        QCOMPARE(MaskPatterns(" *.bmp ;;*.ico"), QStringList({"*.bmp", "*.ico"}));
    }

    // Only regular files and links to them, never hidden names, folders, pipes or dangling links;
    // sorted by name with case ignored whatever pattern found them; each name once.
    void listingRules() {
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        for (const char* name : {"z.bmp", "b.jpeg", "A.JPG", "c.Bmp", ".hidden.bmp", "notes.txt",
                                 "x.bmp.bak", "m.ico"})
            Touch(f, name);
        QVERIFY(::mkdir((f + "/folder.bmp").c_str(), 0755) == 0);
        QVERIFY(::mkfifo((f + "/pipe.bmp").c_str(), 0644) == 0);
        QVERIFY(::symlink("z.bmp", (f + "/link-to-file.bmp").c_str()) == 0);
        QVERIFY(::symlink("folder.bmp", (f + "/link-to-folder.bmp").c_str()) == 0);
        QVERIFY(::symlink("gone.bmp", (f + "/dangling.bmp").c_str()) == 0);

        QCOMPARE(ListFolder(f, "*.bmp"), Names({"c.Bmp", "link-to-file.bmp", "z.bmp"}));
        QCOMPARE(ListFolder(f, "*.jpeg;*.jpg"), Names({"A.JPG", "b.jpeg"}));
        // A later pattern's name sorts first all the same.
        QCOMPARE(ListFolder(f, "*.bmp;*.ico;*.wmf;*.emf;*.jpeg;*.jpg"),
                 Names({"A.JPG", "b.jpeg", "c.Bmp", "link-to-file.bmp", "m.ico", "z.bmp"}));
        // A name that two patterns match is listed once.
        QCOMPARE(ListFolder(f, "*.bmp;z*"), Names({"c.Bmp", "link-to-file.bmp", "z.bmp"}));
        QCOMPARE(ListFolder(f, "*.wmf;*.emf"), Names());
        QVERIFY_THROWS_EXCEPTION(EFOpenError, ListFolder(f + "/missing", "*.bmp"));
    }

    void namesThatAreNotUtf8AreListed() {
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        const std::string sjis = "\x8E\xCA\x90\x5E.bmp";  // 写真.bmp in Shift-JIS
        Touch(f, sjis);
        Touch(f, "a.bmp");
        QCOMPARE(ListFolder(f, "*.bmp"), Names({"a.bmp", sjis}));
        // The file list box shows each name decoded, in the listing's order.
        TFileListBox box;
        box.SetDirectory(f);
        QCOMPARE(box.Items(), Names({"a.bmp", sjis}));
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.item(0)->text(), QString("a.bmp"));
        QCOMPARE(box.item(1)->text(), QString("写真.bmp"));
        ::unlink((f + "/" + sjis).c_str());  // QTemporaryDir cannot name it
    }

    // The order is the collator's (case ignored, ties by bytes) whatever the names and the
    // locale: names whose case, accents, foldings and scripts differ, in the C locale and in
    // two others, against a sort through the collator itself; the listing gives the same.
    void orderIsTheCollators() {
        const std::vector<std::string> names = {
            "b.bmp",
            "B.bmp",
            "a.bmp",
            "A.BMP",
            "\xC3\x84.bmp" /* Ä */,
            "\xC3\xA4.bmp" /* ä */,
            "z.bmp",
            "\xC3\x9F.bmp" /* ß */,
            "ss.bmp",
            "SS.bmp",
            "\xC4\xB1.bmp" /* ı */,
            "I.bmp",
            "i.bmp",
            "\xC4\xB0.bmp" /* İ */,
            "写真.bmp",
            "しゃしん.bmp",
            "シャシン.bmp",
            "\xEF\xBD\xBC\xEF\xBD\xAC\xEF\xBD\xBC\xEF\xBE\x9D.bmp" /* half-width katakana */,
            "\xF0\x9F\x98\x80.bmp" /* outside the BMP */,
            "\xEF\xBF\xBD.bmp",
            "\xC3\xA9.bmp",
            "e.bmp",
            "E.bmp",
            "f.bmp",
            "10.bmp",
            "9.bmp",
            "_x.bmp",
            "-x.bmp",
            "x y.bmp",
            "\x8E\xCA\x90\x5E.bmp" /* Shift-JIS */,
            "\xFF\xFE.bmp" /* neither */};
        const auto reference = [](std::vector<std::string> list) {
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            collator.setNumericMode(false);
            std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
                const int order = collator.compare(DisplayName(a), DisplayName(b));
                return order != 0 ? order < 0 : a < b;
            });
            return list;
        };
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        for (const std::string& name : names) Touch(f, name);
        const QLocale was;
        for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Japanese, QLocale::Japan),
                                      QLocale(QLocale::German, QLocale::Germany)}) {
            QLocale::setDefault(locale);
            const Names expected = reference(names);
            for (const Names& input : {names, Names(names.rbegin(), names.rend())}) {
                Names sorted = input;
                SortByCollation(sorted);
                QCOMPARE(sorted, expected);
            }
            QStringList shown;
            QCOMPARE(ListFolder(f, "*.bmp", &shown), expected);
            QCOMPARE(shown.size(), static_cast<qsizetype>(expected.size()));
            for (size_t i = 0; i < expected.size(); ++i)
                QCOMPARE(shown[static_cast<qsizetype>(i)], DisplayName(expected[i]));
        }
        QLocale::setDefault(was);
        for (const std::string& name : names) ::unlink((f + "/" + name).c_str());
    }

    // Read again only when the folder or the mask changes.
    void fileListBoxRelistsOnChange() {
        QTemporaryDir one, two;
        Touch(Folder(one), "a.bmp");
        Touch(Folder(two), "b.bmp");
        TFileListBox box;
        QCOMPARE(box.Mask(), QString("*.bmp"));
        box.SetDirectory(Folder(one));
        QCOMPARE(box.Items(), Names({"a.bmp"}));
        QCOMPARE(box.count(), 1);
        QCOMPARE(box.item(0)->text(), QString("a.bmp"));
        QCOMPARE(box.ItemIndex(), -1);

        Touch(Folder(one), "new.bmp");
        box.SetDirectory(Folder(one));  // the same folder keeps its names
        QCOMPARE(box.Items(), Names({"a.bmp"}));
        box.SetMask("*.bmp");  // so does the same mask
        QCOMPARE(box.Items(), Names({"a.bmp"}));
        box.SetMask("*.BMP");  // another mask reads the folder again
        QCOMPARE(box.Items(), Names({"a.bmp", "new.bmp"}));

        box.SetDirectory(Folder(two));
        QCOMPARE(box.Items(), Names({"b.bmp"}));

        // A folder that cannot be read fails and leaves the listing as it was.
        QVERIFY_THROWS_EXCEPTION(EFOpenError, box.SetDirectory(Folder(two) + "/missing"));
        QCOMPARE(box.Directory(), Folder(two));
        QCOMPARE(box.Items(), Names({"b.bmp"}));
    }

    void fileListBoxSelection() {
        QTemporaryDir dir;
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) Touch(Folder(dir), name);
        TFileListBox box;
        box.SetDirectory(Folder(dir));
        box.resize(200, 200);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.SetItemIndex(1);
        QCOMPARE(box.ItemIndex(), 1);
        box.SetItemIndex(7);
        QCOMPARE(box.ItemIndex(), -1);

        QSignalSpy downs(&box, &TFileListBox::OnMouseDown);
        const QPoint onC = box.visualItemRect(box.item(2)).center();
        box.SetItemIndex(0);
        // A right click reports itself but does not move the selection.
        QTest::mouseClick(box.viewport(), Qt::RightButton, {}, onC);
        QCOMPARE(box.ItemIndex(), 0);
        QCOMPARE(downs.size(), 1);
        QCOMPARE(downs[0][0].value<Qt::MouseButton>(), Qt::RightButton);
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, onC);
        QCOMPARE(box.ItemIndex(), 2);
    }
};

QTEST_MAIN(TestListing)
#include "tst_listing.moc"
