#pragma once

// Walking and deleting folder trees. Paths are GBK texts in which '\' and '/' both separate folders.
// Symbolic links are never followed into other folders.

#include <string>

class CExtendData;

// Called when the walk reaches a folder; clearing *descend keeps the walk out of it. Return 0 to stop.
using TravelFolderCallback = int (*)(const std::string &path, int *descend, void *user);
// Called after a folder's listing, and for each file. Return 0 to stop.
using TravelPathCallback = int (*)(const std::string &path, void *user);

// Walks the tree below the folder in name order. Every callback is optional. The folder callback and
// the after-folder callback are called once for the folder and once for each subfolder (around its
// listing); files are reported as "<folder>/<name>", with the folder as the caller gave it. Folders
// whose names begin with '.' and links to folders are passed over. 1 when the walk ended, 0 when a
// callback stopped it (the after-folder callbacks of the folders it was in are not called then).
int TravelDirectory(const std::string &folder, TravelFolderCallback enterFolder, TravelPathCallback leaveFolder,
                    TravelPathCallback file, void *user);

// Describes the tree below the folder in the section: a DirectorySection with one DirectorySection
// (fileName) per subfolder and a FileSection with one FileSection (fileName, fileSize: the low 32 bits)
// per file, and in every subfolder's section the same two lists for its own content. Names in name
// order; folders whose names begin with '.' and links to folders are passed over. A folder that does
// not exist gives the two empty lists. 0.
int ListFolderTree(const std::string &folder, CExtendData *section);

// Deletes the folder with everything in it. A link inside is removed, never followed; a link given as
// the folder is removed itself. A path of two characters or fewer, the file-system root and the
// user's home folder are refused (-1). A folder that does not exist gives 0. The first failure, in
// the folder or any subfolder, ends the work with -1 and a message in the last error text.
int DeleteFolderTree(const std::string &folder);
