#pragma once

// The module download: setup packages (downloaded, then run with the module's folder as argument), plain
// files (the loader's own new version under "<name>_upgrade"), then the share-file copies. Nothing is
// touched while a running program has one of the target files loaded: the user is told which. The run
// stops at the first failure.

#include <string>

struct CLoaderApp;
class ILoaderView;

enum class DownloadOutcome
{
    Done,
    FileInUse,
    Failed,
};

DownloadOutcome RunModuleDownload(CLoaderApp &app, ILoaderView &view);

// Pieces the download dialog shares. The first target of the lists that a running program has loaded
// (the loader's own file is not tested): true with its path and the process.
bool FindTargetInUse(const CLoaderApp &app, std::string &path, int &pid);
// The text that tells the user which file is in use.
std::string FileInUseText(const std::string &path, int pid);
// Runs a downloaded setup package with the module's folder as its argument and waits for it.
void RunSetupPackage(const CLoaderApp &app, const std::string &package, const std::string &folder);
// Carries out the share-file copies (each replaces its target whole and keeps its source's times); a failed copy is
// passed over.
void CopyShareFiles(const CLoaderApp &app);

// The local file of a transfer item's local path: the loader's own file becomes "<name>_upgrade".
std::string LocalTargetOf(const CLoaderApp &app, const std::string &localPath);
// Whether the local path names the loader itself ("<name>.exe" as configurations write it, or "<name>").
bool IsLoaderFile(const CLoaderApp &app, const std::string &localPath);
