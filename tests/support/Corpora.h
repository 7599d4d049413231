#pragma once

#include <QDir>
#include <QFileInfo>
#include <QtTest>

// Guards a test that walks an external corpus. Only a machine without the corpora at all, outside
// CI, skips it; in CI (the CI variable set) or where the corpora are present but this one is
// missing, it fails, so that a regression cannot hide behind a skip. QSKIP and QFAIL leave the
// test function they are written in, hence a macro.
#define REQUIRE_CORPUS(path)                                                                       \
    do {                                                                                           \
        const QString requiredCorpus_ = (path);                                                    \
        if (!QFileInfo::exists(requiredCorpus_)) {                                                 \
            if (qEnvironmentVariableIsEmpty("CI") &&                                               \
                !QDir(QStringLiteral(ZORVI_CORPORA)).exists())                                     \
                QSKIP(qPrintable(QStringLiteral("the corpora are not here: ") + requiredCorpus_)); \
            QFAIL(qPrintable(QStringLiteral("corpus missing: ") + requiredCorpus_));               \
        }                                                                                          \
    } while (false)
