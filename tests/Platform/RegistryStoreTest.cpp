/*
 * Tests the registry store, which keeps a file in registry-editor text form for each root key, and
 * the registry-tool program that works on the same files. The fixture points the store at the
 * test's own configuration folder; values then go in through the store, the tool or an import and
 * are read back through another of these routes, which shows that the files and not a process's
 * memory hold the truth. Further tests cover concurrent writers, the encodings of imported files,
 * and the rule that a failed import or a damaged file leaves the stored data as it was.
 */
#include "Platform/RegistryStore.h"
#include "Platform/CodePage.h"
#include "Platform/Process.h"
#include "tests/Platform/ChildProcess.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

using platform::RegistryRoot;
using platform::RegistryStore;
using platform::RegistryValue;

namespace
{

// This test program is built with GBK narrow literals; the store speaks UTF-8.
std::string Utf8(const char8_t *text)
{
    // A u8 literal keeps its UTF-8 bytes whatever the narrow character set is, so the cast is
    // enough. The text ends at the first zero byte.
    return reinterpret_cast<const char *>(text);
}

// Runs registry-tool with the arguments; its exit code, and its output in the out text.
int RunTool(const std::vector<std::string> &arguments, std::string *output = nullptr)
{
    std::vector<std::string> command = {REGISTRY_TOOL};
    command.insert(command.end(), arguments.begin(), arguments.end());
    int ends[2];
    // Close-on-exec matters because RunTool is also called from two threads at once: a tool
    // started by the other thread would otherwise inherit this write end and hold back the end of
    // file here.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    platform::SpawnStreams streams;
    streams.output = ends[1];
    pid_t pid = 0;
    int error = 0;
    const bool started = platform::SpawnProgram(command, streams, pid, error);
    ::close(ends[1]);
    // The parent's own write end is closed by now; while it stayed open, the loop below would
    // never see the end of the output.
    std::string text;
    char buffer[4096];
    ssize_t count;
    // The output is drained before the wait, since a tool that filled the pipe could not finish
    // while nobody read from it.
    while (started && (count = ::read(ends[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(count));
    ::close(ends[0]);
    int exitCode = -1;
    if (!started || !platform::WaitForProgram(pid, exitCode))
        return -1;
    // Reached only when the tool ran and was waited for; after a failure the caller's text keeps
    // its old content.
    if (output)
        *output = text;
    return exitCode;
}

// Gives the value's data whatever its type. The marker "<missing>" keeps an absent value apart
// from one that holds an empty text.
std::string ReadText(const RegistryStore &store, RegistryRoot root, const std::string &key, const std::string &name)
{
    RegistryValue value;
    if (!store.ReadValue(root, key, name, value))
        return "<missing>";
    return value.data;
}

// Gives each test a store of its own. The base class has to set up the environment first, because
// the default constructor takes its folder from there.
class RegistryStoreTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_store = RegistryStore(); // the store of the test's own configuration folder
    }

    // Constructed before SetUp runs, so this first store is a placeholder that SetUp replaces.
    RegistryStore m_store{""};
};

TEST_F(RegistryStoreTest, KeepsItsFilesPerRootKeyInTheConfigurationFolder)
{
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::CurrentUser, "Software\\TivraSoft\\Reader",
                                   RegistryValue::Text("Name", "value")));
    const char *config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(m_store.RootFile(RegistryRoot::CurrentUser),
              std::string(config) + "/TivraSoft/registry/HKEY_CURRENT_USER.reg");
    const std::string file = testsupport::ReadFileBytes(m_store.RootFile(RegistryRoot::CurrentUser));
    EXPECT_EQ(file.rfind("Windows Registry Editor Version 5.00\n", 0), 0u) << file;
    // Backslashes in the key line stand single, while in value texts they are doubled, as the
    // import samples show.
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\TivraSoft\\Reader]\n\"Name\"=\"value\"\n"), std::string::npos)
        << file;
    // The same path under another root is another key.
    EXPECT_FALSE(m_store.KeyExists(RegistryRoot::LocalMachine, "Software\\TivraSoft\\Reader"));
}

