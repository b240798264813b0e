/*
 * Checks how a server's XML configuration is merged into the local one: which files are queued for
 * download, which are refused and which versions the local document ends up recording. The
 * in-process tests parse two texts, hand both documents and one set of pending lists to
 * CLoaderConfig, and then read the lists and the local document it has changed. Queueing a file
 * leaves its recorded version alone; CommitVersions writes it afterwards, and only for the items
 * it is given. The other tests run the korvand-merge program in a folder and judge its output,
 * exit code and files.
 */
#include "Korvand/ConfigDocument.h"
#include "Korvand/LoaderConfig.h"
#include "Platform/PlatformFile.h"
#include "Platform/Process.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
const std::string kFixtures = SOURCE_FOLDER "/tests/Korvand/fixtures/merge/";

std::string ReadText(const std::string &path)
{
    std::string bytes;
    int error = 0;
    platform::ReadWholeFile(platform::FilePath::Utf8(path), bytes, error);
    return bytes;
}

// A text that does not parse marks the test as failed with the parser's message, but the test goes
// on: the ASSERT macros cannot be used in a function that returns a value.
CConfigDocument Load(const std::string &text)
{
    CConfigDocument document;
    std::string error;
    EXPECT_TRUE(document.LoadBytes(text, error)) << error;
    return document;
}

// Holds everything one merge works on. The config changes the local document and the lists of this
// same object, so a test reads its results there. It is declared last, which means it is destroyed
// before the documents and lists it was built from.
struct Merge
{
    CConfigDocument local;
    CConfigDocument server;
    CPendingLists lists;
    std::unique_ptr<CLoaderConfig> config;

    Merge(const std::string &localText, const std::string &serverText)
        : local(Load(localText)), server(Load(serverText))
    {
        config = std::make_unique<CLoaderConfig>(local.Doc(), server.Doc(), lists);
    }
    // Looks in the local document, not the server's. A file that is queued but not yet committed
    // still gives its old version, or an empty text if it had none.
    std::string Version(const std::string &ruid) { return CLoaderConfig::GetFileVersion(local.Doc(), ruid); }
};

// korvand-merge on the two texts, in the test's folder; the output and the exit code (128 + a signal's
// number when one ended it).
struct MergeRun
{
    std::string output;
    // Starts at -1 so that a command that never ran cannot pass for one that ended with 0.
    int exitCode = -1;
};

// The program takes file names, so both texts are written to the folder first. With writeMerged a
// third name is passed, and the merged document is written there; without it the run only prints
// the lists.
MergeRun RunMerge(const std::filesystem::path &folder, const std::string &local, const std::string &server,
                  const std::string &function, bool writeMerged = false)
{
    testsupport::WriteFileBytes(folder / "local.xml", local);
    testsupport::WriteFileBytes(folder / "server.xml", server);
    MergeRun run;
    platform::ShellCommandFailure failure{};
    int error = 0;
    // The quotes keep a space in either folder from splitting the command. If the cd fails, &&
    // skips the merge and the exit code is that of the cd.
    const std::string command = "cd '" + folder.string() +
                                "' && '" PROGRAM_FOLDER "/korvand-merge' local.xml server.xml " + function +
                                (writeMerged ? " merged.xml" : "");
    EXPECT_TRUE(platform::RunShellCommand(command, run.output, &run.exitCode, failure, error));
    return run;
}

// Wraps file entries in the smallest configuration that reaches them: function f names module M,
// whose folder D is called mod. A file named b is therefore queued as mod\b.
std::string Server(const std::string &files)
{
    return "<Root><Func name=\"f\" moduleRUID=\"M\"/><Module ruid=\"M\" dir=\"D\"/><Dir ruid=\"D\" name=\"mod\">" +
           files + "</Dir></Root>";
}
} // namespace

