// The settings kept between runs, in a store of its own under a temporary XDG_CONFIG_HOME.
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "browser/TForm1.h"
#include "support/SettingsFile.h"

// Drives the main form against an ini file in a temporary folder: a test seeds or omits values,
// builds the form, then compares its fields and geometry, or destroys it and reads back what was
// saved. The seeding has to come before Open, since the form takes the values up as it opens.
// Destroying a form writes the file, so cleanup leaves one behind and init removes it before the
// next test.
class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    std::unique_ptr<TForm1> form;

    QString StorePath() const { return SettingsFilePath(config.path()); }
    void Store(const QMap<QString, QString>& values) { WriteSettings(StorePath(), values); }
    QString Stored(const QString& name) const {
        QSettings s(StorePath(), QSettings::IniFormat);
        return s.value("Settings/" + name).toString();
    }
    void Open() {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    QSize Screen() const { return QGuiApplication::primaryScreen()->geometry().size(); }

  private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())); }
    void init() { QFile::remove(StorePath()); }
    void cleanup() { form.reset(); }

    void firstRunUsesTheDefaults() {
        if (Screen().width() < 555 || Screen().height() < 385) QSKIP("the screen is too small");
        Open();
        QVERIFY(QDir(config.path() + "/NAVO").exists());
        QCOMPARE(form->DirectMode, false);
        QCOMPARE(form->CellCX, 64);
        QCOMPARE(form->CellCY, 64);
        QCOMPARE(form->DrawGrid1->DefaultColWidth(), 64);
        QCOMPARE(form->pos(), QPoint(80, 80));
        QCOMPARE(form->size(), QSize(555, 385));
        // 277 is half of the form's width, 555 / 2 truncated.
        QCOMPARE(form->PathDir->width(), 277);
    }

    void valuesAreCheckedWhenRead() {
        Store({{"Left", "-50"},
               {"Top", "100000"},
               {"Width", "100"},
               {"Height", "100"},
               {"TreeWidth", "25"},
               {"Direct", "1"},
               {"CX", "100"},
               {"CY", "8"}});
        Open();
        QCOMPARE(form->size(), QSize(190, 170));
        // The negative left becomes 0, and the huge top is pulled up until the 170-pixel window
        // ends at the bottom of the screen.
        QCOMPARE(form->pos(), QPoint(0, Screen().height() - 170));
        // The stored 25 is not used: the tree gets half of the corrected width, 190 / 2 = 95. A
        // stored 40 is accepted as it is in wordsAreNotNumbers.
        QCOMPARE(form->PathDir->width(), 95);
        QCOMPARE(form->DirectMode, true);
        QVERIFY(form->Pictures.empty());
        QCOMPARE(form->CellCX, 100);
        QCOMPARE(form->CellCY, 64);  // below the dialog's least size: taken as missing
        QCOMPARE(form->DrawGrid1->DefaultRowHeight(), 64);
    }

    void wordsAreNotNumbers() {
        Store({{"Direct", "yes"}, {"Width", "wide"}, {"TreeWidth", "40"}});
        Open();
        QCOMPARE(form->DirectMode, false);
        if (Screen().width() >= 555) QCOMPARE(form->width(), 555);
        QCOMPARE(form->PathDir->width(), 40);
    }

    // A value that is not text ends the reading: what was read stays, the rest keeps its default.
    void aValueThatIsNotTextStopsTheReading() {
        Store({{"Direct", "1"}, {"Width", "300"}});
        {
            // The block destroys this QSettings before the form opens, which flushes the list to
            // disk.
            QSettings s(StorePath(), QSettings::IniFormat);
            s.setValue("Settings/CX", QStringList({"1", "2"}));
        }
        Open();
        const QSize designed = form->size();
        // Direct is read before CX and keeps its stored value; Width comes after CX, so its 300 is
        // never applied.
        QCOMPARE(form->DirectMode, true);
        QCOMPARE(form->CellCX, 64);
        QVERIFY(form->width() != 300);
        QCOMPARE(form->size(), designed);
    }

    void closingWritesEveryValueAsText() {
        Open();
        form->move(60, 70);
        form->resize(400, 300);
        form->CellCX = 90;
        form->DirectMode = true;
        // A window system may apply the resize later, hence the retrying comparison.
        QTRY_COMPARE(form->size(), QSize(400, 300));
        QCoreApplication::sendPostedEvents();  // the layouts follow the new size
        const int tree = form->PathDir->width();
        // The position is taken from the form, not assumed to be 60, 70, because a window manager
        // may place the window elsewhere.
        const QPoint at = form->pos();
        form.reset();
        QCOMPARE(Stored("Left"), QString::number(at.x()));
        QCOMPARE(Stored("Top"), QString::number(at.y()));
        QCOMPARE(Stored("Width"), QString("400"));
        QCOMPARE(Stored("Height"), QString("300"));
        QCOMPARE(Stored("TreeWidth"), QString::number(tree));
        QCOMPARE(Stored("Direct"), QString("1"));
        QCOMPARE(Stored("CX"), QString("90"));
        // CY was never changed, yet it is written too.
        QCOMPARE(Stored("CY"), QString("64"));

        Open();
        QCOMPARE(form->size(), QSize(400, 300));
        QCOMPARE(form->PathDir->width(), tree);
        QCOMPARE(form->CellCX, 90);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
