#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{

// Points HOME, every XDG_* folder and TMPDIR into a fresh temporary folder, so that nothing a test
// does touches the real home, and sets the offscreen Qt platform. The folder is removed again when
// the object goes away.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    IsolatedEnvironment(const IsolatedEnvironment &) = delete;
    IsolatedEnvironment &operator=(const IsolatedEnvironment &) = delete;

    const std::filesystem::path &Root() const { return m_root; }

private:
    std::filesystem::path m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedVariables;
};

// Base fixture: each test gets its own isolated environment and a work folder inside it.
class IsolatedTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A folder of the test's own, empty at the start of the test.
    const std::filesystem::path &WorkFolder() const { return m_workFolder; }
    // A path inside the work folder, as a narrow text.
    std::string WorkPath(const std::string &name) const { return (m_workFolder / name).string(); }

private:
    std::unique_ptr<IsolatedEnvironment> m_environment;
    std::filesystem::path m_workFolder;
};

// The temporary folder the test program started with, before any test pointed TMPDIR into its own
// folder: the place for what the program makes once and shares between its tests, which must outlive
// each test's isolated folder.
const std::filesystem::path &ProgramTemporaryFolder();

// The download folder the desktop names in its user folders file ($XDG_CONFIG_HOME/user-dirs.dirs), as a
// desktop writes it (a path, or "$HOME/..."); an empty text removes the file. False when it cannot be written.
bool SetDesktopDownloadFolder(const std::string &folder);

// Reads a whole file as bytes; an empty string when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path &path);
// Writes bytes to a file, replacing it; false on failure.
bool WriteFileBytes(const std::filesystem::path &path, const std::string &bytes);
// File content of every byte value whose pattern does not repeat every 256 bytes, so a misplaced
// block shows.
std::string PatternBytes(std::size_t size);

} // namespace testsupport
