/*
 * Works off the pending lists of the configuration merge. RunModuleDownload first looks for
 * targets in use and loads the download engine, and only then fetches: setup packages, each run
 * right after its arrival, then plain files, then the share copies. DownloadOne does a single
 * transfer from size probe to result and reports to both the log and the view. Items that arrived
 * are collected in app.arrived, which keeps the earlier ones when a later transfer ends the run.
 */
#include "Korvand/ModuleDownload.h"

#include "BaseLib/Core/FileCopier.h"
#include "BaseLib/Core/RefPtr.h"
#include "Korvand/Downloader.h"
#include "Korvand/LoaderApp.h"
#include "Korvand/LoaderLog.h"
#include "Korvand/LoaderView.h"
#include "Korvand/ProcessFinder.h"
#include "Korvand/ServerAddress.h"
#include "Platform/Process.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace
{
struct ProgressTarget
{
    ILoaderView *view;
    static void Report(void *context, std::uint64_t expected, std::uint64_t have)
    {
        // An expected size of 0 would divide by zero, so nothing is reported until the size is
        // known. 50 of 200 bytes give position 25.
        if (expected > 0)
            static_cast<ProgressTarget *>(context)->view->SetProgress(static_cast<int>(have * 100 / expected));
    }
};

std::string LocalPath(const CLoaderApp &app, const std::string &relative)
{
    // SafeLocalPath turns "bin\a.dll" into "bin/a.dll". For a path it refuses it returns an empty
    // text, and the result is then the program folder with a trailing slash.
    return app.appDir + "/" + SafeLocalPath(relative);
}

bool DownloadOne(CLoaderApp &app, ILoaderView &view, const CDownloadItem &item, const std::string &target)
{
    std::string serverPath;
    std::string localPath;
    SplitTransferItem(item.text, serverPath, localPath);
    const std::string url = ServerFileUrl(app.server, serverPath);
    view.SetStatusText(Format("下载文件：%s", Gbk(url).c_str()));
    CDownloader downloader(url, target);
    ProgressTarget progress{&view};
    downloader.SetProgressCallback(&ProgressTarget::Report, &progress);
    app.log.Entry(Format("下载文件，URL=%s,本地路径=%s", Gbk(url).c_str(), Gbk(target).c_str()));
    downloader.SetLog(&app.log);
    downloader.SetExpectedSha256(item.sha256);
    const CTransferLimits &limits = app.limits;
    // This limit covers the size probe; the transfer gets its own limit below, once the size is
    // known.
    downloader.SetTimeLimit(limits.configurationSeconds);
    const std::uint64_t size = downloader.ProbeSize();
    // A probed size of 0 counts as unavailable. With a configured size the two must agree exactly:
    // "1000" against a probed 1001 ends here, before any transfer starts.
    if (size == 0 || (!item.size.empty() && size != std::stoull(item.size)))
    {
        const std::string text = Format("URL（%s）不可用", Gbk(url).c_str());
        app.log.Entry(text);
        view.SetStatusText(text);
        return false;
    }
    // Without a size in the configuration only the server's word gives one: it is believed up to a limit.
    if (item.size.empty() && size > limits.unsizedFileLimit)
    {
        const std::string text =
            Format("文件（%s）的大小%llu字节超过了限制（%llu字节）", Gbk(url).c_str(),
                   static_cast<unsigned long long>(size), static_cast<unsigned long long>(limits.unsizedFileLimit));
        app.log.Entry(text);
        view.SetStatusText(text);
        return false;
    }
    // The time allowed grows with the size: a base of 60 seconds and a minimum rate of 1000 bytes
    // per second give a file of 5000000 bytes 5060 seconds. The rate is raised to at least 1 so
    // that a configured 0 cannot divide by zero.
    const std::uint64_t seconds =
        static_cast<std::uint64_t>(limits.baseSeconds) + size / std::max<std::uint64_t>(limits.minimumRate, 1);
    // The cap of one week (604800 seconds) also keeps the value within a long before the cast.
    downloader.SetTimeLimit(static_cast<long>(std::min<std::uint64_t>(seconds, 7 * 24 * 3600)));
    app.log.Entry("开始下载，文件大小：" + std::to_string(size));
    if (downloader.Start() != 0)
    {
        app.log.Entry("开始下载错误");
        view.SetStatusText(Format("下载文件%s错误", Gbk(url).c_str()));
        return false;
    }
    app.log.Entry("等待下载结束");
    const int result = downloader.WaitForEnd();
    app.log.Entry(Format("下载结束：结果%d", result));
    // Only the result 8 counts as success; with any other the item stays out of app.arrived.
    if (result != 8)
    {
        if (!downloader.ErrorText().empty())
            app.log.Entry(Gbk(downloader.ErrorText()));
        view.SetStatusText(downloader.TimedOut() ? Format("下载文件%s超时", Gbk(url).c_str())
                                                 : Format("下载文件%s错误", Gbk(url).c_str()));
        return false;
    }
    // The whole "server path:local path" text is recorded, not just the target, because pending
    // versions are kept under the item's text.
    app.arrived.push_back(item.text);
    return true;
}
} // namespace