TEST_F(RegistryStoreTest, ValuesWrittenHereAreReadBackByAnotherProcess)
{
    const std::string key = "Software\\TivraSoft\\FormSetup";
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::LocalMachine, key, RegistryValue::Text("Site", Utf8(u8"中文站点"))));
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::LocalMachine, key, RegistryValue::Dword("PageRecordCount", 1234)));
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::LocalMachine, key,
                                   RegistryValue::Text("Path", "%HOME%\\data", platform::kRegExpandString)));

    std::string output;
    // Asked for as "site" though written as "Site": value names are found without regard to case.
    // The root is accepted under both its long and its short name.
    EXPECT_EQ(RunTool({"read", "HKEY_LOCAL_MACHINE", key, "site"}, &output), 0);
    EXPECT_EQ(output, Utf8(u8"中文站点"));
    EXPECT_EQ(RunTool({"read", "HKLM", key, "PageRecordCount"}, &output), 0);
    // The tool prints a number in decimal.
    EXPECT_EQ(output, "1234");
    EXPECT_EQ(RunTool({"read", "HKLM", key, "Path"}, &output), 0);
    // The variable reference comes back as it was stored, without being expanded.
    EXPECT_EQ(output, "%HOME%\\data");
    // An absent value ends the tool with 1, which sets it apart from an empty value.
    EXPECT_EQ(RunTool({"read", "HKLM", key, "Absent"}, &output), 1);

    ASSERT_EQ(RunTool({"write", "HKCU", "Software\\Other", "Greeting", "hello"}), 0);
    // Now the other way round: the tool wrote the value and this process has to see it, again
    // under names in different case.
    EXPECT_EQ(ReadText(m_store, RegistryRoot::CurrentUser, "software\\other", "GREETING"), "hello");
}

TEST_F(RegistryStoreTest, TextsOfEveryKindSurviveTheFile)
{
    // Texts that are hard to carry in a quoted line: quotes, backslashes, line breaks and zero
    // bytes. Those with zero bytes are built with a length, since the constructor would otherwise
    // stop at the first zero. Zeros at the end belong to the text and must not be taken for a
    // terminator and dropped.
    const std::vector<std::string> texts = {"",
                                            "plain",
                                            "quote \" and backslash \\ and \\\"",
                                            "line one\r\nline two",
                                            std::string("zero\0byte", 9),
                                            std::string("ab\0", 3),
                                            std::string("\0\0", 2),
                                            "ends with backslash\\",
                                            Utf8(u8"中文 and ascii")};
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // The index makes the name, so the second loop can match each stored value with its source
        // text.
        const std::string name = "v" + std::to_string(i);
        ASSERT_TRUE(m_store.WriteValue(RegistryRoot::CurrentUser, "Texts", RegistryValue::Text(name, texts[i])));
        ASSERT_TRUE(m_store.WriteValue(RegistryRoot::CurrentUser, "Expandable",
                                       RegistryValue::Text(name, texts[i], platform::kRegExpandString)));
    }
    RegistryStore other; // reads the files afresh
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const std::string name = "v" + std::to_string(i);
        EXPECT_EQ(ReadText(other, RegistryRoot::CurrentUser, "Texts", name), texts[i]) << i;
        RegistryValue value;
        ASSERT_TRUE(other.ReadValue(RegistryRoot::CurrentUser, "Expandable", name, value));
        EXPECT_EQ(value.type, platform::kRegExpandString);
        EXPECT_EQ(value.data, texts[i]) << i;
    }
}

