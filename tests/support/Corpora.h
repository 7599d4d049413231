#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtTest>

// The external corpora: the folder named by the ZORVI_CORPORA environment variable, else the
// one the build was configured with (../shared/corpora beside the sources).
inline QString CorporaRoot() {
    const QString given = qEnvironmentVariable("ZORVI_CORPORA");
    return given.isEmpty() ? QStringLiteral(ZORVI_CORPORA) : given;
}

// The metafiles of the corpora (every .emf and .wmf below emf/ and wmf/), sorted.
inline QStringList MetafileCorpusFiles() {
    QStringList files;
    for (const char* kind : {"emf", "wmf"}) {
        QDirIterator it(CorporaRoot() + QLatin1Char('/') + QLatin1String(kind), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".emf"), Qt::CaseInsensitive) ||
                path.endsWith(QLatin1String(".wmf"), Qt::CaseInsensitive))
                files << path;
        }
    }
    files.sort();
    return files;
}

// A small file copied from the corpora into the tests' own data, for the tests of a behaviour
// that must run without the corpora.
inline QString Borrowed(const char* name) {
    return QStringLiteral(ZORVI_TEST_DATA "/borrowed/") + QLatin1String(name);
}

// Guards a test that walks an external corpus. Only a machine without the corpora at all, outside
// CI, skips it, with one line that names what it skipped; in CI (the CI variable set) or where
// the corpora are present but this one is missing, it fails, so that a regression cannot hide
// behind a skip. QSKIP and QFAIL leave the test function they are written in, hence a macro.
#define REQUIRE_CORPUS(path)                                                                       \
    do {                                                                                           \
        const QString requiredCorpus_ = (path);                                                    \
        if (!QFileInfo::exists(requiredCorpus_)) {                                                 \
            if (qEnvironmentVariableIsEmpty("CI") && !QDir(CorporaRoot()).exists())                \
                QSKIP(qPrintable(QStringLiteral("the corpora are not here: ") + requiredCorpus_)); \
            QFAIL(qPrintable(QStringLiteral("corpus missing: ") + requiredCorpus_));               \
        }                                                                                          \
    } while (false)
