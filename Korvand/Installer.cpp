/*
 * Turns the local configuration into an installed client and back again. RunInstall merges the
 * registry file, writes the uninstall entry and then one desktop entry per configured shortcut;
 * RunUninstall runs the modules' own uninstallers before it deletes keys, files, emptied folders
 * and shortcuts. Both take their shortcuts from the same calculation, so removal finds the names
 * installation used as long as the configuration and the environment's folders are unchanged.
 * Paths read from the configuration go through SafeLocalPath, whose empty result makes the code
 * leave that entry out. A failed registry merge or shortcut is reported and the installation goes
 * on.
 */
#include "Korvand/Installer.h"

#include "Korvand/LoaderApp.h"
#include "Korvand/LoaderView.h"
#include "Platform/PlatformFile.h"
#include "Platform/Process.h"
#include "Platform/RegistryStore.h"
#include "Platform/StandardFolders.h"

#include <cstdlib>
#include <filesystem>

namespace
{
// Ends with a backslash because the application name is appended directly. RunInstall and
// RunUninstall must build the same key from it, or the entry would stay behind.
constexpr const char *kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A missing attribute or a null node gives an empty string, as pugixml's null handles do, so
// callers test only for emptiness.
std::string Attribute(pugi::xml_node node, const char *name)
{
    return node.attribute(name).value();
}

// Folds only ASCII letters, so the result does not depend on the locale and the bytes of UTF-8
// sequences stay intact.
std::string Lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string DesktopFolder()
{
    // An empty variable counts as unset. Without HOME as well, the result is "/Desktop".
    if (const char *folder = std::getenv("XDG_DESKTOP_DIR"); folder && *folder)
        return folder;
    const char *home = std::getenv("HOME");
    return std::string(home ? home : "") + "/Desktop";
}

// A single file name element (shortcut names and group parts): no separators, no "." or "..".
bool IsPlainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A desktop entry value: backslashes and line breaks escaped.
std::string EntryValue(const std::string &text)
{
    std::string out;
    for (const char c : text)
    {
        // The backslash is escaped in the same pass as the line breaks; a later pass would double
        // the backslashes just written for them.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out.push_back(c);
    }
    return out;
}

// One desktop entry worked out before anything is written, which lets installation and removal
// share the calculation. An empty param or icon means the entry goes without it.
struct Shortcut
{
    std::string file;   // the .desktop file
    std::string folder; // its folder, created first
    std::string name;
    std::string target;
    std::string param;
    std::string icon;
};

// Gives the shortcuts in document order. A module whose folder or main file cannot be resolved
// loses all its shortcuts; a link with an unknown root, a bad name or a refused group loses only
// itself. logMissing is set by the installation alone, so listing the files for removal writes
// nothing to the log.
std::vector<Shortcut> Shortcuts(const CLoaderApp &app, const pugi::xml_document &local, bool logMissing)
{
    std::vector<Shortcut> shortcuts;
    for (pugi::xml_node module : local.document_element().children("Module"))
    {
        if (!module.child("ShortCut"))
            continue;
        const std::string mainFile = Attribute(module, "mainfile");
        const std::string dirRuid = Attribute(module, "dir");
        std::string dirName;
        if (!dirRuid.empty())
        {
            // The path starts at the document node, so only a Dir directly under Root matches and
            // its name is the whole folder part.
            const pugi::xml_node dir = CLoaderConfig::Select(local, "Root/Dir[@ruid=$value]", dirRuid);
            if (!dir)
            {
                if (logMissing)
                    const_cast<CLoaderApp &>(app).log.Entry(Format(
                        "创建快捷方式时查找功能模块路径节点（Root/Dir[@ruid=\"%s\"]）错误", Gbk(dirRuid).c_str()));
                continue;
            }
            dirName = Attribute(dir, "name");
        }
        // "bin" and "a.exe" are joined to "bin\a.exe"; without a folder the main file lies
        // directly in the program folder. An empty main file is refused too, because "bin\" ends
        // in a separator.
        const std::string relative = SafeLocalPath(dirName.empty() ? mainFile : dirName + "\\" + mainFile);
        if (relative.empty())
            continue;
        for (pugi::xml_node link : module.children("ShortCut"))
        {
            const std::string root = Attribute(link, "root");
            const std::string name = Attribute(link, "link");
            if (root.empty() || !IsPlainName(name))
                continue;
            Shortcut shortcut;
            if (root == "DESKTOP")
                shortcut.folder = DesktopFolder();
            else if (root == "PROGRAMS")
            {
                shortcut.folder = platform::DataHome() + "/applications";
                const std::string group = Attribute(link, "group");
                if (!group.empty())
                {
                    const std::string safeGroup = SafeLocalPath(group);
                    // A refused group drops the shortcut instead of moving it up into the
                    // applications folder.
                    if (safeGroup.empty())
                        continue;
                    shortcut.folder += "/" + safeGroup;
                }
            }
            else
                continue;
            shortcut.name = name;
            shortcut.file = shortcut.folder + "/" + name + ".desktop";
            shortcut.target = app.appDir + "/" + relative;
            shortcut.param = Attribute(link, "param");
            const std::string icon = SafeLocalPath(Attribute(link, "ico"));
            // A refused or absent icon costs only the icon; the shortcut is still made.
            if (!icon.empty())
                shortcut.icon = app.appDir + "/" + icon;
            shortcuts.push_back(shortcut);
        }
    }
    return shortcuts;
}

// Reads, parses, checks and only then imports. On false, error holds the reason for the message
// RunInstall shows.
bool ImportClientRegistry(CLoaderApp &app, const std::string &path, std::string &error)
{
    std::string bytes;
    int code = 0;
    if (!platform::ReadWholeFile(platform::FilePath::Utf8(path), bytes, code))
    {
        error = "the registry file cannot be read";
        return false;
    }
    std::vector<platform::RegistryOperation> operations;
    if (!platform::ParseRegistryFile(bytes, operations, error))
        return false;
    // All keys are checked before the import begins, so one foreign key keeps the whole file out
    // instead of leaving it half merged.
    for (const platform::RegistryOperation &operation : operations)
        if (!IsSuiteRegistryKey(app, static_cast<int>(operation.root), operation.key))
        {
            error = "the registry file names a key outside the suite's: " + operation.key;
            return false;
        }
    platform::RegistryStore store;
    // Imports the bytes that were checked rather than reading the file again, so a change on disk
    // in between has no effect.
    if (!store.ImportText(bytes))
    {
        error = store.LastError();
        return false;
    }
    return true;
}
} // namespace

