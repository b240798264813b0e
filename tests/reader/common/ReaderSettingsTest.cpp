/*
 * Checks how settings are put together from the command line, the environment and the registry, in
 * that order of precedence, with built-in defaults last. load takes the argument list by reference
 * and removes the options it understands, so the tests also compare what is left of it.
 * Environment and registry are passed in, the registry being a store in the test's own folder, so
 * the user's settings play no part.
 */
#include "reader/common/ReaderSettings.h"

#include "Platform/RegistryStore.h"
#include "reader/common/ReaderVersion.h"
#include "tests/reader/support/ReaderTest.h"

#include <gtest/gtest.h>

namespace
{

using Source = ReaderSettings::Source;

class ReaderSettingsTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        registry = platform::RegistryStore(WorkPath("registry"));
    }

    // Only a placeholder: the member is built before SetUp has run, and SetUp then replaces it
    // with a store in the work folder.
    platform::RegistryStore registry{"/nonexistent"};

    // A failed assertion in here ends only this helper; the calling test is marked as failed but
    // runs on.
    void storeInRegistry(const char *name, const std::string &value)
    {
        ASSERT_TRUE(registry.WriteValue(platform::RegistryRoot::CurrentUser, ReaderSettings::kRegistryKey,
                                        platform::RegistryValue::Text(name, value)));
    }
};

// The three flags say which sources give a value, the last two fields which value and source must
// win. Each source uses its own host, so the address alone already shows the winner.
struct PrecedenceCase
{
    bool commandLine;
    bool environment;
    bool registry;
    const char *expected;
    Source source;
};

TEST_F(ReaderSettingsTest, FirstSourceThatGivesAValueWins)
{
    const PrecedenceCase cases[] = {
        {true, true, true, "http://cmd.test", Source::CommandLine},
        {true, false, true, "http://cmd.test", Source::CommandLine},
        {false, true, true, "http://env.test", Source::Environment},
        {false, false, true, "http://reg.test", Source::Registry},
        {false, false, false, "https://ebook.tivrasoft.example", Source::Default},
    };
    for (const PrecedenceCase &c : cases)
    {
        SCOPED_TRACE(c.expected);
        // The store outlives each round of the loop. Without this the last case would still find
        // the address stored by the one before and never reach the default.
        registry.DeleteKey(platform::RegistryRoot::CurrentUser, ReaderSettings::kRegistryKey);
        if (c.registry)
            storeInRegistry("WebSiteUrl", "http://reg.test/");
        QProcessEnvironment environment;
        if (c.environment)
            environment.insert("ORLISK_WEBSITE_URL", "http://env.test");
        QStringList arguments{"Orlisk"};
        if (c.commandLine)
            arguments << "--website-url" << "http://cmd.test//";
        ReaderSettings settings = ReaderSettings::load(arguments, environment, registry);
        EXPECT_EQ(settings.webSiteUrl(), c.expected);
        EXPECT_EQ(settings.source("WebSiteUrl"), c.source);
        EXPECT_EQ(arguments, QStringList{"Orlisk"});
    }
}

TEST_F(ReaderSettingsTest, EverySettingHasItsThreeSources)
{
    QProcessEnvironment environment;
    environment.insert("ORLISK_CA_FILE", "/etc/test-ca.pem");
    environment.insert("ORLISK_WINDOWS_VERSION", "6.1");
    storeInRegistry("AppVersion", "2.0.1");
    // The time-out is stored as a number, unlike the text values around it.
    ASSERT_TRUE(registry.WriteValue(platform::RegistryRoot::CurrentUser, ReaderSettings::kRegistryKey,
                                    platform::RegistryValue::Dword("RequestTimeout", 5000)));
    // Covers both spellings, "--name=value" and "--name value". "&token" is no option and must
    // stay in the list, although it stands between two that are removed.
    QStringList arguments{"Orlisk", "--auth-server-url=http://auth.test/", "&token", "--client-api-url",
                          "http://client.test"};
    ReaderSettings settings = ReaderSettings::load(arguments, environment, registry);
    EXPECT_EQ(settings.caFile(), "/etc/test-ca.pem");
    EXPECT_EQ(settings.windowsVersion(), "6.1");
    EXPECT_EQ(settings.appVersion(), "2.0.1");
    EXPECT_EQ(settings.requestTimeout(), 5000);
    EXPECT_EQ(settings.authServerUrl(), "http://auth.test");
    EXPECT_EQ(settings.clientApiUrl(), "http://client.test");
    EXPECT_EQ(arguments, (QStringList{"Orlisk", "&token"}));
}

TEST_F(ReaderSettingsTest, DefaultsFollowTheWebSite)
{
    QStringList arguments{"Orlisk", "--website-url", "http://127.0.0.1:8080/"};
    ReaderSettings settings = ReaderSettings::load(arguments, QProcessEnvironment(), registry);
    EXPECT_EQ(settings.webSiteUrl(), "http://127.0.0.1:8080");
    EXPECT_EQ(settings.authServerUrl(), "http://127.0.0.1:8080");
    // The client address is the site address plus "/client". The slash given at the end of the
    // site address must be cut first, or there would be two in a row.
    EXPECT_EQ(settings.clientApiUrl(), "http://127.0.0.1:8080/client");
    EXPECT_EQ(settings.appVersion(), kReaderVersion);
    EXPECT_EQ(settings.caFile(), "");
    EXPECT_EQ(settings.requestTimeout(), 30000);
    EXPECT_EQ(settings.windowsVersion(), "10.0");
}

TEST_F(ReaderSettingsTest, UnusableTimeOutFallsBackToTheDefault)
{
    // Zero, a negative number, a word and an empty text all count as not given; zero does not mean
    // waiting without limit.
    for (const char *given : {"0", "-5", "soon", ""})
    {
        QProcessEnvironment environment;
        environment.insert("ORLISK_REQUEST_TIMEOUT", given);
        QStringList arguments{"Orlisk"};
        EXPECT_EQ(ReaderSettings::load(arguments, environment, registry).requestTimeout(), 30000) << given;
    }
}

TEST_F(ReaderSettingsTest, InstalledSettingsAreTheCurrentOnes)
{
    ReaderSettings settings;
    settings.setValue("WebSiteUrl", "http://installed.test/");
    ReaderSettings::install(settings);
    EXPECT_EQ(ReaderSettings::current().webSiteUrl(), "http://installed.test");
    // Values derived from the site address follow an installed one too, not only one found by
    // load.
    EXPECT_EQ(ReaderSettings::current().clientApiUrl(), "http://installed.test/client");
}

} // namespace
