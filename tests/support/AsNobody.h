#pragma once

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// Permissions do not stop root, and CI runs as root. A case that needs them to hold runs, when
// this process is root, again in a child process of the same test program as the user nobody;
// the child's result is the case's. Outside root the case simply runs.
// QVERIFY leaves only the function it is written in, hence a macro around the helper.
#define RUN_AS_NOBODY_WHEN_ROOT()            \
    do {                                     \
        if (::geteuid() == 0) {              \
            AsNobody::RunThisCaseInAChild(); \
            return;                          \
        }                                    \
    } while (false)

namespace AsNobody {

inline void RunThisCaseInAChild() {
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString testCase = tag.isEmpty() ? function : function + QLatin1Char(':') + tag;
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (const passwd* user = ::getpwnam("nobody")) uid = user->pw_uid, gid = user->pw_gid;

    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({testCase});
    child.setWorkingDirectory(QStringLiteral("/"));
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QDir::tempPath());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("XAUTHORITY"));
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
            ::getuid() == 0)
            ::_exit(125);
    });
    child.start();
    QVERIFY2(child.waitForFinished(10 * 60 * 1000), qPrintable(testCase));
    const QString out = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("as nobody, %1 failed (exit %2):\n%3")
                            .arg(testCase)
                            .arg(child.exitCode())
                            .arg(out)));
    // The case itself ran and passed; a skip there would hide it again.
    const QString passed =
        QStringLiteral("PASS   : ") + QStringLiteral("\\w+::") +
        QRegularExpression::escape(function + QLatin1Char('(') + tag + QLatin1Char(')'));
    QVERIFY2(out.contains(QRegularExpression(passed)),
             qPrintable(QStringLiteral("as nobody, %1 did not pass:\n%2").arg(testCase, out)));
}

}  // namespace AsNobody
