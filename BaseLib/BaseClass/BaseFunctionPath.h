#pragma once

// Folder paths, relative paths and URLs, and the parts of file names. Paths are GBK texts in which
// '\' and '/' both separate folders.

#include <string>

// Creates the folder and every missing parent. The first part of the path (the root "/", a drive,
// or the first folder of a relative path) is never created; a path with no separator creates nothing.
// 0, or -1 with a message in the last error text when a part exists as a file or cannot be created.
int CreateDirectoryPath(const std::string &path);

// Resolves a path holding "../" (or "..\") parts against the folder of the reference path; the
// reference's separator ('/' when it has one, else '\') is the one recognised. 0, or -1 with a message
// in the last error text (the path unchanged).
int ResolveRelativePath(std::string &path, const std::string &reference);

// Makes an absolute URL relative to the base URL ("../" once per level up). A URL of another scheme,
// port or server stays as it is. Always 0.
int MakeRelativeURL(std::string &url, const std::string &base);

// The text after the last '\' (when there is none, after the last '/'); the whole path without
// either. 0.
int GetFileName(const std::string &path, std::string &name);
// The text after the last '.' of the path; 0, or -1 with an empty text when there is none.
int GetFileExtension(const std::string &path, std::string &extension);
// The text before the last '\' (when there is none, before the last '/'); the whole path without
// either or when the separator is its first character. 0.
int GetFileDirectory(const std::string &path, std::string &folder);
// The file name as GetFileName, split at its last '.' into base name and extension (without the dot;
// without a dot the base name is the whole name and the extension empty). 0.
int SplitFileName(const std::string &path, std::string &fileName, std::string &baseName, std::string &extension);