bool IsLoaderFile(const CLoaderApp &app, const std::string &localPath)
{
    return localPath == app.appName + ".exe" || localPath == app.appName;
}

std::string LocalTargetOf(const CLoaderApp &app, const std::string &localPath)
{
    // With the name "demo", both "demo" and "demo.exe" lead to "demo_upgrade", so the new version
    // lands beside the loader's present file and does not overwrite it.
    if (IsLoaderFile(app, localPath))
        return app.appDir + "/" + app.appName + "_upgrade";
    return LocalPath(app, localPath);
}

bool FindTargetInUse(const CLoaderApp &app, std::string &path, int &pid)
{
    std::vector<std::string> targets;
    std::string first;
    std::string second;
    // Setup packages are collected before plain files, so a busy package is the one reported when
    // both kinds are in use. The loader's own file is left out because its download goes to
    // another name.
    for (const auto &[item, folder] : app.lists.setupPackages)
        if (SplitTransferItem(item.text, first, second))
            targets.push_back(LocalPath(app, second));
    for (const CDownloadItem &item : app.lists.downloadFiles)
        if (SplitTransferItem(item.text, first, second) && !IsLoaderFile(app, second))
            targets.push_back(LocalPath(app, second));
    for (const std::string &target : targets)
    {
        CProcessFinder finder;
        // A process id of 0 means that nothing uses the target. The first hit ends the search, and
        // path and pid are written only then.
        if (const pid_t found = finder.FindByModulePath(target))
        {
            path = target;
            pid = static_cast<int>(found);
            return true;
        }
    }
    return false;
}

std::string FileInUseText(const std::string &path, int pid)
{
    return Format("文件（%s）正被运行中的程序（进程%d）使用，请关闭该程序后重新运行。", Gbk(path).c_str(), pid);
}

// The execute permission is set before the start, since a downloaded file need not carry it. The
// wait keeps the packages in sequence: the next one is not fetched until this one has ended.
void RunSetupPackage(const CLoaderApp &app, const std::string &package, const std::string &folder)
{
    ::chmod(package.c_str(), 0755);
    pid_t pid = 0;
    int error = 0;
    int exitCode = 0;
    if (platform::SpawnProgram({package, LocalPath(app, folder)}, {}, pid, error))
        platform::WaitForProgram(pid, exitCode);
}

void CopyShareFiles(const CLoaderApp &app)
{
    std::string first;
    std::string second;
    for (const std::string &order : app.lists.copyFiles)
    {
        if (!SplitTransferItem(order, first, second))
            continue;
        // The copy replaces the target whole (a module that has the old file mapped keeps reading it, and
        // a cut copy never stands in its place) and keeps the source's times and permissions.
        const RefPtr<CFileCopier> copier = MakeRef<CFileCopier>();
        copier->CopyFileWithTime(Gbk(LocalPath(app, first)), Gbk(LocalPath(app, second)), 1);
    }
}

DownloadOutcome RunModuleDownload(CLoaderApp &app, ILoaderView &view)
{
    std::string first;
    std::string second;
    std::string busy;
    int pid = 0;
    if (FindTargetInUse(app, busy, pid))
    {
        // The user is told which file, and nothing is touched.
        const std::string text = FileInUseText(busy, pid);
        app.log.Entry(text);
        view.SetStatusText(text);
        view.ShowMessage(text, true);
        return DownloadOutcome::FileInUse;
    }

    // The engine is loaded after the check for files in use and before the first CDownloader is
    // made.
    if (LoadDownloadEngine(app.engineFile) != 0)
    {
        // The user learns which file is missing or unusable, so it can be put back.
        const std::string path = DownloadEnginePath(app.engineFile);
        // The overload with an error code keeps exists from throwing; a path that cannot be
        // examined is reported as not found.
        std::error_code missing;
        const std::string text = Format(std::filesystem::exists(path, missing) ? "初始化下载引擎错误：不能加载 %s"
                                                                           : "初始化下载引擎错误：没有找到 %s",
                                        Gbk(path).c_str());
        app.log.Entry(text);
        view.SetStatusText(text);
        return DownloadOutcome::Failed;
    }

    for (const auto &[item, folder] : app.lists.setupPackages)
    {
        SplitTransferItem(item.text, first, second);
        const std::string package = LocalPath(app, second);
        if (!DownloadOne(app, view, item, package))
            return DownloadOutcome::Failed;
        // The package runs only after its transfer succeeded, and before the next one is fetched.
        RunSetupPackage(app, package, folder);
    }

    for (const CDownloadItem &item : app.lists.downloadFiles)
    {
        SplitTransferItem(item.text, first, second);
        const std::string target = LocalTargetOf(app, second);
        if (!DownloadOne(app, view, item, target))
            return DownloadOutcome::Failed;
        // The loader's new version is a program and needs the execute permission; other files keep
        // the mode they were written with.
        if (IsLoaderFile(app, second))
            ::chmod(target.c_str(), 0755);
    }

    // The copies come last because their sources may be files that the loops above have just
    // fetched.
    CopyShareFiles(app);
    return DownloadOutcome::Done;
}
