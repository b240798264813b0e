/*
 * Builds a map from setting name to value and source, starting from the defaults and overwriting
 * each entry with the first source that gives it. The table in definitions() drives the defaults,
 * the option parsing and the lookups alike. Two service addresses are derived from WebSiteUrl for
 * as long as their source is still Default. The start-up passes the result of load() or
 * fromProcess() to install(), and the rest of the program reads it through current().
 */
#include "reader/common/ReaderSettings.h"

#include "Platform/RegistryStore.h"
#include "reader/common/ReaderVersion.h"

#include <memory>

namespace
{

constexpr int kDefaultRequestTimeout = 30000;

const char *const kUrlSettings[] = {"WebSiteUrl", "AuthServerUrl", "ClientApiUrl"};

QString defaultValue(const QString &name)
{
    if (name == "WebSiteUrl")
        return "https://ebook.tivrasoft.example";
    if (name == "AppVersion")
        return kReaderVersion;
    if (name == "RequestTimeout")
        return QString::number(kDefaultRequestTimeout);
    if (name == "WindowsVersion")
        return "10.0";
    if (name == "WeChatQrUrl")
        return "https://open.weixin.qq.com/connect/qrconnect";
    if (name == "WeChatAppId")
        return "wx5e1f0a3c7d9b2468";
    // AuthServerUrl and ClientApiUrl follow WebSiteUrl (resolveDerived); CaFile and Institution are empty.
    return QString();
}

bool isUrlSetting(const QString &name)
{
    for (const char *url : kUrlSettings)
        if (name == url)
            return true;
    return false;
}

// Strips trailing slashes so that a path can be appended with a single "/": "host//" becomes
// "host". Settings outside kUrlSettings, WeChatQrUrl among them, are kept as given.
QString normalised(const QString &name, QString value)
{
    if (isUrlSetting(name))
        while (value.endsWith('/'))
            value.chop(1);
    return value;
}

// A DWORD becomes decimal text and both string types are read as UTF-8. Any other type counts as
// not stored, so the setting keeps its default.
bool readRegistry(const platform::RegistryStore &registry, const char *name, QString &value)
{
    platform::RegistryValue stored;
    if (!registry.ReadValue(platform::RegistryRoot::CurrentUser, ReaderSettings::kRegistryKey, name, stored))
        return false;
    if (stored.type == platform::kRegDword)
        value = QString::number(stored.DwordValue());
    else if (stored.type == platform::kRegString || stored.type == platform::kRegExpandString)
        value = QString::fromUtf8(stored.data.data(), static_cast<int>(stored.data.size()));
    else
        return false;
    return true;
}

std::unique_ptr<ReaderSettings> &installed()
{
    static std::unique_ptr<ReaderSettings> settings;
    return settings;
}

} // namespace

// A new row also needs a branch in defaultValue(), unless its default is empty.
const std::vector<ReaderSettings::Definition> &ReaderSettings::definitions()
{
    static const std::vector<Definition> table = {
        {"WebSiteUrl", "--website-url", "ORLISK_WEBSITE_URL"},
        {"AuthServerUrl", "--auth-server-url", "ORLISK_AUTH_SERVER_URL"},
        {"ClientApiUrl", "--client-api-url", "ORLISK_CLIENT_API_URL"},
        {"AppVersion", "--app-version", "ORLISK_APP_VERSION"},
        {"CaFile", "--ca-file", "ORLISK_CA_FILE"},
        {"RequestTimeout", "--request-timeout", "ORLISK_REQUEST_TIMEOUT"},
        {"WindowsVersion", "--windows-version", "ORLISK_WINDOWS_VERSION"},
        {"WeChatQrUrl", "--wechat-qr-url", "ORLISK_WECHAT_QR_URL"},
        {"WeChatAppId", "--wechat-app-id", "ORLISK_WECHAT_APP_ID"},
        {"Institution", "--institution", "ORLISK_INSTITUTION"},
    };
    return table;
}

ReaderSettings::ReaderSettings()
{
    for (const Definition &definition : definitions())
        m_entries[definition.name] = {defaultValue(definition.name), Source::Default};
    resolveDerived();
}