TEST(LoaderConfig, FixtureMergeMatchesGoldenListsAndDocument)
{
    Merge merge(ReadText(kFixtures + "local.xml"), ReadText(kFixtures + "server.xml"));
    std::string module;
    ASSERT_TRUE(MergeFunction(*merge.config, merge.server.Doc(), "report", module));
    // DescribeLists gives no line for the module, while the golden text, which is also the
    // command's whole output, begins with one. It is put in front here so that one fixture serves
    // both tests.
    EXPECT_EQ("module " + module + "\n" + DescribeLists(merge.lists), ReadText(kFixtures + "expected-lists.txt"));
    // Handing the queued items back as the arrived ones leaves the document as it is after a run
    // in which each download succeeded.
    merge.config->CommitVersions(QueuedItems(merge.lists));
    EXPECT_EQ(merge.local.Bytes(), ReadText(kFixtures + "expected-merged.xml"));
}

TEST(LoaderConfig, MergeCommandPrintsTheLists)
{
    std::string output;
    int exitCode = -1;
    platform::ShellCommandFailure failure{};
    int error = 0;
    const std::string command =
        "cd '" + kFixtures + "' && '" PROGRAM_FOLDER "/korvand-merge' local.xml server.xml report";
    // This runs in the fixtures folder itself, so no name for a merged document is passed.
    ASSERT_TRUE(platform::RunShellCommand(command, output, &exitCode, failure, error));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(output, ReadText(kFixtures + "expected-lists.txt"));
}

TEST(LoaderConfig, VersionsCompareNumberByNumber)
{
    // The parts between the dots are compared as numbers from the left: 1.9 to 1.10 is an upgrade
    // because 9 is less than 10, although 1.10 sorts first as text. An extra part makes a version
    // newer (1.0 to 1.0.1), no version is older than 1, and equal versions queue nothing. Parts
    // that are not numbers are still ordered, so abc to abd downloads and abd to abc does not.
    struct Case
    {
        const char *local;
        const char *server;
        bool download;
    } cases[] = {{"2.0", "2.1", true},   {"10", "9", false},    {"9", "10", true}, {"1.9", "1.10", true},
                 {"1.10", "1.9", false}, {"3.0", "3.0", false}, {"", "1", true},   {"1.0", "1.0.1", true},
                 {"abc", "abd", true},   {"abd", "abc", false}};
    for (const Case &c : cases)
    {
        // Each case needs its own merge, because a file once queued counts as current until the
        // merge ends.
        Merge merge(std::string("<Root><Dir ruid=\"D\" name=\"mod\"><File ruid=\"F\" fileName=\"f\" version=\"") +
                        c.local + "\"/></Dir></Root>",
                    Server(std::string("<File ruid=\"F\" fileName=\"f\" version=\"") + c.server + "\"/>"));
        EXPECT_EQ(merge.config->QueueDownload("F"), c.download ? 1 : 0) << c.local << " -> " << c.server;
    }
}

TEST(LoaderConfig, NewVersionIsRecordedOnlyForFilesThatArrived)
{
    Merge merge(
        "<Root><Dir ruid=\"D\" name=\"mod\"><File ruid=\"A\" fileName=\"a\" version=\"1\"/></Dir></Root>",
        Server("<File ruid=\"A\" fileName=\"a\" version=\"2\"/><File ruid=\"B\" fileName=\"b\" version=\"3\"/>"));
    std::string module;
    ASSERT_TRUE(MergeFunction(*merge.config, merge.server.Doc(), "f", module));
    // Both files are due: A is at 1 locally and at 2 on the server, and B is unknown locally.
    ASSERT_EQ(merge.lists.downloadFiles.size(), 2u);
    // Queueing has not touched the versions, so a run that is cut short here would find both files
    // outdated again.
    EXPECT_EQ(merge.Version("A"), "1");
    EXPECT_EQ(merge.Version("B"), "");
    // An arrived file is named by the text of its queue item, source and target joined by a colon,
    // not by its ruid.
    const std::vector<std::string> arrived{"mod\\b:mod\\b"};
    merge.config->CommitVersions(arrived);
    EXPECT_EQ(merge.Version("A"), "1"); // did not arrive: tried again next time
    EXPECT_EQ(merge.Version("B"), "3");
}

