/*
 * Takes the loader from its command line to a started module in one sequential run. Run settles
 * names and folders first, because the log, the configuration paths and the self-update are built
 * from them. It then loads the local and, if it can be had, the server configuration and gives
 * both to one CLoaderConfig. Downloads are queued in m_app.lists and reported back in
 * m_app.arrived, from which versions are committed before the local file is saved. Without a
 * server configuration the local one alone decides what is started.
 */
#include "Korvand/StartupWorker.h"

#include "BaseLib/HttpClient/HttpTransfer.h"
#include "BaseLib/HttpClient/URLInfo.h"
#include "Korvand/ConfigDocument.h"
#include "Korvand/Installer.h"
#include "Korvand/LoaderApp.h"
#include "Korvand/LoaderView.h"
#include "Korvand/ModuleDownload.h"
#include "Korvand/ServerAddress.h"
#include "Platform/PlatformFile.h"
#include "Platform/Process.h"
#include "Platform/SignatureCheck.h"
#include "Platform/StandardFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace
{
// Counted for each fetch alone, so the configuration and its .sig may each reach 16777216 bytes.
constexpr std::size_t kConfigurationLimit = 16 * 1024 * 1024;

std::string Lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Attribute(pugi::xml_node node, const char *name)
{
    return node.attribute(name).value();
}

// The search resumes behind the inserted text, so a replacement is not scanned again and the loop
// ends even if to contains from. An empty from would match at every position and must not be
// passed.
void ReplaceAll(std::string &text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Use body only when this returns true: blocks are appended as they come, so a failed transfer can
// leave part of an answer there. Pass an empty string, since what it already holds counts towards
// the limit.
bool Fetch(const std::string &url, long seconds, std::string &body, std::string &error)
{
    if (!IsAllowedAddress(url))
    {
        error = "refused address (only https, or http from the loopback host)";
        return false;
    }
    HttpTransferRequest request;
    request.url = url;
    request.connectTimeoutMs = 15000;
    request.stallSeconds = 30;
    request.totalSeconds = seconds;
    request.allowAddress = IsAllowedAddress;
    bool tooLarge = false;
    request.body = [&](const HttpReply &, const unsigned char *data, std::size_t length) {
        // Tested before appending, so a block that would cross the limit is refused whole.
        if (body.size() + length > kConfigurationLimit)
        {
            tooLarge = true;
            return false;
        }
        body.append(reinterpret_cast<const char *>(data), length);
        return true;
    };
    HttpReply reply;
    const int code = PerformHttpTransfer(request, reply);
    // The flag is looked at before the transfer's code, because that code cannot tell that the
    // size limit was the reason for breaking off.
    if (tooLarge)
        error = "the answer is too large";
    else if (code != 0)
        error = HttpTransferErrorText(code);
    else if (reply.status != 200)
        error = "status " + std::to_string(reply.status);
    else
        return true;
    return false;
}

// Copies the running upgrade copy over the main program file: a new file beside it, then a rename, so
// the main file is never half written.
bool InstallUpgradeCopy(const std::string &source, const std::string &target)
{
    std::string bytes;
    int error = 0;
    // The write runs only if the whole source was read, so a read error leaves the main program as
    // it was. Mode 0755 keeps the result executable.
    return platform::ReadWholeFile(platform::FilePath::Utf8(source), bytes, error) &&
           platform::WriteFileAtomically(platform::FilePath::Utf8(target), bytes, error, 0755);
}

// The loader works in its own folder only when that folder belongs to the user running it; a folder of
// the system (the package's /usr/lib/...) is shared by every user and not theirs to change.
bool OwnedAndWritable(const std::string &folder)
{
    struct stat status
    {
    };
    // A failed stat counts as not owned. For root, a writable folder owned by root passes, so the
    // loader then works in place.
    return ::stat(folder.c_str(), &status) == 0 && status.st_uid == ::geteuid() &&
           ::access(folder.c_str(), W_OK) == 0;
}

// A user's first start of a system-installed loader begins from the configuration installed beside the
// program, when there is one; the user's own copy is never replaced.
bool SeedLocalConfiguration(const std::string &installedFolder, const std::string &userFolder,
                            const std::string &appName)
{
    std::error_code error;
    // create_directories also returns false when the folder already exists, so only a set error
    // code is a failure.
    if (!std::filesystem::create_directories(userFolder, error) && error)
        return false;
    const std::string target = userFolder + "/" + appName + ".xml";
    const std::string source = installedFolder + "/" + appName + ".xml";
    // A missing installed configuration is not a failure here; if the user has none either,
    // loading the local file in Run reports it.
    if (std::filesystem::exists(target, error) || !std::filesystem::exists(source, error))
        return true;
    std::string bytes;
    int code = 0;
    return platform::ReadWholeFile(platform::FilePath::Utf8(source), bytes, code) &&
           platform::WriteFileAtomically(platform::FilePath::Utf8(target), bytes, code, 0644);
}
} // namespace

// app and view are kept as references and must live until Run has returned; the options are the
// worker's own.
CStartupWorker::CStartupWorker(CLoaderApp &app, ILoaderView &view, CStartupOptions options)
    : m_app(app), m_view(view), m_options(std::move(options))
{
}

// Joins the arguments with spaces, cuts in front of the first "func=" and then unescapes: the
// arguments /s and func=open&id=7%208 become "func=open&id=7 8". Without "func=" the whole text is
// kept.
std::string CStartupWorker::CommandText(const std::vector<std::string> &arguments)
{
    std::string text;
    for (const std::string &argument : arguments)
    {
        if (!text.empty())
            text += ' ';
        text += argument;
    }
    // Lower changes ASCII letters only and keeps the length, so a position found in the lowered
    // copy fits the original text, whose case is preserved.
    const std::size_t func = Lower(text).find("func=");
    if (func != std::string::npos)
        text = text.substr(func);
    // %06 and %07 become the control bytes 6 and 7; percent escapes other than these three are
    // passed on as they stand.
    ReplaceAll(text, "%06", std::string(1, '\x06'));
    ReplaceAll(text, "%07", std::string(1, '\x07'));
    ReplaceAll(text, "%20", " ");
    return text;
}

// The command text has the form of a query, so it is set behind a dummy address and read with the
// URL parser.
std::string CStartupWorker::FunctionName(const std::string &commandText)
{
    CURLInfo url("http://127.0.0.1/aa.htm?" + commandText);
    std::string name;
    url.GetParameterValue("func", name);
    return name;
}

// Keeps the '&' in front, so func=open&id=7 gives &id=7, which can directly follow a cmdparam; Run
// drops it when there is none. Text without '&', or starting with it, gives an empty result.
std::string CStartupWorker::RestText(const std::string &commandText)
{
    const std::size_t amp = commandText.find('&');
    if (amp == std::string::npos || amp == 0)
        return {};
    return commandText.substr(amp);
}

// Splits at '&' and looks for the secret words anywhere in the lowered name, so UserToken and
// sessionid match, and so does a name like monkey. func=open&Token=abc&id=7 becomes
// func=open&Token=***&id=7. The name keeps its spelling; only the value is replaced.
std::string CStartupWorker::MaskSecrets(const std::string &text)
{
    static const char *const secrets[] = {"token",  "password", "passwd", "pwd", "secret",
                                          "ticket", "session",  "key",    "sign"};
    std::string out;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        if (equals != std::string::npos)
        {
            std::string name = Lower(piece.substr(0, equals));
            // The piece before the first '&' can hold earlier arguments, as in "/s token=abc"; the
            // name is the word right before '='.
            if (const std::size_t space = name.rfind(' '); space != std::string::npos)
                name = name.substr(space + 1);
            for (const char *secret : secrets)
                if (name.find(secret) != std::string::npos)
                {
                    piece = piece.substr(0, equals + 1) + "***";
                    break;
                }
        }
        out += piece;
        if (end < text.size())
            out += '&';
        start = end + 1;
    }
    return out;
}