// Compares the normalised path in lower case; a path that cannot be normalised is never the
// suite's.
bool IsSuiteRegistryKey(const CLoaderApp &app, int root, const std::string &key)
{
    std::string normalised;
    if (!platform::NormaliseRegistryPath(key, normalised))
        return false;
    const std::string lower = Lower(normalised);
    // The second test includes the backslash, so "software\tivrasoft\x" passes but
    // "software\tivrasoft2" does not. The root is not looked at here.
    if (lower == "software\\tivrasoft" || lower.rfind("software\\tivrasoft\\", 0) == 0)
        return true;
    const std::string own = Lower(app.appName);
    // The loader's own key counts only under HKEY_CLASSES_ROOT; the same path under another root
    // is refused.
    return root == static_cast<int>(platform::RegistryRoot::ClassesRoot) &&
           (lower == own || lower.rfind(own + "\\", 0) == 0);
}

// Quotes one argument so that it reaches the program whole, spaces included. A percent sign is
// doubled because a single one starts a field code: a$b 5% becomes "a\$b 5%%", quotes included.
std::string DesktopExecArgument(const std::string &argument)
{
    std::string quoted = "\"";
    for (const char c : argument)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted.push_back('\\');
        if (c == '%')
            quoted.push_back('%');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

std::vector<std::string> ShortcutFiles(const CLoaderApp &app, const pugi::xml_document &local)
{
    std::vector<std::string> files;
    for (const Shortcut &shortcut : Shortcuts(app, local, false))
        files.push_back(shortcut.file);
    return files;
}

void RunInstall(CLoaderApp &app, ILoaderView &view, const pugi::xml_document &local)
{
    view.SetStatusText("修改注册表");
    view.SetProgress(20);
    const std::string registryFile = app.appDir + "/clientreg.reg";
    app.log.Entry(Format("执行合并注册表文件的命令行（%s）", Gbk(registryFile).c_str()));
    std::string error;
    // The registry file is optional: without it the step is passed over in silence. A failed merge
    // is logged and shown, but the uninstall entry and the shortcuts still follow.
    if (std::filesystem::exists(registryFile))
    {
        if (ImportClientRegistry(app, registryFile, error))
            app.log.Entry(Format("执行合并注册表文件的命令行（%s）正确", Gbk(registryFile).c_str()));
        else
        {
            const std::string text =
                Format("执行合并注册表文件的命令行（%s）错误：%s", Gbk(registryFile).c_str(), Gbk(error).c_str());
            app.log.Entry(text);
            view.ShowMessage(text, true);
        }
    }

    view.SetProgress(40);
    const pugi::xml_node setup = local.document_element().child("Setup");
    platform::RegistryStore store;
    const std::string key = kUninstallKey + app.appName;
    // An attribute the Setup node lacks is written as empty text, so all four values exist
    // afterwards.
    for (const char *name : {"DisplayName", "DisplayVersion", "Publisher", "HelpLink"})
        store.WriteValue(platform::RegistryRoot::LocalMachine, key,
                         platform::RegistryValue::Text(name, Attribute(setup, name)));
    // The program and the configuration's name are quoted separately, so that a space in either
    // path does not split it into two arguments.
    store.WriteValue(platform::RegistryRoot::LocalMachine, key,
                     platform::RegistryValue::Text("UninstallString",
                                                   DesktopExecArgument(app.appDir + "/uninstall.exe") + " " +
                                                       DesktopExecArgument(app.appName + ".xml")));
    const std::string welcome = Attribute(setup, "welcome");

    view.SetProgress(60);
    view.SetStatusText("创建快捷方式");
    app.log.Entry("创建快捷方式");
    for (const Shortcut &shortcut : Shortcuts(app, local, true))
    {
        // A folder that cannot be created is not reported here; the write below then fails and is
        // logged for that shortcut.
        std::error_code ignored;
        std::filesystem::create_directories(shortcut.folder, ignored);
        // Two layers of escaping, in this order: first the quoting of the Exec argument, then the
        // escaping of entry values. A $ becomes \$ and then \\$ in the file; a reader undoes them
        // in reverse.
        std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryValue(shortcut.name) +
                            "\nExec=" + EntryValue(DesktopExecArgument(shortcut.target));
        // The whole parameter text is quoted as a single argument, even when it contains spaces.
        if (!shortcut.param.empty())
            entry += " " + EntryValue(DesktopExecArgument(shortcut.param));
        entry += "\nPath=" + EntryValue(app.appDir) + "\n";
        if (!shortcut.icon.empty())
            entry += "Icon=" + EntryValue(shortcut.icon) + "\n";
        entry += "Terminal=false\n";
        int code = 0;
        // 0755 makes the entry executable, which some desktops require before they start a
        // .desktop file from the desktop folder.
        if (platform::WriteFileAtomically(platform::FilePath::Utf8(shortcut.file), entry, code, 0755))
            app.log.Entry(Format("创建快捷方式（%s）正确", Gbk(shortcut.name).c_str()));
        else
            app.log.Entry(Format("创建快捷方式（%s）错误", Gbk(shortcut.name).c_str()));
    }

    view.SetProgress(100);
    view.ShowFinished("安装成功", Gbk(welcome));
}

// The order matters: the modules' uninstallers are among the files deleted later, so they run
// first, and folders can only go once their files are gone.
void RunUninstall(CLoaderApp &app, ILoaderView &view, const pugi::xml_document &local)
{
    const pugi::xml_node root = local.document_element();
    for (pugi::xml_node module : root.children("Module"))
    {
        const std::string uninstall = Attribute(module, "uninstall");
        if (uninstall.empty())
            continue;
        // The attribute holds a file's ruid. Its name is looked up first and the Dir names are
        // then put in front; an unknown ruid leaves the path empty and the module is passed over.
        std::string path = CLoaderConfig::GetFileName(local, uninstall);
        CLoaderConfig::GetFilePath(local, uninstall, path);
        const std::string relative = SafeLocalPath(path);
        if (relative.empty())
            continue;
        std::vector<std::string> arguments{app.appDir + "/" + relative};
        // The "x" stands in the program name's place and is erased below. With the parameters "/S
        // /q" the list grows to program, x, /S, /q and ends as program, /S, /q; without parameters
        // only the program remains.
        for (std::string &argument : platform::SplitCommandLine("x " + Attribute(module, "uninstallparam")))
            arguments.push_back(std::move(argument));
        arguments.erase(arguments.begin() + 1);
        pid_t pid = 0;
        int error = 0;
        int exitCode = 0;
        // Waits for each uninstaller, so it is not still running when its files are removed. Its
        // exit code does not influence the rest.
        if (platform::SpawnProgram(arguments, {}, pid, error))
            platform::WaitForProgram(pid, exitCode);
    }

    platform::RegistryStore store;
    store.DeleteKey(platform::RegistryRoot::ClassesRoot, app.appName);
    store.DeleteKey(platform::RegistryRoot::LocalMachine, kUninstallKey + app.appName);

    // Only what the configuration lists goes: its files, share copies and shortcuts, then the folders
    // it names once they are empty, deepest first.
    std::vector<std::string> folders;
    std::error_code ignored;
    for (const pugi::xpath_node &found : root.select_nodes("//File | //ShareFile"))
    {
        const pugi::xml_node node = found.node();
        std::string name = Attribute(node, "fileName");
        // A ShareFile node has no name of its own: it comes from the File with the same ruid,
        // while the folder comes from where the ShareFile stands, which gives the path of the
        // copy.
        if (std::string(node.name()) == "ShareFile")
            name = CLoaderConfig::GetFileName(local, Attribute(node, "ruid"));
        if (name.empty())
            continue;
        std::string path = name;
        CLoaderConfig::PrefixDirPath(node, path);
        const std::string relative = SafeLocalPath(path);
        // The error_code overload does not throw for a file that cannot be removed, so one such
        // file does not end the removal.
        if (!relative.empty())
            std::filesystem::remove(app.appDir + "/" + relative, ignored);
    }
    for (const pugi::xpath_node &found : root.select_nodes("//Dir"))
    {
        std::string path = Attribute(found.node(), "name");
        CLoaderConfig::PrefixDirPath(found.node(), path);
        const std::string relative = SafeLocalPath(path);
        if (!relative.empty())
            folders.push_back(app.appDir + "/" + relative);
    }
    // Parents precede their children in the list, so walking it backwards reaches "a/b" before
    // "a". On an error, such as a missing folder, is_empty gives false and the folder is left
    // alone.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if (std::filesystem::is_empty(*folder, ignored))
            std::filesystem::remove(*folder, ignored);
    for (const std::string &shortcut : ShortcutFiles(app, local))
        std::filesystem::remove(shortcut, ignored);
    // The configuration goes last; the steps above work on the document already in memory.
    std::filesystem::remove(app.appDir + "/" + app.appName + ".xml", ignored);
    std::filesystem::remove(app.appDir + "/" + app.appName + "_upgrade", ignored);
    app.log.Entry("卸载完毕");
    view.ShowMessage("Lumora客户端卸载完毕，我们会继续努力，谢谢使用！", false);
}
