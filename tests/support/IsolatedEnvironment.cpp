/*
 * Gives a test a private folder tree and points the process's environment variables at it, so that
 * home, configuration, temporary and ODBC files land there. The constructor saves each variable
 * before overwriting it, and the destructor puts the old values back before deleting the tree.
 * IsolatedTest ties one such environment to SetUp and TearDown; the free functions handle file
 * bytes and the desktop's download setting.
 */
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/XDesktop.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testsupport
{

namespace
{

const char *const kFolderVariables[][2] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_STATE_HOME", "state"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_RUNTIME_DIR", "runtime"},
    {"TMPDIR", "tmp"},
    {"ODBCSYSINI", "odbc"},
};

std::filesystem::path MakeTemporaryFolder()
{
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "suite-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder under " + base.string());
    return pattern;
}

// Read when the program starts, before any test runs.
const std::filesystem::path g_programTemporaryFolder = std::filesystem::temp_directory_path();

} // namespace

// Keeps naming the folder from program start while an environment has TMPDIR pointing into its own
// tree.
const std::filesystem::path &ProgramTemporaryFolder()
{
    return g_programTemporaryFolder;
}

IsolatedEnvironment::IsolatedEnvironment() : m_root(MakeTemporaryFolder())
{
    // Test servers answer peers that a test hangs up on purpose (a refused certificate, a cut transfer):
    // such a write must fail with EPIPE, not end the whole test program, whatever the parent ignored.
    std::signal(SIGPIPE, SIG_IGN);
    auto set = [this](const std::string &name, const std::string &value) {
        const char *old = std::getenv(name.c_str());
        // Copied before setenv, which may invalidate the pointer from getenv; nullopt tells an
        // unset variable from an empty one.
        m_savedVariables.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    };
    for (const auto &[variable, folder] : kFolderVariables)
    {
        std::filesystem::path path = m_root / folder;
        std::filesystem::create_directories(path);
        // Replacing gives exactly 0700 whatever the umask; XDG_RUNTIME_DIR must be open to its
        // owner alone.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        set(variable, path.string());
    }
    set("ODBCINI", (m_root / "odbc" / "odbc-user.ini").string());
    // A program on the private desktop keeps its windows there.
    set("QT_QPA_PLATFORM", XDesktop::Running() ? "xcb" : "offscreen");
}

IsolatedEnvironment::~IsolatedEnvironment()
{
    // Backwards, so a variable saved twice would end with its earliest value.
    for (auto it = m_savedVariables.rbegin(); it != m_savedVariables.rend(); ++it)
    {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
    std::error_code ignored;
    // Restores owner access to the root in case a test took it away, since removal needs it.
    // Errors are dropped because a destructor must not throw.
    std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_root, ignored);
}

void IsolatedTest::SetUp()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
    m_workFolder = m_environment->Root() / "work";
    std::filesystem::create_directories(m_workFolder);
}

void IsolatedTest::TearDown()
{
    // Restores the variables and deletes the tree, work folder included, now rather than when the
    // fixture is destroyed.
    m_environment.reset();
}

std::string ReadFileBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the same empty string as an empty file.
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces existing content; the parent folder must already exist.
bool WriteFileBytes(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256 is
// (1792 + 1) & 0xFF = 1.
std::string PatternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace testsupport

namespace testsupport
{
// Writes the user-dirs file in the current XDG_CONFIG_HOME, or removes it when folder is empty. An
// unset or relative variable is refused.
bool SetDesktopDownloadFolder(const std::string &folder)
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config == nullptr || *config != '/')
        return false;
    const std::filesystem::path file = std::filesystem::path(config) / "user-dirs.dirs";
    std::error_code error;
    // remove returns false without an error when the file was absent, which counts as success.
    if (folder.empty())
        return std::filesystem::remove(file, error) || !error;
    // The error is not checked here, because the write below fails if the folder is missing.
    std::filesystem::create_directories(file.parent_path(), error);
    return WriteFileBytes(file, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"" + folder + "\"\n");
}
} // namespace testsupport
