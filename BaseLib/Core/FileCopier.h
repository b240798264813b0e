#pragma once

// Copies files and folder trees keeping last-write and last-access times and permission bits (a
// read-only file stays read-only), with progress through an optional progress record and a message for
// every failure. Linux keeps no settable creation time: a copy's creation time is the moment it was made.
//
// Each copy is written under a temporary name beside the destination and renamed over it only when it is
// complete, so a cut copy never stands where the destination is expected. Holes of sparse files stay
// holes. In trees, symbolic links are copied as links and never followed.

#include <cstdint>
#include <string>

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"

class CProgressInfo;

class CFileCopier : public CBase
{
public:
    // Copy modes: append the source to the destination, or replace the destination's content (every
    // other value, 1 by callers' default; 10 replaces as well).
    static constexpr int kAppend = 2;

    CFileCopier();
    ~CFileCopier() override;

    void SetProgress(CProgressInfo *progress);
    const std::string &GetFailedFileName() const { return m_failedFileName; }

    // 0, or -1 with the error code (a file error cause), the error text and the failed file name.
    int CopyFileWithTime(const std::string &source, const std::string &destination, int mode);
    // Sets the progress total to the tree's size, then copies the tree.
    int CopyDirectoryWithProgress(const std::string &source, const std::string &destination, int mode);
    // Copies every file, link and subfolder (folders whose name begins with '.' are passed over) and counts
    // the entries copied. The first failure ends the copy with -1 and its reason on this copier.
    int CopyDirectoryTree(const std::string &source, const std::string &destination, int mode, int &counter);

    // Deletes the folder and everything in it; failures are passed over. 0.
    static int DeleteDirectory(const std::string &folder);
    // Files carry no version resource here: the text is the last-write time as fourteen digits
    // (yyyymmddhhmmss, local time), or empty when a stamp file "<file>.d&t" stands beside it. 0, or -1
    // when the file does not exist.
    static int GetProductVersion(const std::string &path, std::string &text);
    // Renames; an existing target is never replaced. 0 or -1.
    static int RenameWithShell(const std::string &from, const std::string &to);
    // Sets last-access and last-write times (null leaves a time as it is). The creation time cannot be
    // set and is ignored. 0, or -1 with the error text.
    int SetFileTimes(const std::string &path, const FILETIME *creation, const FILETIME *access, const FILETIME *write);

private:
    void Fail(int cause, const std::string &failedFile, const std::string &text);

    std::string m_failedFileName;
    RefPtr<CProgressInfo> m_progress;
};

// Files in the tree, plus folders when countFolders is set; subfolders are entered when recurse is set.
int CountFolderEntries(const std::string &folder, int countFolders, int recurse);
// The sum of the sizes of every file in the tree. The 32-bit form keeps the low 32 bits of the sum.
std::uint32_t GetFolderSize(const std::string &folder, int flag1 = 0, int flag2 = 0);
std::uint64_t GetFolderSize64(const std::string &folder, int flag1 = 0, int flag2 = 0);
// The path relative to the from path (its folder, unless fromAttributes holds the folder bit), such as
// "../c/d.txt" or "e.txt". The path stays as it is when the two share no root.
void MakeRelativePath(const std::string &from, std::uint32_t fromAttributes, std::string &path,
                      std::uint32_t pathAttributes);
// The folder and the path joined (the path alone when it is absolute); unchanged when too long.
void CombinePath(std::string &path, const std::string &folder);
