#pragma once

// What the forms service offers the client loader: its server configuration ("Korvand.xml" below the
// loader folder), whose function "forms" installs the forms host as the module "M_FORMS" and starts it on
// this service's system address, and the module's program file itself. The file's size and SHA-256 go
// into the configuration, so the loader checks what it installs; its version is the file's modification
// time, so a rebuilt host is installed again.

#include <QByteArray>
#include <QString>

namespace formsservice
{
inline constexpr const char *kLoaderFolder = "loader";
inline constexpr const char *kLoaderConfigurationName = "Korvand.xml";
inline constexpr const char *kModuleFolder = "forms";

class LoaderOffer
{
public:
    // moduleFile: the forms host's program; systemURL: the address the module is started on. False with
    // the reason when the file cannot be read.
    bool Prepare(const QString &moduleFile, const QString &systemURL, QString *error);
    bool Ready() const { return !m_configuration.isEmpty(); }

    // The path below the loader folder ("Korvand.xml", "forms/forms-host"), compared exactly.
    bool IsConfiguration(const QString &path) const { return path == kLoaderConfigurationName; }
    bool IsModuleFile(const QString &path) const { return path == m_modulePath; }
    const QByteArray &Configuration() const { return m_configuration; }
    const QString &ModuleFile() const { return m_moduleFile; }

private:
    QByteArray m_configuration;
    QString m_moduleFile;
    QString m_modulePath;
};
} // namespace formsservice
