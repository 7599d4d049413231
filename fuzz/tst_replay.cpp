// The replay of kept fuzz inputs, run over inputs made here through a stand-in target
// (replay_selftest): what passes, and that a hang or a crash fails naming its input.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using Inputs = QList<QPair<QString, QByteArray>>;  // file name, content

class TestReplay : public QObject {
    Q_OBJECT
  private slots:
    void replay_data() {
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<QString>("limit");  // ZORVI_REPLAY_INPUT_SECONDS
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("said");  // what the failure says, naming its input
        QTest::newRow("quick inputs pass")
            << Inputs{{"a", "return"}, {"b", "sleep 0.2"}, {"c", ""}} << "1.5" << true << "";
        QTest::newRow("the target is set up before each input")
            << Inputs{{"a", "initialized"}, {"b", "initialized"}} << "5" << true << "";
        QTest::newRow("a hang fails, and the next input still runs")
            << Inputs{{"a-slow", "sleep 60"}, {"b-quick", "return"}} << "0.5" << false
            << "a-slow: a hang";
        QTest::newRow("an input slower than the limit set")
            << Inputs{{"slow", "sleep 0.8"}} << "0.3" << false << "slow: a hang";
        QTest::newRow("a crash fails")
            << Inputs{{"fine", "return"}, {"boom", "abort"}} << "5" << false << "boom: a crash";
        QTest::newRow("no input fails") << Inputs{} << "5" << false << "holds no input";
    }
    void replay() {
        QFETCH(Inputs, inputs);
        QFETCH(QString, limit);
        QFETCH(bool, passes);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const auto& [name, content] : inputs) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        QProcess replay;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZORVI_REPLAY_INPUT_SECONDS", limit);
        replay.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        replay.start(QStringLiteral(ZORVI_REPLAY_SELFTEST), {dir.path()});
        // Far below the 60 s a hanging input asks for: the limit has to end it.
        const bool finished = replay.waitForFinished(10000);
        if (!finished) {
            replay.kill();
            replay.waitForFinished();
        }
        const QString out = QString::fromLocal8Bit(replay.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(replay.readAllStandardError());
        QVERIFY2(finished, qPrintable("the replay did not end: " + out + err));
        QVERIFY2(timer.elapsed() < 8000, "the replay took too long");
        QCOMPARE(replay.exitStatus(), QProcess::NormalExit);
        QVERIFY2((replay.exitCode() == 0) == passes, qPrintable(out + err));
        if (!said.isEmpty()) QVERIFY2(err.contains(said), qPrintable(err));
        // Every input ran, the failing one included, and each is reported once.
        for (const auto& input : inputs)
            QCOMPARE((out + err).count(dir.filePath(input.first) + ": "), 1);
    }
};

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