TEST_F(RegistryStoreTest, EnumeratesSubkeysAndValues)
{
    const RegistryRoot root = RegistryRoot::CurrentUser;
    ASSERT_TRUE(m_store.CreateKey(root, "Software\\Vendor\\beta"));
    // The keys on the way, Alpha and Deep, come into being along with the deepest one.
    ASSERT_TRUE(m_store.CreateKey(root, "Software\\Vendor\\Alpha\\Deep\\Deeper"));
    ASSERT_TRUE(m_store.WriteValue(root, "Software\\Vendor\\Gamma", RegistryValue::Text("x", "1")));
    ASSERT_TRUE(m_store.WriteValue(root, "Software\\Vendor", RegistryValue::Text("Zeta", "z")));
    ASSERT_TRUE(m_store.WriteValue(root, "Software\\Vendor", RegistryValue::Dword("Count", 3)));
    ASSERT_TRUE(m_store.WriteValue(root, "Software\\Vendor", RegistryValue::Text("", "default")));
    // Names the same value as "Zeta" above, so it replaces the data and adds no fourth value.
    ASSERT_TRUE(m_store.WriteValue(root, "Software\\Vendor", RegistryValue::Text("ZETA", "replaced")));

    std::vector<std::string> names;
    ASSERT_TRUE(m_store.ReadSubKeys(root, "SOFTWARE\\VENDOR", names));
    // Sorted without regard to case; by byte value the capital G of Gamma would come before beta.
    // The names keep the spelling they were created with.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
    ASSERT_TRUE(m_store.ReadSubKeys(root, "", names));
    // An empty key means the root itself.
    EXPECT_EQ(names, std::vector<std::string>{"Software"});
    ASSERT_TRUE(m_store.ReadSubKeys(root, "Software\\Vendor\\beta", names));
    // A key without subkeys is a success with an empty list, while a missing key is a failure.
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(m_store.ReadSubKeys(root, "Software\\Missing", names));

    std::vector<RegistryValue> values;
    ASSERT_TRUE(m_store.ReadValues(root, "Software\\Vendor", values));
    ASSERT_EQ(values.size(), 3u);
    // Values come in the order in which they were first written, and the replaced one keeps both
    // its place and its first spelling.
    EXPECT_EQ(values[0].name, "Zeta");
    EXPECT_EQ(values[0].data, "replaced");
    EXPECT_EQ(values[1].name, "Count");
    EXPECT_EQ(values[1].DwordValue(), 3u);
    // The empty name is the key's default value.
    EXPECT_EQ(values[2].name, "");
    EXPECT_FALSE(m_store.ReadValues(root, "Software\\Missing", values));

    EXPECT_TRUE(m_store.DeleteValue(root, "Software\\Vendor", "zeta"));
    EXPECT_FALSE(m_store.DeleteValue(root, "Software\\Vendor", "zeta"));
    EXPECT_TRUE(m_store.DeleteKey(root, "Software\\Vendor\\Alpha"));
    // Deleting a key takes everything below it along, but leaves its sibling beta.
    EXPECT_FALSE(m_store.KeyExists(root, "Software\\Vendor\\Alpha\\Deep"));
    EXPECT_TRUE(m_store.KeyExists(root, "Software\\Vendor\\beta"));
    // A root key cannot be deleted.
    EXPECT_FALSE(m_store.DeleteKey(root, ""));
}

TEST_F(RegistryStoreTest, ConcurrentWritersFromTwoProcessesLoseNothing)
{
    // Two tools and this process write to one key at once, under the prefixes a, b and c. A write
    // has to change the file as it is at that moment; a writer that saved an older copy would wipe
    // out what the others had added.
    const int perWriter = 40;
    const std::string key = "Software\\Shared";
    int firstResult = -1;
    int secondResult = -1;
    // RunTool blocks until its tool ends, so each call gets a thread. The results are read only
    // after the joins.
    std::thread first([&] { firstResult = RunTool({"write-many", "HKCU", key, "a", std::to_string(perWriter)}); });
    std::thread second([&] { secondResult = RunTool({"write-many", "HKCU", key, "b", std::to_string(perWriter)}); });
    for (int i = 0; i < perWriter; ++i)
        ASSERT_TRUE(
            m_store.WriteValue(RegistryRoot::CurrentUser, key, RegistryValue::Dword("c" + std::to_string(i), i)));
    first.join();
    second.join();
    ASSERT_EQ(firstResult, 0);
    ASSERT_EQ(secondResult, 0);

    std::vector<RegistryValue> values;
    ASSERT_TRUE(m_store.ReadValues(RegistryRoot::CurrentUser, key, values));
    // Three writers with 40 values make 120. The count shows that nothing was added twice, and the
    // loop below shows that no value was lost or mixed up.
    EXPECT_EQ(values.size(), static_cast<size_t>(3 * perWriter));
    for (const char *prefix : {"a", "b", "c"})
    {
        for (int i = 0; i < perWriter; ++i)
        {
            RegistryValue value;
            ASSERT_TRUE(m_store.ReadValue(RegistryRoot::CurrentUser, key, prefix + std::to_string(i), value))
                << prefix << i;
            EXPECT_EQ(value.DwordValue(), static_cast<uint32_t>(i));
        }
    }
}