TEST(LoaderConfig, PathsLeavingTheProgramFolderAreRefused)
{
    // Covers parent steps and absolute paths with either slash, a drive letter and a bare colon,
    // which is also the character that separates source and target in a queue item. In a/../../x
    // the parent steps come after a harmless first part, so looking at the start of the name would
    // not be enough.
    const char *names[] = {"../x", "..\\x", "/etc/x", "\\etc\\x", "C:\\x", "a/../../x", "a:b"};
    for (const char *name : names)
    {
        Merge merge("<Root/>", Server(std::string("<File ruid=\"F\" fileName=\"") + name + "\" version=\"1\"/>"));
        EXPECT_EQ(merge.config->QueueDownload("F"), 0) << name;
        EXPECT_TRUE(merge.lists.downloadFiles.empty()) << name;
        EXPECT_EQ(merge.lists.refused.size(), 1u) << name;
        // A refused file gets no entry in the local document either, so nothing there suggests
        // that it was installed.
        EXPECT_FALSE(CLoaderConfig::FindFile(merge.local.Doc(), "F")) << name;
    }
    // The target name is checked as well as the source name: fileName is acceptable here, and the
    // rename alone causes the refusal.
    Merge renamed("<Root/>", Server("<File ruid=\"F\" fileName=\"ok\" rename=\"../../etc/passwd\" version=\"1\"/>"));
    EXPECT_EQ(renamed.config->QueueDownload("F"), 0);
}

TEST(LoaderConfig, NamesAreBoundNotSplicedIntoQueries)
{
    Merge merge("<Root/>", "<Root><Func name=\"a\" moduleRUID=\"M\"/><Module ruid=\"M\"/></Root>");
    std::string module;
    // The first name would close a double-quoted XPath string and the second a single-quoted one.
    // Pasted into a query, either would match function a, so a false result shows that names are
    // compared as plain values. The plain name below succeeds, which rules out a query that never
    // finds anything.
    EXPECT_FALSE(MergeFunction(*merge.config, merge.server.Doc(), "x\" or \"1\"=\"1", module));
    EXPECT_FALSE(MergeFunction(*merge.config, merge.server.Doc(), "x'] | //Func[@name='a", module));
    EXPECT_TRUE(MergeFunction(*merge.config, merge.server.Doc(), "a", module));
}

TEST(LoaderConfig, RenamedFileAndNeverUpgradedFiles)
{
    Merge merge("<Root/>",
                "<Root><Dir ruid=\"D\" name=\"bin\"><File ruid=\"R\" fileName=\"old.dll\" rename=\"new.dll\" "
                "version=\"1\"/><File ruid=\"N\" fileName=\"n\" needupgrade=\"0\" version=\"4\"/>"
                "<File ruid=\"S\" fileName=\"s\" src=\"setup\" version=\"4\"/></Dir></Root>");
    EXPECT_EQ(merge.config->QueueDownload("R"), 1);
    // The source part keeps the server's fileName and the target part takes the rename, both
    // inside the folder's name.
    EXPECT_EQ(merge.lists.downloadFiles.at(0).text, "bin\\old.dll:bin\\new.dll");
    // The local entry is stored under the new name, the one the file has on disk.
    EXPECT_EQ(CLoaderConfig::GetFileName(merge.local.Doc(), "R"), "new.dll");
    EXPECT_EQ(merge.config->QueueDownload("N"), 0);
    EXPECT_EQ(merge.config->QueueDownload("S"), 0);
    // N was not queued, yet it has an entry. An entry in the local document is therefore no proof
    // that the file was fetched; the recorded version is.
    EXPECT_TRUE(CLoaderConfig::FindFile(merge.local.Doc(), "N"));
    EXPECT_EQ(merge.Version("S"), "");
    EXPECT_EQ(merge.config->QueueDownload("R"), 0); // queued already: current for the rest of the merge
    EXPECT_EQ(merge.lists.downloadFiles.size(), 1u);
}

