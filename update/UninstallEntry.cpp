/*
 * Keeps the version in the uninstall entry in step with the installed release. recordVersion first
 * reads the value back through displayVersion and leaves the store alone when it already matches.
 */
#include "update/UninstallEntry.h"

#include "Platform/RegistryStore.h"
#include "update/UpdateVersion.h"

namespace UninstallEntry
{

QString displayVersion()
{
    platform::RegistryStore registry;
    platform::RegistryValue stored;
    // A missing value and one that is not text both read as empty, which recordVersion treats as
    // different from a real version and overwrites.
    if (!registry.ReadValue(platform::RegistryRoot::LocalMachine, kKey, "DisplayVersion", stored) ||
        (stored.type != platform::kRegString && stored.type != platform::kRegExpandString))
        return {};
    return QString::fromUtf8(stored.data.data(), static_cast<int>(stored.data.size()));
}

bool recordVersion(const QString &version)
{
    const QString normalised = UpdateVersion::normalised(version);
    if (displayVersion() == normalised)
        return true;
    platform::RegistryStore registry;
    return registry.WriteValue(platform::RegistryRoot::LocalMachine, kKey,
                               platform::RegistryValue::Text("DisplayVersion", normalised.toStdString()));
}

} // namespace UninstallEntry