// The same content in both registry-editor forms.
const char *const kVersion5Sample = "Windows Registry Editor Version 5.00\r\n"
                                    "\r\n"
                                    "; made by hand\r\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TivraSoft\\Desktops\\D1]\r\n"
                                    "\"Name\"=\"%s\"\r\n"
                                    "\"Port\"=dword:00001f90\r\n"
                                    "@=\"default text\"\r\n"
                                    "\"Home\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n"
                                    "\"Blob\"=hex:01,02,\\\r\n"
                                    "  03,04\r\n"
                                    "\r\n"
                                    "[HKEY_CURRENT_USER\\Software\\TivraSoft]\r\n"
                                    "\"Quoted\"=\"say \\\"hi\\\" to C:\\\\temp\"\r\n";

// The older form differs in its header and in hex(2): it spells %HOME% with one byte per
// character, where version 5 uses two-byte UTF-16 units. Both end with a zero character that is
// not part of the text.
const char *const kVersion4Sample = "REGEDIT4\r\n"
                                    "\r\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TivraSoft\\Desktops\\D1]\r\n"
                                    "\"Name\"=\"%s\"\r\n"
                                    "\"Port\"=dword:00001f90\r\n"
                                    "@=\"default text\"\r\n"
                                    "\"Home\"=hex(2):25,48,4f,4d,45,25,00\r\n"
                                    "\"Blob\"=hex:01,02,\\\r\n"
                                    "  03,04\r\n"
                                    "\r\n"
                                    "[HKEY_CURRENT_USER\\Software\\TivraSoft]\r\n"
                                    "\"Quoted\"=\"say \\\"hi\\\" to C:\\\\temp\"\r\n";

// Puts the name in place of the first %s. The pattern must contain one, since replace throws when
// find comes back empty-handed.
std::string Fill(const char *pattern, const std::string &name)
{
    std::string text = pattern;
    text.replace(text.find("%s"), 2, name);
    return text;
}