// Runs on the calling thread, which main makes a worker thread, so the view's methods are called
// from outside the GUI thread. Failures end the run by a plain return after a status text or
// message. WorkDone is called here only after a start, of the upgraded loader or of the module,
// has been attempted.
void CStartupWorker::Run()
{
    // 1. Names.
    std::string program = m_options.programPath;
    if (program.empty())
    {
        std::error_code error;
        program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    }
    // /opt/k/Korvand.bin gives the folder /opt/k, the file name Korvand.bin and the appName
    // Korvand; only the last extension is dropped.
    const std::size_t slash = program.rfind('/');
    m_app.appDir = slash == std::string::npos ? "." : program.substr(0, slash);
    std::string fileName = slash == std::string::npos ? program : program.substr(slash + 1);
    const std::size_t dot = fileName.rfind('.');
    m_app.appName = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    m_app.downloaderTitle = "Lumora客户端更新程序";
    m_app.programFile = program;
    // Kept apart because appDir may be replaced just below, while seeding still needs the folder
    // of the program.
    const std::string installedFolder = m_app.appDir;
    // Decided before the log and configuration steps, since the later paths for the configuration,
    // the modules and the upgrade copy start from appDir.
    if (!OwnedAndWritable(installedFolder))
    {
        m_app.systemInstall = true;
        m_app.appDir = m_options.userFolder.empty() ? platform::DataFolder("Korvand") : m_options.userFolder;
    }

    // 2. Log.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const std::string logFolder = platform::LogFolder("Korvand");
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. The numbers are not padded:
    // tm_mon 2 and tm_mday 5 end the name in -3-5.log. Starts on the same day share a file name.
    m_app.log.SetFile(logFolder + "/" +
                      Format("log%d-%d-%d.log", today.tm_year + 1900, today.tm_mon + 1, today.tm_mday));
    m_app.log.Start(
        Format("引导程序(%s/%s，版本号=%s)启动", Gbk(m_app.appDir).c_str(), Gbk(fileName).c_str(), kLoaderVersion));
    m_app.log.Entry("判断引导程序是否需要更新");
    if (m_app.systemInstall)
    {
        m_app.log.Entry(Format("引导程序由系统安装，配置和功能模块在%s", Gbk(m_app.appDir).c_str()));
        if (m_app.appDir.empty() || !SeedLocalConfiguration(installedFolder, m_app.appDir, m_app.appName))
        {
            const std::string text = Format("创建用户的功能模块目录（%s）错误", Gbk(m_app.appDir).c_str());
            m_app.log.Entry(text);
            m_view.SetStatusText(text);
            return;
        }
    }

    // 3. Upgrade copy.
    const std::size_t underscore = m_app.appName.find('_');
    // Exactly one underscore, followed by "upgrade" in lower case, marks the copy: Korvand_upgrade
    // does, My_Korvand_upgrade and Korvand_Upgrade do not.
    const bool upgradeCopy = underscore != std::string::npos &&
                             m_app.appName.find('_', underscore + 1) == std::string::npos &&
                             m_app.appName.substr(underscore + 1) == "upgrade";
    if (upgradeCopy)
    {
        m_app.log.Entry("引导程序更新");
        // The suffix goes before the target path is built, and from here on the copy uses the main
        // program's configuration file and name.
        m_app.appName = m_app.appName.substr(0, underscore);
        InstallUpgradeCopy(program, m_app.appDir + "/" + m_app.appName);
    }
    else
    {
        // The branch above leaves the running copy's own file in place, so the next ordinary start
        // is what deletes it.
        const std::string leftover = m_app.appDir + "/" + m_app.appName + "_upgrade";
        if (::access(leftover.c_str(), F_OK) == 0)
        {
            m_app.log.Entry(Format("删除升级临时文件:%s", Gbk(leftover).c_str()));
            ::unlink(leftover.c_str());
        }
    }

    // 4-5. Command line.
    std::string original;
    // The arguments as given, without unescaping; used for the log only and masked each time it is
    // written there.
    for (const std::string &argument : m_options.arguments)
        original += (original.empty() ? "" : " ") + argument;
    m_app.log.Entry(Format("原始命令行参数=%s", Gbk(MaskSecrets(original)).c_str()));
    if (const std::size_t func = Lower(original).find("func="); func != std::string::npos)
        m_app.log.Entry(Format("实际使用的命令行参数=%s", Gbk(MaskSecrets(original.substr(func))).c_str()));
    const std::string command = CommandText(m_options.arguments);
    m_app.log.Entry(Format("替换转义符后的命令行参数=%s", Gbk(MaskSecrets(command)).c_str()));
    const std::string function = FunctionName(command);
    std::string rest = RestText(command);
    m_app.log.Entry(Format("功能名称=%s", Gbk(function).c_str()));

    // 6. Local configuration.
    const std::string localPath = m_app.appDir + "/" + m_app.appName + ".xml";
    CConfigDocument local;
    std::string error;
    if (!local.LoadFile(localPath, error))
    {
        const std::string text = Format("装载本地配置文件（%s）错误", Gbk(localPath).c_str());
        m_app.log.Entry(text);
        m_view.SetStatusText(text);
        return;
    }
    m_app.log.Entry(Format("装载本地配置文件（%s）正确", Gbk(localPath).c_str()));

    // 7. Server configuration.
    const std::string server = Attribute(local.Doc().document_element().child("Upgrade"), "server");
    const std::string serverUrl = ServerFileUrl(server, m_app.appName + ".xml");
    CConfigDocument serverDocument;
    bool serverLoaded = false;
    {
        std::string body;
        std::string signature;
        const long seconds = m_app.limits.configurationSeconds;
        // The order of the chain matters. An empty server name skips the network, the signature is
        // checked over the exact bytes received, and only then are they parsed. With no key
        // configured the signature step is left out. A failure anywhere leaves serverLoaded false,
        // and the run goes on with the local configuration.
        bool ok = !server.empty() && Fetch(serverUrl, seconds, body, error);
        if (ok && !m_options.serverKey.empty())
            ok = Fetch(serverUrl + ".sig", seconds, signature, error) &&
                 platform::VerifySignature(m_options.serverKey, body, signature) == platform::SignatureResult::Valid;
        ok = ok && serverDocument.LoadBytes(body, error);
        if (ok)
        {
            m_app.log.Entry(Format("装载服务器配置文件（%s）正确", Gbk(serverUrl).c_str()));
            serverLoaded = true;
        }
        else
        {
            const std::string text = Format("装载服务器配置文件（%s）错误", Gbk(serverUrl).c_str());
            m_app.log.Entry(text + "：" + Gbk(error));
            m_view.SetStatusText(text);
        }
    }

    CLoaderConfig config(local.Doc(), serverDocument.Doc(), m_app.lists, &m_app.log);
    // Changes to the local document stay in memory until this is called, so each path that should
    // keep them must call it.
    const auto save = [&] {
        std::string saveError;
        local.SaveFile(localPath, saveError);
    };

    // 8-9. Downloader title and self-update.
    if (serverLoaded)
    {
        m_app.downloaderTitle =
            Gbk(Attribute(serverDocument.Doc().document_element().child("Upgrade"), "downloadertitle"));
        // pugixml gives an empty value for an absent node or attribute, so a missing title and an
        // empty one both end in the default.
        if (m_app.downloaderTitle.empty())
            m_app.downloaderTitle = "Lumora客户端更新程序";
        // The loader's own entry is looked up under a lower-case name with ".exe" on this platform
        // too: Korvand gives korvand.exe.
        const std::string loaderRuid = Lower(m_app.appName) + ".exe";
        // A loader the system installed is updated by the system's packages, never by itself.
        if (m_app.systemInstall)
            m_app.log.Entry("系统安装的引导程序不自行更新");
        else if (config.QueueDownload(loaderRuid))
        {
            m_app.server = server;
            const DownloadOutcome outcome = RunModuleDownload(m_app, m_view);
            const std::string upgradePath = m_app.appDir + "/" + m_app.appName + "_upgrade";
            // Relies on QueueDownload having put the loader's item last. It is a copy, because the
            // erase below compares with its text while moving elements of the same vector.
            const CDownloadItem loaderItem = m_app.lists.downloadFiles.back();
            // Both are required: the download as a whole ended well, and the loader's own item is
            // among those that arrived.
            const bool arrived =
                outcome == DownloadOutcome::Done &&
                std::find(m_app.arrived.begin(), m_app.arrived.end(), loaderItem.text) != m_app.arrived.end();
            config.CommitVersions(m_app.arrived);
            if (!arrived)
            {
                // The loader goes on as it is; the new version is not recorded and is tried again next time.
                m_app.log.Entry("下载升级程序错误");
                // The loader's item must leave the queue, or the module download further down
                // would try it again and a second failure would keep the module from starting.
                auto &files = m_app.lists.downloadFiles;
                files.erase(std::remove_if(files.begin(), files.end(),
                                           [&](const CDownloadItem &item) { return item.text == loaderItem.text; }),
                            files.end());
                // Emptied so that the commit after the module download sees only what arrived
                // then.
                m_app.arrived.clear();
            }
            else
            {
                m_app.log.Entry("下载升级程序完毕");
                // Saved before the restart, because the new process reads the same local file and
                // must find the new version recorded there; otherwise it could queue the same
                // update again.
                save();
                std::vector<std::string> restart{upgradePath};
                // The arguments are passed on as they were given, still escaped, since the new
                // process cuts and unescapes them itself.
                restart.insert(restart.end(), m_options.arguments.begin(), m_options.arguments.end());
                m_app.log.Entry(Format("重启升级后的引导程序：%s %s", Gbk(upgradePath).c_str(),
                                       Gbk(MaskSecrets(original)).c_str()));
                pid_t pid = 0;
                int spawnError = 0;
                if (platform::SpawnProgram(restart, {}, pid, spawnError))
                    platform::ReleaseProgram(pid);
                m_view.WorkDone();
                return;
            }
        }
    }

    // 10. Dispatch.
    const std::string lowerFunction = Lower(function);
    if (lowerFunction == "install")
    {
        RunInstall(m_app, m_view, local.Doc());
        return;
    }
    if (lowerFunction == "uninstall")
    {
        RunUninstall(m_app, m_view, local.Doc());
        return;
    }

    // 11-12. The function and its module.
    const pugi::xml_document &lookup = serverLoaded ? serverDocument.Doc() : local.Doc();
    const std::string scope = serverLoaded ? "" : "本地";
    const std::string funcPath = Format("Root/Func[@name=\"%s\"]", Gbk(function).c_str());
    // The name travels separately as $value, so a quote in it does not become part of the
    // expression; funcPath is built for the log alone.
    const pugi::xml_node func = CLoaderConfig::Select(lookup, "Root/Func[@name=$value]", function);
    if (!func)
    {
        m_app.log.Entry(Format("查找%s功能节点（%s）错误", scope.c_str(), funcPath.c_str()));
        m_view.ShowMessage("没有查找到功能节点", true);
        return;
    }
    m_app.log.Entry(Format("查找%s功能节点（%s）正确", scope.c_str(), funcPath.c_str()));
    const std::string moduleRuid = Attribute(func, "moduleRUID");
    const std::string modulePath = Format("Root/Module[@ruid=\"%s\"]", Gbk(moduleRuid).c_str());
    if (!CLoaderConfig::Select(lookup, "Root/Module[@ruid=$value]", moduleRuid))
    {
        m_app.log.Entry(Format("查找%s功能模块节点（%s）错误", scope.c_str(), modulePath.c_str()));
        m_view.ShowMessage("没有查找到功能模块节点", true);
        return;
    }
    m_app.log.Entry(Format("查找%s功能模块节点（%s）正确", scope.c_str(), modulePath.c_str()));
    const std::string cmdParam = Attribute(func, "cmdparam");

    if (serverLoaded)
    {
        config.MergeModule(moduleRuid);
        config.MergeModuleFiles(moduleRuid);
        // With nothing queued the local document is still saved, so that what the merge changed is
        // kept.
        if (!m_app.lists.downloadFiles.empty() || !m_app.lists.setupPackages.empty())
        {
            m_app.server = server;
            const DownloadOutcome outcome = RunModuleDownload(m_app, m_view);
            if (outcome != DownloadOutcome::Done)
            {
                // Not started as if updated, and the local configuration stays as it was: what did
                // arrive is fetched again next time. The user has been told why (status text or message).
                m_app.log.Entry("下载未完成，功能模块未启动");
                return;
            }
            // Versions go into the local document first; the other way round, the saved file would
            // lack them.
            config.CommitVersions(m_app.arrived);
            m_app.log.Entry("保存配置文件");
            save();
            m_app.log.Entry("下载升级程序完毕");
        }
        else
            save();
    }

    // 13. Start the function's module.
    const pugi::xml_node module = CLoaderConfig::Select(local.Doc(), "Root/Module[@ruid=$value]", moduleRuid);
    const std::string mainFile = Attribute(module, "mainfile");
    const std::string dirRuid = Attribute(module, "dir");
    const std::string dirPath = Format("Root/Dir[@ruid=\"%s\"]", Gbk(dirRuid).c_str());
    const pugi::xml_node dir = CLoaderConfig::Select(local.Doc(), "Root/Dir[@ruid=$value]", dirRuid);
    if (!dir)
    {
        m_app.log.Entry(Format("查找功能模块路径节点（%s）错误", dirPath.c_str()));
        m_view.ShowMessage("没有查找到功能模块路径节点", true);
        return;
    }
    m_app.log.Entry(Format("查找功能模块路径节点（%s）正确", dirPath.c_str()));
    const std::string relative = SafeLocalPath(Attribute(dir, "name") + "\\" + mainFile);
    // mainFile needs its own test: joined with a folder name, an empty one could still give a path
    // that is not empty but names just the folder.
    if (relative.empty() || mainFile.empty())
    {
        const std::string text = Format("功能模块的文件（%s\\%s）不在程序目录内，拒绝启动",
                                        Gbk(Attribute(dir, "name")).c_str(), Gbk(mainFile).c_str());
        m_app.log.Entry(text);
        m_view.ShowMessage(text, true);
        return;
    }
    // Avoids a leading '&' when nothing stands before it. With cmdparam mode=1 and rest &id=7 the
    // argument is mode=1&id=7; with an empty cmdparam it is id=7.
    if (cmdParam.empty() && !rest.empty() && rest.front() == '&')
        rest.erase(0, 1);
    const std::string target = m_app.appDir + "/" + relative;
    // Handed over as one element of the argument vector, so spaces in it do not split it. The
    // quotes around it appear only in the log.
    const std::string argument = cmdParam + rest;
    m_app.log.Entry(Format("功能命令行=%s \"%s\"", Gbk(target).c_str(), Gbk(MaskSecrets(argument)).c_str()));
    // A module's program arrives as a plain file; it is a program by definition.
    struct stat status
    {
    };
    // The mask 07777 drops the file type and keeps the permission bits, to which the three execute
    // bits are added: 0644 becomes 0755, and 0600 becomes 0711. A file its owner may already
    // execute is left alone.
    if (::stat(target.c_str(), &status) == 0 && (status.st_mode & S_IXUSR) == 0)
        ::chmod(target.c_str(), (status.st_mode & 07777) | S_IXUSR | S_IXGRP | S_IXOTH);
    pid_t pid = 0;
    int spawnError = 0;
    if (platform::SpawnProgram({target, argument}, {}, pid, spawnError))
        platform::ReleaseProgram(pid);
    else
        m_app.log.Entry(Format("启动功能模块错误：%d", spawnError));
    m_view.WorkDone();
}