TEST(LoaderConfig, ModuleReferenceCycleIsMergedOnce)
{
    // A refers to B, and B refers back to A and to itself, so a walk that did not remember visited
    // modules would never end.
    Merge merge("<Root/>", "<Root><Module ruid=\"A\" dir=\"DA\" refmodules=\"B\"/><Module ruid=\"B\" dir=\"DB\" "
                           "refmodules=\"A,B\"/><Dir ruid=\"DA\" name=\"a\"><File ruid=\"FA\" fileName=\"fa\" "
                           "version=\"1\"/></Dir><Dir ruid=\"DB\" name=\"b\"><File ruid=\"FB\" fileName=\"fb\" "
                           "version=\"1\"/></Dir></Root>");
    // There is no Func element here, so the two steps are called on the module directly instead of
    // through MergeFunction.
    merge.config->MergeModule("A");
    merge.config->MergeModuleFiles("A");
    ASSERT_EQ(merge.lists.downloadFiles.size(), 2u);
    // The module's own folder comes before those of the modules it refers to.
    EXPECT_EQ(merge.lists.downloadFiles[0].text, "a\\fa:a\\fa");
    EXPECT_EQ(merge.lists.downloadFiles[1].text, "b\\fb:b\\fb");
}

class LoaderConfigFiles : public testsupport::IsolatedTest
{
};

TEST_F(LoaderConfigFiles, DeeplyNestedFoldersAreRefusedWithAMessage)
{
    std::string open;
    std::string close;
    // The closing tags are all alike, so both texts can grow at their ends. The module names D0,
    // the outermost folder, and the only file lies at the very bottom.
    for (int level = 0; level < 50000; ++level)
    {
        open += "<Dir ruid=\"D" + std::to_string(level) + "\" name=\"d\">";
        close += "</Dir>";
    }
    const std::string local = "<Root/>";
    const MergeRun run = RunMerge(WorkFolder(), local,
                                  "<Root><Func name=\"f\" moduleRUID=\"M\"/><Module ruid=\"M\" dir=\"D0\"/>" + open +
                                      "<File ruid=\"F\" fileName=\"f\" version=\"1\"/>" + close + "</Root>",
                                  "f", true);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("nested deeper than 256 levels"), std::string::npos) << run.output;
    // The refusal comes before anything is written: the local file keeps its bytes, and merged.xml
    // is missing although this run asked for it.
    EXPECT_EQ(testsupport::ReadFileBytes(WorkFolder() / "local.xml"), local);
    EXPECT_FALSE(std::filesystem::exists(WorkFolder() / "merged.xml"));

    // 256 levels in all (Root, 254 folders, the file) are still a configuration.
    open.clear();
    close.clear();
    for (int level = 0; level < 254; ++level)
    {
        open += "<Dir ruid=\"D" + std::to_string(level) + "\" name=\"d\">";
        close += "</Dir>";
    }
    const MergeRun fits = RunMerge(WorkFolder(), local,
                                   "<Root><Func name=\"f\" moduleRUID=\"M\"/><Module ruid=\"M\" dir=\"D0\"/>" + open +
                                       "<File ruid=\"F\" fileName=\"f\" version=\"1\"/>" + close + "</Root>",
                                   "f");
    // Only the start of the output is shown on failure, to keep the message readable.
    EXPECT_EQ(fits.exitCode, 0) << fits.output.substr(0, 300);
}

TEST_F(LoaderConfigFiles, ALongChainOfModuleReferencesIsWalkedToItsEnd)
{
    // Every tenth module has a folder with a file of its own.
    const int count = 100000;
    std::string server = "<Root><Func name=\"f\" moduleRUID=\"M0\"/>";
    std::string folders;
    for (int module = 0; module < count; ++module)
    {
        const std::string number = std::to_string(module);
        server += "<Module ruid=\"M" + number + "\"";
        // Each module refers to the next and the last one to none, which gives a chain of 100000
        // references.
        if (module + 1 < count)
            server += " refmodules=\"M" + std::to_string(module + 1) + "\"";
        // This picks modules 9, 19 and so on up to 99999. The last module of the chain has a file,
        // so its line in the output proves that the walk got there.
        if (module % 10 == 9)
        {
            server += " dir=\"D" + number + "\"";
            folders += "<Dir ruid=\"D" + number + "\" name=\"d" + number + "\"><File ruid=\"F" + number +
                       "\" fileName=\"f\" version=\"1\"/></Dir>";
        }
        server += "/>";
    }
    const MergeRun run = RunMerge(WorkFolder(), "<Root/>", server + folders + "</Root>", "f");
    EXPECT_EQ(run.exitCode, 0);
    // One line for the module and 100000 / 10 = 10000 download lines make 10001.
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1 + count / 10);
    EXPECT_EQ(run.output.rfind("module M0\ndownload d9\\f:d9\\f\n", 0), 0u);
    const std::string last = "download d99999\\f:d99999\\f\n";
    // The smaller of the two sizes is subtracted because an output shorter than the expected line
    // would otherwise wrap the unsigned start position and make substr throw.
    EXPECT_EQ(run.output.substr(run.output.size() - std::min(run.output.size(), last.size())), last);
}