// Builds the bytes of a UTF-16 file with its byte order mark, FF FE. The low byte of a unit goes
// first, so U+4E2D becomes 2D 4E. A failed conversion is recorded as a test failure but does not
// stop the caller.
std::string Utf16LittleEndianWithMark(const std::string &utf8)
{
    std::u16string wide;
    EXPECT_TRUE(platform::Utf8ToUtf16(utf8, wide));
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : wide)
    {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// One imported file; the label appears in failure messages, where the raw bytes would be hard to
// read.
struct ImportCase
{
    const char *label;
    std::string bytes;
};

TEST_F(RegistryStoreTest, ImportsBothFormsInEveryEncoding)
{
    const std::string name = Utf8(u8"图书馆桌面");
    std::string gbkName;
    ASSERT_TRUE(platform::Utf8ToAnsi(name, gbkName));
    // The two REGEDIT4 files have the same header and no mark, so whether the name is GBK or UTF-8
    // must be told from the bytes themselves.
    const std::vector<ImportCase> cases = {
        {"version 5, UTF-16 with a mark", Utf16LittleEndianWithMark(Fill(kVersion5Sample, name))},
        {"version 5, UTF-8 with a mark", "\xEF\xBB\xBF" + Fill(kVersion5Sample, name)},
        {"REGEDIT4, GBK", Fill(kVersion4Sample, gbkName)},
        {"REGEDIT4, UTF-8", Fill(kVersion4Sample, name)},
    };
    int index = 0;
    for (const ImportCase &sample : cases)
    {
        SCOPED_TRACE(sample.label);
        // A folder of its own for each case, so that values left by an earlier import cannot make
        // a later one pass.
        RegistryStore store(WorkPath("store" + std::to_string(index++)));
        ASSERT_TRUE(store.ImportText(sample.bytes)) << store.LastError();
        const std::string key = "Software\\TivraSoft\\Desktops\\D1";
        // The files spell the key SOFTWARE; the lookup finds it as Software.
        EXPECT_EQ(ReadText(store, RegistryRoot::LocalMachine, key, "Name"), name);
        EXPECT_EQ(ReadText(store, RegistryRoot::LocalMachine, key, ""), "default text");
        RegistryValue value;
        ASSERT_TRUE(store.ReadValue(RegistryRoot::LocalMachine, key, "Port", value));
        // Port is written in hexadecimal: 1f90 is 4096 + 3840 + 144 = 8080.
        EXPECT_EQ(value.DwordValue(), 8080u);
        ASSERT_TRUE(store.ReadValue(RegistryRoot::LocalMachine, key, "Home", value));
        EXPECT_EQ(value.type, platform::kRegExpandString);
        // Both spellings of hex(2) give the same text, without the closing zero.
        EXPECT_EQ(value.data, "%HOME%");
        ASSERT_TRUE(store.ReadValue(RegistryRoot::LocalMachine, key, "Blob", value));
        EXPECT_EQ(value.type, platform::kRegBinary);
        // The backslash at the line's end joins the next line, so the value has four bytes and not
        // two.
        EXPECT_EQ(value.data, std::string("\x01\x02\x03\x04"));
        EXPECT_EQ(ReadText(store, RegistryRoot::CurrentUser, "Software\\TivraSoft", "Quoted"),
                  "say \"hi\" to C:\\temp");
    }
}

TEST_F(RegistryStoreTest, AnotherProcessImportsAFileWithRemovals)
{
    // The value sits in a subkey, so removing Software\Old shows that a removal reaches below the
    // named key.
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::CurrentUser, "Software\\Old\\Sub", RegistryValue::Text("a", "1")));
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::CurrentUser, "Software\\Keep", RegistryValue::Text("gone", "1")));
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::CurrentUser, "Software\\Keep", RegistryValue::Text("stays", "2")));
    const std::string file = WorkPath("client.reg");
    // A minus before the key removes the key, and a minus in place of the data removes one value.
    // A value the file does not mention has to stay.
    ASSERT_TRUE(testsupport::WriteFileBytes(file, "Windows Registry Editor Version 5.00\n\n"
                                                  "[-HKEY_CURRENT_USER\\Software\\Old]\n\n"
                                                  "[HKEY_CURRENT_USER\\Software\\Keep]\n"
                                                  "\"gone\"=-\n"
                                                  "\"new\"=\"3\"\n"));
    ASSERT_EQ(RunTool({"import", file}), 0);
    // m_store wrote these keys itself earlier, so it must notice that the tool has since changed
    // the file.
    EXPECT_FALSE(m_store.KeyExists(RegistryRoot::CurrentUser, "Software\\Old"));
    EXPECT_EQ(ReadText(m_store, RegistryRoot::CurrentUser, "Software\\Keep", "gone"), "<missing>");
    EXPECT_EQ(ReadText(m_store, RegistryRoot::CurrentUser, "Software\\Keep", "stays"), "2");
    EXPECT_EQ(ReadText(m_store, RegistryRoot::CurrentUser, "Software\\Keep", "new"), "3");
}

