#pragma once

#include <QMap>
#include <QSettings>
#include <QString>

// The program's settings file under a configuration folder (XDG_CONFIG_HOME in the tests).
inline QString SettingsFilePath(const QString& configFolder) {
    return configFolder + QStringLiteral("/NAVO/Zorvi.conf");
}

// Writes values as they stand in the file's Settings group, as a user could have left them.
inline void WriteSettings(const QString& file, const QMap<QString, QString>& values) {
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Settings"));
    for (auto it = values.begin(); it != values.end(); ++it) s.setValue(it.key(), it.value());
}
