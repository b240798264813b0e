/*
 * Finds the public key for checking update answers and records where it came from. The command
 * line is scanned first, so the key option leaves the argument list even when a built-in key then
 * makes it irrelevant. After that the sources are tried in a fixed order, and the first one that
 * yields a key or a path wins.
 */
#include "update/UpdateSettings.h"

#include "Platform/RegistryStore.h"
#include "update/UpdateBuildKey.h"

#include <QFile>
#include <QProcessEnvironment>

namespace
{

// Gives an empty array when the file cannot be opened, and reads at most 65536 bytes of it.
QByteArray readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

} // namespace

UpdateSettings UpdateSettings::fromProcess(QStringList &arguments)
{
    QString optionPath;
    for (int i = 1; i < arguments.size(); ++i)
    {
        // Needs a following argument; as the last argument the option stays in the list. For
        // example {prog, --update-public-key, k.pem, x} becomes {prog, x}.
        if (arguments[i] == "--update-public-key" && i + 1 < arguments.size())
        {
            optionPath = arguments[i + 1];
            arguments.erase(arguments.begin() + i, arguments.begin() + i + 2);
            break;
        }
        if (arguments[i].startsWith("--update-public-key="))
        {
            optionPath = arguments[i].mid(QString("--update-public-key=").size());
            arguments.removeAt(i);
            break;
        }
    }
    UpdateSettings settings;
    const QByteArray builtIn(kUpdateBuildPublicKey);
    if (!builtIn.isEmpty())
    {
        settings.setPublicKey(builtIn, QStringLiteral("built-in"));
        return settings;
    }
    QString path = optionPath;
    if (path.isEmpty())
        path = QProcessEnvironment::systemEnvironment().value("ORLISK_UPDATE_PUBLIC_KEY");
    if (path.isEmpty())
    {
        platform::RegistryStore registry;
        platform::RegistryValue stored;
        if (registry.ReadValue(platform::RegistryRoot::LocalMachine, kRegistryKey, "UpdatePublicKey", stored) &&
            (stored.type == platform::kRegString || stored.type == platform::kRegExpandString))
            path = QString::fromUtf8(stored.data.data(), static_cast<int>(stored.data.size()));
    }
    // A named file that cannot be read still counts as a configured key, with empty PEM text, so
    // it is not mistaken for having no key at all.
    if (!path.isEmpty())
        settings.setPublicKey(readKeyFile(path), path);
    return settings;
}

void UpdateSettings::setPublicKey(const QByteArray &pem, const QString &source)
{
    m_hasKey = true;
    m_key = pem;
    m_keySource = source;
}
