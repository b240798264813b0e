/*
 * Merges what one function needs from the server configuration into the local one and collects the
 * work this causes: files to fetch, shared files to copy, setup packages and refused entries.
 * MergeFunction finds the module, MergeModule copies the module records and picks out setup
 * packages, and MergeModuleFiles walks their folders; both send files through NeedUpgradeFile,
 * which decides by version. The indexes built on first use must follow each node added to the
 * local document. New file versions are held back until CommitVersions learns which transfers
 * arrived, so a failed download is tried again in the next run.
 */
#include "Korvand/LoaderConfig.h"

#include "Korvand/LoaderLog.h"
#include "Platform/RelativePath.h"
#include "Platform/VersionText.h"

#include <algorithm>
#include <unordered_set>

namespace
{
std::string Attribute(pugi::xml_node node, const char *name)
{
    return node.attribute(name).value();
}

// Reuses an existing attribute, so repeated merges do not pile up duplicates.
void SetAttribute(pugi::xml_node node, const char *name, const std::string &value)
{
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        attribute = node.append_attribute(name);
    attribute.set_value(value.c_str());
}

// Creates the root element when the document is empty, so a first run can merge into a
// configuration without content.
pugi::xml_node LocalRoot(pugi::xml_document &local)
{
    pugi::xml_node root = local.document_element();
    if (!root)
        root = local.append_child("Root");
    return root;
}

// Upper-case digits are refused, because CDownloader expects the hash in lower case.
bool IsSha256Text(const std::string &text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// At most 18 digits: the largest value, 999999999999999999, is below 2^63, so a later conversion
// to a 64-bit integer cannot overflow.
bool IsSizeText(const std::string &text)
{
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
} // namespace

// Keeps empty pieces between commas but not after the last: "a,,b" gives a, an empty piece and b,
// while "a," gives only a.
std::vector<std::string> SplitList(const std::string &text)
{
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = text.find(',', start);
        if (end == std::string::npos)
        {
            // A ',' at the very end adds no empty last piece.
            if (start < text.size())
                parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Returns an empty string for a path that may not be used, so callers must test for that before
// joining it to a folder. The colon is refused also because it separates the two paths of a
// transfer item.
std::string SafeLocalPath(const std::string &configPath)
{
    // "dir\\" would name the folder itself: a file's name must not be empty.
    if (configPath.find(':') != std::string::npos || configPath.empty() || configPath.back() == '\\' ||
        configPath.back() == '/')
        return {};
    return platform::NormalisedRelativePath(configPath);
}

// Splits "source:target" at the first colon, which is unambiguous because SafeLocalPath refuses
// paths containing one. Without a colon the outputs stay untouched.
bool SplitTransferItem(const std::string &item, std::string &first, std::string &second)
{
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos)
        return false;
    first = item.substr(0, colon);
    second = item.substr(colon + 1);
    return true;
}

// Works on the caller's documents and lists, which must outlive this object. The log may be null;
// Log then does nothing.
CLoaderConfig::CLoaderConfig(pugi::xml_document &local, const pugi::xml_document &server, CPendingLists &lists,
                             CLoaderLog *log)
    : m_local(local), m_server(server), m_lists(lists), m_log(log)
{
}

void CLoaderConfig::Log(const std::string &text)
{
    if (m_log)
        m_log->Entry(text);
}

// Keeps the refusal in the lists as well as in the log, so it can be reported even when there is
// no log.
void CLoaderConfig::Refuse(const std::string &ruid, const std::string &reason)
{
    m_lists.refused.push_back(ruid + ": " + reason);
    Log(Format("拒绝服务器配置中的文件（%s）：%s", Gbk(ruid).c_str(), Gbk(reason).c_str()));
}

// The value is bound as an XPath variable instead of being pasted into the expression, so quotes
// in it cannot change the query. Without a match the result is a null node, whose attributes read
// as empty.
pugi::xml_node CLoaderConfig::Select(pugi::xml_node context, const char *xpath, const std::string &value)
{
    pugi::xpath_variable_set variables;
    variables.set("value", value.c_str());
    const pugi::xpath_query query(xpath, &variables);
    return context.select_node(query).node();
}

// When the version comparison gives -2, plain string order decides instead. Equal versions are not
// newer, which is what stops a second download.
bool CLoaderConfig::IsNewer(const std::string &server, const std::string &local)
{
    const int order = platform::CompareVersionText(server, local);
    if (order == -2)
        return server > local;
    return order > 0;
}

// Puts the names of the enclosing Dir nodes in front, innermost first: x.dll in Dir "bin" in Dir
// "app" becomes "bin\x.dll", then "app\bin\x.dll". The node's own name is not added, so the caller
// puts it into path beforehand. The walk ends at the first parent that is not a Dir.
void CLoaderConfig::PrefixDirPath(pugi::xml_node node, std::string &path)
{
    for (pugi::xml_node parent = node.parent();
         parent && parent.type() == pugi::node_element && std::string(parent.name()) == "Dir"; parent = parent.parent())
        path = Attribute(parent, "name") + "\\" + path;
}

// Searches the whole document on each call and needs no index, so it also serves callers without a
// CLoaderConfig object.
pugi::xml_node CLoaderConfig::FindFile(const pugi::xml_document &document, const std::string &ruid)
{
    return Select(document, "//File[@ruid=$value]", ruid);
}

std::string CLoaderConfig::GetFileVersion(const pugi::xml_document &document, const std::string &ruid)
{
    return Attribute(FindFile(document, ruid), "version");
}

std::string CLoaderConfig::GetFileName(const pugi::xml_document &document, const std::string &ruid)
{
    return Attribute(FindFile(document, ruid), "fileName");
}

// Extends the file name already in path; when the ruid is unknown, path stays as it was.
void CLoaderConfig::GetFilePath(const pugi::xml_document &document, const std::string &ruid, std::string &path)
{
    const pugi::xml_node file = FindFile(document, ruid);
    if (file)
        PrefixDirPath(file, path);
}

// Finds or creates the local counterpart of a server folder. A local Dir with the same ruid is
// taken wherever it stands; otherwise the recursion first settles the parent, so missing folders
// are created from the top down. Anything that is not a Dir, such as the server's root, maps to
// the local root.
pugi::xml_node CLoaderConfig::CopyDirChain(pugi::xml_node serverNode)
{
    BuildIndexes();
    const std::string ruid = Attribute(serverNode, "ruid");
    if (!ruid.empty())
        if (const pugi::xml_node found = Lookup(m_localDirs, ruid))
            return found;
    if (serverNode.type() != pugi::node_element || std::string(serverNode.name()) != "Dir")
        return LocalRoot(m_local);
    const pugi::xml_node parent = serverNode.parent();
    pugi::xml_node localParent = parent.type() == pugi::node_element && std::string(parent.name()) == "Dir"
                                     ? CopyDirChain(parent)
                                     : LocalRoot(m_local);
    pugi::xml_node dir = AppendLocalDir(localParent, ruid);
    SetAttribute(dir, "name", Attribute(serverNode, "name"));
    return dir;
}

// Returns 1 with item filled when the file must be fetched, otherwise 0 with item empty. The
// paths, size and hash are checked before the local document is touched, so a refused new file
// leaves no record there.
int CLoaderConfig::NeedUpgradeFile(const std::string &ruid, CDownloadItem &item)
{
    item = CDownloadItem();
    Log(Format("检查文件是否需要升级：%s", Gbk(ruid).c_str()));
    const pugi::xml_node serverFile = ServerFile(ruid);
    if (!serverFile)
        return 0;
    const std::string needUpgrade = Attribute(serverFile, "needupgrade");
    const std::string src = Attribute(serverFile, "src");
    Log(Format("needupgrade：%s,src=%s", Gbk(needUpgrade).c_str(), Gbk(src).c_str()));
    const std::string rename = Attribute(serverFile, "rename");
    const std::string fileName = Attribute(serverFile, "fileName");
    const std::string localName = rename.empty() ? fileName : rename;
    pugi::xml_node localFile = LocalFile(ruid);

    const auto copyDescription = [&](pugi::xml_node file) {
        SetAttribute(file, "name", Attribute(serverFile, "name"));
        SetAttribute(file, "fileName", localName);
        SetAttribute(file, "description", Attribute(serverFile, "description"));
        SetAttribute(file, "src", src);
    };
    // The new node is entered into the index by hand, because the index is built only once;
    // otherwise the next request for this ruid would append a second File.
    const auto createLocal = [&] {
        pugi::xml_node folder = CopyDirChain(serverFile.parent());
        pugi::xml_node file = folder.append_child("File");
        SetAttribute(file, "ruid", ruid);
        m_localFiles.emplace(ruid, file);
        return file;
    };

    // These files are recorded without being fetched, and their version is kept empty.
    if (needUpgrade == "0" || src == "setup")
    {
        if (!localFile)
            localFile = createLocal();
        copyDescription(localFile);
        SetAttribute(localFile, "version", "");
        return 0;
    }

    // Must be read before createLocal runs, since it also decides below whether the version is
    // blanked.
    const bool isNew = !localFile;
    const auto queued = m_queuedVersions.find(ruid);
    // A version queued in this merge takes precedence over the document, which still shows the old
    // one. With 1.0 local and 1.2 on the server, the first request returns 1; a second compares
    // 1.2 with 1.2 and returns 0.
    const std::string localVersion = queued != m_queuedVersions.end() ? queued->second
                                     : isNew                          ? std::string()
                                                                      : Attribute(localFile, "version");
    const std::string serverVersion = Attribute(serverFile, "version");
    Log(Format("localversion=%s,serverversion=%s", Gbk(localVersion).c_str(), Gbk(serverVersion).c_str()));
    // A file without a local record is fetched whatever its version says.
    if (!isNew && !IsNewer(serverVersion, localVersion))
        return 0;

    std::string serverPath = fileName;
    PrefixDirPath(serverFile, serverPath);
    std::string localPath = localName;
    PrefixDirPath(serverFile, localPath);
    // Both halves of the item use the server's folder chain and differ only when the file is
    // renamed, but each is checked.
    if (SafeLocalPath(serverPath).empty() || SafeLocalPath(localPath).empty())
    {
        Refuse(ruid, "path leaves the program folder: " + serverPath + ":" + localPath);
        return 0;
    }
    const std::string size = Attribute(serverFile, "size");
    const std::string sha256 = Attribute(serverFile, "sha256");
    if ((!size.empty() && !IsSizeText(size)) || (!sha256.empty() && !IsSha256Text(sha256)))
    {
        Refuse(ruid, "malformed size or sha256");
        return 0;
    }
    // Gives "bin\a.dll:bin\b.dll" for a.dll renamed to b.dll in Dir "bin". This text also
    // identifies the transfer in CommitVersions.
    item.text = serverPath + ":" + localPath;
    item.size = size;
    item.sha256 = sha256;
    if (isNew)
        localFile = createLocal();
    copyDescription(localFile);
    // The version is written once the file has arrived; until then a new file has none.
    if (isNew)
        SetAttribute(localFile, "version", "");
    m_pendingVersions.push_back({item.text, localFile, serverVersion});
    m_queuedVersions[ruid] = serverVersion;
    return 1;
}

// Two ruids that lead to the same transfer are queued once. The second still returns 1 and keeps
// its own pending version, so both records are updated when the item arrives.
int CLoaderConfig::QueueDownload(const std::string &ruid)
{
    CDownloadItem item;
    if (!NeedUpgradeFile(ruid, item))
        return 0;
    if (m_queuedTexts.insert(item.text).second)
        m_lists.downloadFiles.push_back(item);
    return 1;
}

// Runs once, on the first lookup. Of nodes sharing a ruid, emplace keeps the first. Items already
// in the caller's list are entered too, so they are not queued twice.
void CLoaderConfig::BuildIndexes()
{
    if (m_indexed)
        return;
    m_indexed = true;
    const auto enter = [](NodeIndex &index, const pugi::xpath_node_set &nodes) {
        for (const pugi::xpath_node &node : nodes)
            if (node.node().attribute("ruid"))
                index.emplace(Attribute(node.node(), "ruid"), node.node());
    };
    enter(m_serverModules, m_server.select_nodes("Root/Module"));
    enter(m_serverTopDirs, m_server.select_nodes("Root/Dir"));
    enter(m_serverFiles, m_server.select_nodes("//File"));
    enter(m_localModules, m_local.select_nodes("Root/Module"));
    enter(m_localTopDirs, m_local.select_nodes("Root/Dir"));
    enter(m_localDirs, m_local.select_nodes("//Dir"));
    enter(m_localFiles, m_local.select_nodes("//File"));
    for (const CDownloadItem &item : m_lists.downloadFiles)
        m_queuedTexts.insert(item.text);
}

pugi::xml_node CLoaderConfig::Lookup(const NodeIndex &index, const std::string &ruid)
{
    const auto found = index.find(ruid);
    return found == index.end() ? pugi::xml_node() : found->second;
}

pugi::xml_node CLoaderConfig::ServerModule(const std::string &ruid)
{
    BuildIndexes();
    return Lookup(m_serverModules, ruid);
}

// Finds only folders directly under Root; a nested Dir with this ruid gives a null node.
pugi::xml_node CLoaderConfig::ServerTopDir(const std::string &ruid)
{
    BuildIndexes();
    return Lookup(m_serverTopDirs, ruid);
}

pugi::xml_node CLoaderConfig::ServerFile(const std::string &ruid)
{
    BuildIndexes();
    return Lookup(m_serverFiles, ruid);
}

pugi::xml_node CLoaderConfig::LocalFile(const std::string &ruid)
{
    BuildIndexes();
    return Lookup(m_localFiles, ruid);
}

pugi::xml_node CLoaderConfig::LocalModule(const std::string &ruid)
{
    BuildIndexes();
    // A reference into the map: operator[] enters a null node for an unknown ruid, and the
    // assignment below fills that same entry, so the index needs no separate update.
    pugi::xml_node &module = m_localModules[ruid];
    if (!module)
    {
        module = LocalRoot(m_local).append_child("Module");
        SetAttribute(module, "ruid", ruid);
    }
    return module;
}

pugi::xml_node CLoaderConfig::AppendLocalDir(pugi::xml_node parent, const std::string &ruid)
{
    BuildIndexes();
    pugi::xml_node dir = parent.append_child("Dir");
    SetAttribute(dir, "ruid", ruid);
    m_localDirs.emplace(ruid, dir);
    // A folder directly under the root also belongs in the index MergeDir uses for top folders;
    // without this, a later merge would append it again.
    if (parent == LocalRoot(m_local))
        m_localTopDirs.emplace(ruid, dir);
    return dir;
}

std::vector<pugi::xml_node> CLoaderConfig::ServerModuleTree(const std::string &ruid)
{
    // Depth first and in order, as a recursion over "refmodules" would visit them, on a stack of its own:
    // a chain of references may be as long as the configuration.
    std::vector<pugi::xml_node> modules;
    std::unordered_set<std::string> visited;
    std::vector<std::string> pending{ruid};
    while (!pending.empty())
    {
        const std::string next = std::move(pending.back());
        pending.pop_back();
        // A module is visited once, which also ends circular references.
        if (!visited.insert(next).second)
            continue;
        const pugi::xml_node module = ServerModule(next);
        if (!module)
            continue;
        modules.push_back(module);
        const std::vector<std::string> references = SplitList(Attribute(module, "refmodules"));
        // Pushed in reverse so that the first reference is popped first. If A refers to B and C,
        // and B to D, the order is A, B, D, C.
        pending.insert(pending.end(), references.rbegin(), references.rend());
    }
    return modules;
}

// Brings the records of the module and those it refers to up to date. A setup file goes to
// setupPackages together with its target folder, not to the ordinary downloads.
void CLoaderConfig::MergeModule(const std::string &ruid)
{
    for (const pugi::xml_node serverModule : ServerModuleTree(ruid))
    {
        const pugi::xml_node localModule = LocalModule(Attribute(serverModule, "ruid"));
        for (const char *name : {"name", "mainfile", "dir", "uninstall", "uninstallparam", "setupfile", "refmodules"})
            SetAttribute(localModule, name, Attribute(serverModule, name));

        const std::string setupFile = Attribute(serverModule, "setupfile");
        CDownloadItem item;
        if (!setupFile.empty() && NeedUpgradeFile(setupFile, item))
        {
            const pugi::xml_node dir = ServerTopDir(Attribute(serverModule, "dir"));
            const std::string folder = Attribute(dir, "name");
            if (dir && !SafeLocalPath(folder).empty())
                m_lists.setupPackages.emplace_back(item, folder);
            else
            {
                // Not fetched, so neither its new version nor "already queued" may stand.
                if (dir)
                    Refuse(setupFile, "setup folder leaves the program folder: " + folder);
                m_queuedVersions.erase(setupFile);
                m_pendingVersions.erase(std::remove_if(m_pendingVersions.begin(), m_pendingVersions.end(),
                                                       [&](const PendingVersion &p) { return p.item == item.text; }),
                                        m_pendingVersions.end());
            }
        }
    }
}

// Modules without a folder, or whose folder the server does not list at the top level, contribute
// no files.
void CLoaderConfig::MergeModuleFiles(const std::string &ruid)
{
    for (const pugi::xml_node serverModule : ServerModuleTree(ruid))
    {
        const std::string dirRuid = Attribute(serverModule, "dir");
        if (!dirRuid.empty())
            if (const pugi::xml_node dir = ServerTopDir(dirRuid))
                MergeDir(LocalRoot(m_local), dir, dirRuid);
    }
}

void CLoaderConfig::MergeDir(pugi::xml_node localParent, pugi::xml_node serverDir, const std::string &ruid)
{
    const std::string shares = Attribute(serverDir, "sharefiles");
    // At the top the index answers; deeper down only the direct children of this parent are
    // searched.
    pugi::xml_node localDir = localParent == LocalRoot(m_local) ? Lookup(m_localTopDirs, ruid)
                                                                : Select(localParent, "Dir[@ruid=$value]", ruid);
    if (!localDir)
        localDir = AppendLocalDir(localParent, ruid);
    // Set before the shares are handled, because their target paths are read back from the local
    // folder names.
    SetAttribute(localDir, "name", Attribute(serverDir, "name"));

    for (const std::string &share : SplitList(shares))
    {
        QueueDownload(share);
        const pugi::xml_node serverFile = ServerFile(share);
        if (!serverFile)
            continue;
        const std::string serverVersion = Attribute(serverFile, "version");
        pugi::xml_node record = Select(localDir, "ShareFile[@ruid=$value]", share);
        if (record)
        {
            if (IsNewer(serverVersion, Attribute(record, "version")))
                SetAttribute(record, "version", serverVersion);
        }
        else
        {
            record = localDir.append_child("ShareFile");
            SetAttribute(record, "ruid", share);
            SetAttribute(record, "version", serverVersion);
        }
        const std::string fileName = Attribute(serverFile, "fileName");
        std::string source = fileName;
        PrefixDirPath(serverFile, source);
        std::string target = fileName;
        // The record already hangs in the local folder, so its parents give the copy's
        // destination. For x.dll from "common", shared into "game", the entry is
        // "common\x.dll:game\x.dll".
        PrefixDirPath(record, target);
        if (SafeLocalPath(source).empty() || SafeLocalPath(target).empty())
        {
            Refuse(share, "share copy leaves the program folder: " + source + ":" + target);
            continue;
        }
        m_lists.copyFiles.push_back(source + ":" + target);
    }

    for (pugi::xml_node file : serverDir.children("File"))
        QueueDownload(Attribute(file, "ruid"));
    for (pugi::xml_node child : serverDir.children("Dir"))
        MergeDir(localDir, child, Attribute(child, "ruid"));
}

// Writes the versions of the items that arrived whole and forgets the others, whose records keep
// their earlier or empty version. The local document must be saved after this call for the
// versions to last.
void CLoaderConfig::CommitVersions(const std::vector<std::string> &arrived)
{
    const std::unordered_set<std::string> whole(arrived.begin(), arrived.end());
    for (const PendingVersion &pending : m_pendingVersions)
        if (whole.count(pending.item) != 0)
            SetAttribute(pending.file, "version", pending.version);
    m_pendingVersions.clear();
}

// Uses the same item texts as the pending versions, so passing the result to CommitVersions treats
// each queued transfer as arrived.
std::vector<std::string> QueuedItems(const CPendingLists &lists)
{
    std::vector<std::string> items;
    for (const CDownloadItem &item : lists.downloadFiles)
        items.push_back(item.text);
    for (const auto &[item, folder] : lists.setupPackages)
        items.push_back(item.text);
    return items;
}

// The server document must be the one config was built on. False is returned before anything is
// merged; module may already be set by then.
bool MergeFunction(CLoaderConfig &config, const pugi::xml_document &server, const std::string &function,
                   std::string &module)
{
    const pugi::xml_node func = CLoaderConfig::Select(server, "Root/Func[@name=$value]", function);
    if (!func)
        return false;
    module = Attribute(func, "moduleRUID");
    if (!CLoaderConfig::Select(server, "Root/Module[@ruid=$value]", module))
        return false;
    // MergeModule has to come first: it claims the setup files, and their queued versions then
    // keep MergeModuleFiles from listing them as ordinary downloads. In the other order they would
    // be missing from setupPackages.
    config.MergeModule(module);
    config.MergeModuleFiles(module);
    return true;
}

// Writes one line per entry, grouped by list; size and hash appear only when the server gave them.
std::string DescribeLists(const CPendingLists &lists)
{
    std::string text;
    for (const CDownloadItem &item : lists.downloadFiles)
    {
        text += "download " + item.text;
        if (!item.size.empty())
            text += " size=" + item.size;
        if (!item.sha256.empty())
            text += " sha256=" + item.sha256;
        text += "\n";
    }
    for (const std::string &item : lists.copyFiles)
        text += "copy " + item + "\n";
    for (const auto &[item, folder] : lists.setupPackages)
        text += "setup " + item.text + " " + folder + "\n";
    for (const std::string &item : lists.refused)
        text += "refused " + item + "\n";
    return text;
}
