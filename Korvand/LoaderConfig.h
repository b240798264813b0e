#pragma once

// The loader's configuration (Root with Upgrade, Setup, Func, Module, Dir, File, ShareFile) and the merge
// of the server's copy into the local one. The merge decides file by file what must be downloaded and
// fills the pending lists that the module download works off. Attribute values are UTF-8; the items of
// the lists keep the configuration's backslashes.
//
// A file's new version is recorded in the local document only once the file has arrived
// (CommitVersions), so a failed download is tried again at the next start. Versions compare number by
// number ("10" is newer than "9"); texts that are not dotted numbers compare as texts. Paths that would
// leave the program folder ("..", absolute, drive or root components, an empty file or folder name) are
// refused, and a module that refers back to a module already being merged is skipped. A file already
// queued in this merge counts as current for the rest of it, so a setup package is fetched once.

#include <pugixml.hpp>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CLoaderLog;

// A file to fetch: "server path:local path", with the size and SHA-256 the server configuration gives
// (empty when it gives none).
struct CDownloadItem
{
    std::string text;
    std::string size;
    std::string sha256;
};

struct CPendingLists
{
    std::vector<CDownloadItem> downloadFiles;
    std::vector<std::string> copyFiles;
    // The package's download item and the name of its module's top-level folder.
    std::vector<std::pair<CDownloadItem, std::string>> setupPackages;
    // Entries of the server configuration that were refused, as "ruid: reason".
    std::vector<std::string> refused;
};

// Splits "a:b" at its first ':'; false when there is no ':'.
bool SplitTransferItem(const std::string &item, std::string &first, std::string &second);

class CLoaderConfig
{
public:
    CLoaderConfig(pugi::xml_document &local, const pugi::xml_document &server, CPendingLists &lists,
                  CLoaderLog *log = nullptr);

    int NeedUpgradeFile(const std::string &ruid, CDownloadItem &item);
    int QueueDownload(const std::string &ruid);
    void MergeModule(const std::string &ruid);
    void MergeModuleFiles(const std::string &ruid);
    void MergeDir(pugi::xml_node localParent, pugi::xml_node serverDir, const std::string &ruid);
    pugi::xml_node CopyDirChain(pugi::xml_node serverNode);

    // Writes the new versions of the items that arrived.
    void CommitVersions(const std::vector<std::string> &arrived);
    std::size_t PendingVersionCount() const { return m_pendingVersions.size(); }

    static void PrefixDirPath(pugi::xml_node node, std::string &path);
    static pugi::xml_node FindFile(const pugi::xml_document &document, const std::string &ruid);
    static std::string GetFileVersion(const pugi::xml_document &document, const std::string &ruid);
    static std::string GetFileName(const pugi::xml_document &document, const std::string &ruid);
    static void GetFilePath(const pugi::xml_document &document, const std::string &ruid, std::string &path);

    // One element found by an XPath with "$value" bound to the text (never spliced into the query).
    static pugi::xml_node Select(pugi::xml_node context, const char *xpath, const std::string &value);

    // Whether the server version is newer than the local one.
    static bool IsNewer(const std::string &server, const std::string &local);

private:
    // The server's module and the modules it refers to, directly or not, each once and depth first;
    // references to modules the server configuration lacks are left out.
    std::vector<pugi::xml_node> ServerModuleTree(const std::string &ruid);
    // Elements by ruid, the first in document order, looked up in indexes made once per merge (a search
    // of the whole document for each would make a large configuration's merge quadratic).
    using NodeIndex = std::unordered_map<std::string, pugi::xml_node>;
    void BuildIndexes();
    static pugi::xml_node Lookup(const NodeIndex &index, const std::string &ruid);
    pugi::xml_node ServerModule(const std::string &ruid);
    pugi::xml_node LocalModule(const std::string &ruid);
    pugi::xml_node ServerTopDir(const std::string &ruid);
    pugi::xml_node ServerFile(const std::string &ruid);
    pugi::xml_node LocalFile(const std::string &ruid);
    // A new Dir below the local parent, entered in the indexes.
    pugi::xml_node AppendLocalDir(pugi::xml_node parent, const std::string &ruid);
    void Refuse(const std::string &ruid, const std::string &reason);
    void Log(const std::string &text);

    struct PendingVersion
    {
        std::string item;
        pugi::xml_node file;
        std::string version;
    };

    pugi::xml_document &m_local;
    const pugi::xml_document &m_server;
    CPendingLists &m_lists;
    CLoaderLog *m_log;
    std::vector<PendingVersion> m_pendingVersions;
    // The version each file queued in this merge will have, by ruid.
    std::unordered_map<std::string, std::string> m_queuedVersions;
    bool m_indexed = false;
    NodeIndex m_serverModules;
    NodeIndex m_serverTopDirs;
    NodeIndex m_serverFiles;
    NodeIndex m_localModules;
    NodeIndex m_localTopDirs;
    NodeIndex m_localDirs;
    NodeIndex m_localFiles;
    std::unordered_set<std::string> m_queuedTexts;
};

// The ',' list of a configuration attribute, in order; an empty text gives none.
std::vector<std::string> SplitList(const std::string &text);
// A relative path of the configuration ("bin\\a.dll") when it stays inside the program folder, with '/'
// separators; empty otherwise.
std::string SafeLocalPath(const std::string &configPath);

// Finds the function in the server configuration (name bound, not spliced), then merges its module and
// the module's files. False when the function or its module is missing; module receives its ruid.
bool MergeFunction(CLoaderConfig &config, const pugi::xml_document &server, const std::string &function,
                   std::string &module);

// The items of the download list and of the setup packages: what a run would fetch.
std::vector<std::string> QueuedItems(const CPendingLists &lists);

// The lists as lines: "download ITEM [size=N] [sha256=H]", "copy ITEM", "setup ITEM FOLDER", "refused RUID: WHY".
std::string DescribeLists(const CPendingLists &lists);