TEST_F(RegistryStoreTest, AMalformedImportChangesNothing)
{
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::CurrentUser, "Software\\Keep", RegistryValue::Text("a", "1")));
    // Several texts begin with a valid change and go wrong later: "a" is set to "2" before a dword
    // of nine digits, where eight is the limit. They would show an import that applies its lines
    // as it reads them. The single byte 41 under hex(2) is half a UTF-16 unit and so no text in
    // the version 5 form.
    const std::vector<std::string> broken = {
        "",
        "not a registry file\n",
        "REGEDIT4\n\"a\"=\"value before any key\"\n",
        "REGEDIT4\n[HKEY_NOWHERE\\x]\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Keep]\n\"a\"=\"2\"\n\"b\"=dword:123456789\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Keep]\n\"a\"=\"unterminated\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Keep]\n\"a\"=hex:1g\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Keep\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\x]\n\"a\"=hex(2):41\n",
        // A whole root key is never removed, neither before nor after other changes.
        "REGEDIT4\n[-HKEY_CURRENT_USER]\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\x]\n\"b\"=\"1\"\n[-HKCU\\]\n",
    };
    for (const std::string &text : broken)
    {
        EXPECT_FALSE(m_store.ImportText(text)) << text;
        EXPECT_FALSE(m_store.LastError().empty());
    }
    // Neither the changed value nor the new key x, both of which stand before an error, may have
    // got through.
    EXPECT_EQ(ReadText(m_store, RegistryRoot::CurrentUser, "Software\\Keep", "a"), "1");
    EXPECT_FALSE(m_store.KeyExists(RegistryRoot::CurrentUser, "x"));
}

TEST_F(RegistryStoreTest, AnImportThatCannotBeWrittenForOneRootChangesNoRoot)
{
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::CurrentUser, "Software\\Keep", RegistryValue::Text("a", "1")));
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::LocalMachine, "Software\\Keep", RegistryValue::Text("b", "2")));
    // The second root's file grows past a file size limit set in a child process.
    const std::string text = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Keep]\n\"a\"=\"changed\"\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Keep]\n\"big\"=\"" +
                             std::string(128 * 1024, 'x') + "\"\n";
    // The child's exit code is 0 when the import was refused, 1 when it went through and 2 when
    // the limit could not be set. Only 0 passes.
    const int imported = platformtest::RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The text of 128 KiB for the second root cannot fit into 64 KiB. A write past the limit
        // raises SIGXFSZ, which would end the child; with the signal ignored, the write fails with
        // an error that the store can handle.
        const rlimit limit = {64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        return m_store.ImportText(text) ? 1 : 0;
    });
    EXPECT_EQ(imported, 0);
    // The first root's change would have fitted, yet it must not appear when the second root
    // fails.
    EXPECT_EQ(ReadText(m_store, RegistryRoot::CurrentUser, "Software\\Keep", "a"), "1");
    EXPECT_EQ(ReadText(m_store, RegistryRoot::LocalMachine, "Software\\Keep", "big"), "<missing>");
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(m_store.Folder()))
        names.push_back(entry.path().filename().string());
    // The folder is listed in no particular order. After sorting, the exact list shows that the
    // failed import left no half-written file behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".lock", "HKEY_CURRENT_USER.reg", "HKEY_LOCAL_MACHINE.reg"}));

    // The limit applied to the child alone, so the same text now goes in. That shows that the text
    // itself is valid and that the failed attempt left nothing that blocks a later one.
    ASSERT_TRUE(m_store.ImportText(text)) << m_store.LastError();
    EXPECT_EQ(ReadText(m_store, RegistryRoot::CurrentUser, "Software\\Keep", "a"), "changed");
}