ReaderSettings ReaderSettings::load(QStringList &arguments, const QProcessEnvironment &environment,
                                    const platform::RegistryStore &registry)
{
    ReaderSettings settings;
    std::map<QString, QString> fromCommandLine;
    QStringList remaining;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const QString &argument = arguments[i];
        bool taken = false;
        // The program name at index 0 is never matched as an option.
        if (i > 0)
        {
            for (const Definition &definition : definitions())
            {
                const QString option = definition.option;
                // The next argument is taken as the value whatever it looks like. An option that
                // comes last without a value is not recognised and stays in the arguments.
                if (argument == option && i + 1 < arguments.size())
                {
                    // A repeated option overwrites the earlier value, so the last one wins.
                    fromCommandLine[definition.name] = arguments[++i];
                    taken = true;
                }
                else if (argument.startsWith(option + "="))
                {
                    // Skips the option and its "=": for "--ca-file=x" the value starts at index
                    // 10.
                    fromCommandLine[definition.name] = argument.mid(option.size() + 1);
                    taken = true;
                }
                if (taken)
                    break;
            }
        }
        if (!taken)
            remaining << argument;
    }
    arguments = remaining;

    // The else-if order is the precedence of the sources. An environment variable that is set but
    // empty still counts as given and hides the registry value.
    for (const Definition &definition : definitions())
    {
        QString value;
        auto given = fromCommandLine.find(definition.name);
        if (given != fromCommandLine.end())
            settings.setValue(definition.name, given->second, Source::CommandLine);
        else if (environment.contains(definition.environment))
            settings.setValue(definition.name, environment.value(definition.environment), Source::Environment);
        else if (readRegistry(registry, definition.name, value))
            settings.setValue(definition.name, value, Source::Registry);
    }
    settings.resolveDerived();
    return settings;
}

ReaderSettings ReaderSettings::fromProcess(QStringList &arguments)
{
    platform::RegistryStore registry;
    return load(arguments, QProcessEnvironment::systemEnvironment(), registry);
}

const ReaderSettings &ReaderSettings::current()
{
    std::unique_ptr<ReaderSettings> &settings = installed();
    if (!settings)
        settings = std::make_unique<ReaderSettings>();
    return *settings;
}

// Replaces the held object, so a reference from an earlier current() must not be used after this
// call.
void ReaderSettings::install(const ReaderSettings &settings)
{
    installed() = std::make_unique<ReaderSettings>(settings);
}

int ReaderSettings::requestTimeout() const
{
    bool ok = false;
    int timeout = value("RequestTimeout").toInt(&ok);
    // Text that is no number, zero and negative values fall back to the default: "5000" gives
    // 5000, while "abc" and "-5" give 30000.
    return ok && timeout > 0 ? timeout : kDefaultRequestTimeout;
}

QString ReaderSettings::value(const QString &name) const
{
    auto entry = m_entries.find(name);
    return entry == m_entries.end() ? QString() : entry->second.value;
}

ReaderSettings::Source ReaderSettings::source(const QString &name) const
{
    auto entry = m_entries.find(name);
    return entry == m_entries.end() ? Source::Default : entry->second.source;
}

void ReaderSettings::setValue(const QString &name, const QString &value, Source source)
{
    m_entries[name] = {normalised(name, value), source};
    // The derived addresses must follow at once, also when the site is changed after loading.
    if (name == "WebSiteUrl")
        resolveDerived();
}

void ReaderSettings::resolveDerived()
{
    // Addresses nobody gave follow the platform service, so one option points the whole reader at a
    // stand-in service.
    const QString site = value("WebSiteUrl");
    // An address that was given has another source and is left alone. A derived one keeps
    // Source::Default, so a later change of WebSiteUrl updates it again: site "host" gives "host"
    // here and "host/client" below. A value set by hand with Source::Default would be overwritten
    // the same way.
    if (source("AuthServerUrl") == Source::Default)
        m_entries["AuthServerUrl"] = {site, Source::Default};
    if (source("ClientApiUrl") == Source::Default)
        m_entries["ClientApiUrl"] = {site + "/client", Source::Default};
}