TEST_F(LoaderConfigFiles, MergedDocumentRecordsOnlyVersionsOfQueuedFiles)
{
    // The setup package's module names a folder the server lacks: the package is not queued.
    const MergeRun run = RunMerge(WorkFolder(), "<Root/>",
                                  "<Root><Func name=\"f\" moduleRUID=\"M\"/><Module ruid=\"M\" dir=\"NONE\" "
                                  "setupfile=\"S\"/><Dir ruid=\"D\" name=\"d\"><File ruid=\"S\" fileName=\"s.sh\" "
                                  "version=\"4\"/></Dir></Root>",
                                  "f", true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "module M\n");
    CConfigDocument merged;
    std::string error;
    ASSERT_TRUE(merged.LoadFile((WorkFolder() / "merged.xml").string(), error)) << error;
    // The entry has to exist, or the empty version checked next would prove nothing.
    ASSERT_TRUE(CLoaderConfig::FindFile(merged.Doc(), "S"));
    EXPECT_EQ(CLoaderConfig::GetFileVersion(merged.Doc(), "S"), "");
}

TEST(LoaderConfig, SetupPackageInAMergedFolderIsQueuedOnce)
{
    // S is reachable twice, as a file of the module's folder and as the module's setup package. It
    // must appear only as a setup line, which gives source, target and folder, and not as a
    // download as well.
    Merge merge("<Root/>", "<Root><Module ruid=\"M\" dir=\"D\" setupfile=\"S\"/><Dir ruid=\"D\" name=\"mod\">"
                           "<File ruid=\"S\" fileName=\"s.sh\" version=\"2\"/></Dir></Root>");
    merge.config->MergeModule("M");
    merge.config->MergeModuleFiles("M");
    EXPECT_EQ(DescribeLists(merge.lists), "setup mod\\s.sh:mod\\s.sh mod\n");
}

TEST(LoaderConfig, EmptyFileAndFolderNamesAreRefused)
{
    // The name can be empty in several places: the file name empty or absent, a rename that ends
    // in a separator and so names no file, a folder at the top or further down, and a file
    // directly under the root. Each is refused exactly once.
    const char *entries[] = {
        "<Dir ruid=\"D\" name=\"mod\"><File ruid=\"F\" fileName=\"\" version=\"1\"/></Dir>",
        "<Dir ruid=\"D\" name=\"mod\"><File ruid=\"F\" version=\"1\"/></Dir>",
        "<Dir ruid=\"D\" name=\"mod\"><File ruid=\"F\" fileName=\"x\" rename=\"sub\\\" version=\"1\"/></Dir>",
        "<Dir ruid=\"D\" name=\"\"><File ruid=\"F\" fileName=\"\" version=\"1\"/></Dir>",
        "<Dir ruid=\"D\" name=\"\"><File ruid=\"F\" fileName=\"x\" version=\"1\"/></Dir>",
        ("<Dir ruid=\"D\" name=\"mod\"><Dir ruid=\"E\" name=\"\"><File ruid=\"F\" fileName=\"x\" "
         "version=\"1\"/></Dir></Dir>"),
        "<File ruid=\"F\" fileName=\"\" version=\"1\"/>",
    };
    for (const char *entry : entries)
    {
        Merge merge("<Root/>", std::string("<Root>") + entry + "</Root>");
        EXPECT_EQ(merge.config->QueueDownload("F"), 0) << entry;
        EXPECT_TRUE(merge.lists.downloadFiles.empty()) << entry;
        EXPECT_EQ(merge.lists.refused.size(), 1u) << entry;
    }
}