TEST_F(RegistryStoreTest, ADamagedStoreFileIsNeitherReadNorOverwritten)
{
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::CurrentUser, "Software\\Keep", RegistryValue::Text("a", "1")));
    const std::string path = m_store.RootFile(RegistryRoot::CurrentUser);
    const std::string damaged =
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Keep]\n\"a\"=???\n";
    // Replaces the file behind the store's back; the store has to go by the new content and not by
    // what it wrote before.
    ASSERT_TRUE(testsupport::WriteFileBytes(path, damaged));
    EXPECT_EQ(ReadText(m_store, RegistryRoot::CurrentUser, "Software\\Keep", "a"), "<missing>");
    // A write saves the root's whole file, so going ahead without having understood the old
    // content would lose it. The write is refused, and the error names the line of the bad value,
    // the third.
    EXPECT_FALSE(m_store.WriteValue(RegistryRoot::CurrentUser, "Software\\Keep", RegistryValue::Text("b", "2")));
    EXPECT_NE(m_store.LastError().find("line 3"), std::string::npos) << m_store.LastError();
    EXPECT_EQ(testsupport::ReadFileBytes(path), damaged);
    // Other root keys live in their own files and are not affected.
    EXPECT_TRUE(m_store.WriteValue(RegistryRoot::LocalMachine, "Software\\Keep", RegistryValue::Text("b", "2")));
}

TEST_F(RegistryStoreTest, RefusesValuesThatDoNotSuitTheirType)
{
    RegistryValue badDword;
    badDword.name = "n";
    badDword.type = platform::kRegDword;
    // Two bytes, where a dword takes four.
    badDword.data = "12";
    EXPECT_FALSE(m_store.WriteValue(RegistryRoot::CurrentUser, "k", badDword));
    // These bytes are a GBK character and not valid UTF-8.
    EXPECT_FALSE(m_store.WriteValue(RegistryRoot::CurrentUser, "k", RegistryValue::Text("n", "\xB1\xED")));
    EXPECT_FALSE(m_store.WriteValue(RegistryRoot::CurrentUser, std::string(300, 'k'), RegistryValue::Text("n", "v")));
    // A refused write must not leave an empty key behind.
    EXPECT_FALSE(m_store.KeyExists(RegistryRoot::CurrentUser, "k"));

    // Names that the store file could not carry: a line break or a zero byte would split or cut the
    // line, a byte that is not UTF-8 would make the whole file read as another encoding.
    ASSERT_TRUE(m_store.WriteValue(RegistryRoot::CurrentUser, "Kept", RegistryValue::Text("name", Utf8(u8"中文"))));
    for (const std::string &bad : {std::string("a\nb"), std::string("a\0b", 3), std::string("\xB1\xED")})
    {
        // The bad name is tried in three places: as a value name, as a subkey and as a key
        // directly below the root.
        EXPECT_FALSE(m_store.WriteValue(RegistryRoot::CurrentUser, "Kept", RegistryValue::Text(bad, "v")));
        EXPECT_FALSE(m_store.WriteValue(RegistryRoot::CurrentUser, "Kept\\" + bad, RegistryValue::Text("n", "v")));
        EXPECT_FALSE(m_store.CreateKey(RegistryRoot::CurrentUser, bad));
    }
    // The Chinese text would come back garbled if a refused name had reached the file and changed
    // how its encoding is read.
    EXPECT_EQ(ReadText(m_store, RegistryRoot::CurrentUser, "Kept", "name"), Utf8(u8"中文"));
    std::vector<std::string> names;
    ASSERT_TRUE(m_store.ReadSubKeys(RegistryRoot::CurrentUser, "", names));
    EXPECT_EQ(names, std::vector<std::string>{"Kept"});
}

TEST(RegistryCommandLine, RootNames)
{
    // Left unset, since ParseRegistryRoot fills it on success; it is compared only after a call
    // that succeeded.
    RegistryRoot root;
    // Full names are accepted in any case, and short forms such as HKU as well; the way back gives
    // the full name in capitals.
    ASSERT_TRUE(platform::ParseRegistryRoot("hkey_classes_root", root));
    EXPECT_EQ(root, RegistryRoot::ClassesRoot);
    ASSERT_TRUE(platform::ParseRegistryRoot("HKU", root));
    EXPECT_EQ(root, RegistryRoot::Users);
    EXPECT_FALSE(platform::ParseRegistryRoot("HKEY_SOMEWHERE", root));
    EXPECT_STREQ(platform::RegistryRootName(RegistryRoot::CurrentConfig), "HKEY_CURRENT_CONFIG");
}

} // namespace
