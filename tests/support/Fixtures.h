#pragma once

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSize>
#include <QStringList>
#include <exception>

#include "graphics/Exception.h"
#include "graphics/TPicture.h"

// Regression fixtures of one kind (tests/data/<kind>): inputs that once broke a reader or were
// made to break one. Each file's name begins with what it must give: "refused-" a clean refusal,
// "WxH-" (e.g. "4x4-") a picture of that size; an input that scripts/fuzz kept ("fuzz-") has to
// load or be refused, without harm. Whatever loads is also drawn at full size. Returns one line
// for each file that gives something else, and counts the files in *count.
inline QStringList CheckRegressionFixtures(const QString& folder, const QStringList& patterns,
                                           int* count) {
    QStringList failures;
    *count = 0;
    static const QRegularExpression sized(QStringLiteral("^(\\d+)x(\\d+)-"));
    QDirIterator it(folder, patterns, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        ++*count;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            failures << name + QStringLiteral(": cannot be read");
            continue;
        }
        QString outcome;
        QSize size;
        try {
            const auto graphic = TPicture::LoadGraphic(
                QFileInfo(path).suffix().toLower().toStdString(), file.readAll());
            size = QSize(graphic->Width(), graphic->Height());
            (void)graphic->FullImage();
            outcome = QStringLiteral("loads as %1x%2").arg(size.width()).arg(size.height());
        } catch (const EInvalidGraphic& e) {
            outcome = QStringLiteral("refused: ") + e.Message();
        } catch (const std::exception& e) {
            outcome = QStringLiteral("fails with an unexpected exception: ") + e.what();
        }
        const QRegularExpressionMatch m = sized.match(name);
        bool good = false;
        if (name.startsWith(QLatin1String("refused-")))
            good = outcome.startsWith(QLatin1String("refused"));
        else if (m.hasMatch())
            good = size == QSize(m.captured(1).toInt(), m.captured(2).toInt());
        else if (name.startsWith(QLatin1String("fuzz-")))
            good = !outcome.startsWith(QLatin1String("fails"));
        else
            outcome = QStringLiteral("its name does not say what it must give");
        if (!good) failures << name + QStringLiteral(": ") + outcome;
    }
    return failures;
}
