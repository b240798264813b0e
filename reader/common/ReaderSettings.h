#pragma once

// The reader's addresses and switches, read once at start. Each comes from the first source that
// gives it: the command line ("--website-url URL" or "--website-url=URL"), the environment
// (ORLISK_WEBSITE_URL), the registry store (HKEY_CURRENT_USER\Software\TivraSoft\Orlisk, value
// "WebSiteUrl"), then the built-in default. This class is the only reader of the environment for them.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace platform
{
class RegistryStore;
}

class ReaderSettings
{
public:
    // The registry key that holds the reader's settings, below HKEY_CURRENT_USER.
    static constexpr const char *kRegistryKey = "Software\\TivraSoft\\Orlisk";

    enum class Source
    {
        CommandLine,
        Environment,
        Registry,
        Default,
    };

    // One setting: its registry value name, command-line option and environment variable.
    struct Definition
    {
        const char *name;        // "WebSiteUrl"
        const char *option;      // "--website-url"
        const char *environment; // "ORLISK_WEBSITE_URL"
    };
    static const std::vector<Definition> &definitions();

    // Defaults only.
    ReaderSettings();

    // Reads every setting from the sources. Recognised options (with their values) are taken out of
    // arguments; what is left (the program name first) is the program's own command line.
    static ReaderSettings load(QStringList &arguments, const QProcessEnvironment &environment,
                               const platform::RegistryStore &registry);
    // The same with the process's environment and the user's registry store.
    static ReaderSettings fromProcess(QStringList &arguments);

    // The settings of this run: those installed by the start-up, or the defaults.
    static const ReaderSettings &current();
    static void install(const ReaderSettings &settings);

    // The platform service, without a trailing "/".
    QString webSiteUrl() const { return value("WebSiteUrl"); }
    // The login service; by default the platform service's address.
    QString authServerUrl() const { return value("AuthServerUrl"); }
    // Where the update description is published; by default WebSiteUrl + "/client".
    QString clientApiUrl() const { return value("ClientApiUrl"); }
    // The version the reader reports to the service.
    QString appVersion() const { return value("AppVersion"); }
    // Certificates that TLS peers are checked against; empty for the system's.
    QString caFile() const { return value("CaFile"); }
    // Time-out of one service request, in milliseconds.
    int requestTimeout() const;
    // The operating-system version reported to the service ("10.0" unless set).
    QString windowsVersion() const { return value("WindowsVersion"); }
    // The institution the login dialog offers first when no remembered user names one: its customer
    // code, name or id; empty for the platform itself.
    QString institution() const { return value("Institution"); }

    QString value(const QString &name) const;
    Source source(const QString &name) const;
    // Sets one value (tests, and the start-up for values it learns itself).
    void setValue(const QString &name, const QString &value, Source source = Source::CommandLine);

private:
    void resolveDerived();

    struct Entry
    {
        QString value;
        Source source = Source::Default;
    };
    std::map<QString, Entry> m_entries;
};
