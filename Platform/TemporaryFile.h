#pragma once

// Temporary files. Each deliverable keeps its temporary files in its own cache folder
// ($XDG_CACHE_HOME/<deliverable>), never in a folder shared with other programs. Paths are UTF-8.

#include <chrono>
#include <string>

namespace platform
{

// The deliverable whose cache folder holds this process's temporary files; "Folvex" until a program
// names itself (the client loader sets "Korvand").
void SetTemporaryFilesOwner(const std::string &deliverable);
std::string TemporaryFilesOwner();

// The cache folder of the owner, created when missing; empty when it cannot be had.
std::string TemporaryFolder();

// Creates a new empty file "<folder>/<prefix>XXXXXX<suffix>" with a random part, created exclusively
// (an existing file or link of that name is never opened) and readable by the user only. True with
// its path; false with the errno value.
bool CreateTemporaryFile(const std::string &folder, const std::string &prefix, const std::string &suffix,
                         std::string &path, int &error);

// Makes sure path is a folder that only this user can enter: created with mode 0700 when missing,
// narrowed to 0700 when it is the user's own but open to others. False (with the errno value) when
// it cannot be made, is a link or not a folder, or belongs to someone else: nothing may be put there.
bool EnsurePrivateFolder(const std::string &path, int &error);

// Creates a new folder "<parent>/<prefix>XXXXXX" with a random part and mode 0700. True with its path.
bool CreateTemporaryFolder(const std::string &parent, const std::string &prefix, std::string &path, int &error);

// Deletes the regular files directly in the folder whose names begin with the prefix and that were
// last changed longer ago than maxAge. Links and folders are left alone. Returns how many went.
int RemoveStaleTemporaryFiles(const std::string &folder, const std::string &prefix, std::chrono::seconds maxAge);

} // namespace platform
