/*
 * Keeps registry keys and values in text files and lets several processes share them through
 * flock. A read normalises the key path, takes the shared lock, parses the root's whole file into
 * a fresh tree and answers from that tree. A change is put as a list of operations and goes
 * through Change, which holds the exclusive lock from loading the old contents until the new files
 * are in place. No tree survives a call: an object carries just its folder and the last error
 * message, which the const readers may set too.
 */
#include "Platform/RegistryStore.h"

#include "Platform/CodePage.h"
#include "Platform/PlatformFile.h"
#include "Platform/StandardFolders.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

namespace platform
{

namespace
{

// The lock has a file of its own because the root files are replaced by changes. A lock taken on a
// replaced file would stay with the old file and would not stop a process that opens the new one.
const char *const kLockFileName = ".lock";

// flock on the folder's lock file, held for the life of the object.
class FolderLock
{
public:
    // Waits until the lock is granted. On failure the file ends up closed, so Held() is false and
    // Error() gives the errno value; callers must test Held() before touching the root files.
    FolderLock(const std::string &folder, bool exclusive)
    {
        const FilePath path = FilePath::Utf8(folder + "/" + kLockFileName);
        m_file = File::Open(path, File::Access::Append, m_error, 0600);
        // flock needs no write access for a shared lock, so a reader that may not append to the
        // lock file can still lock through a read-only descriptor.
        if (!m_file.IsOpen() && !exclusive)
            m_file = File::Open(path, File::Access::Read, m_error);
        if (!m_file.IsOpen())
            return;
        // A signal can interrupt the wait with EINTR, which is no refusal, so the call is
        // repeated; any other error ends the attempt.
        while (::flock(m_file.Descriptor(), exclusive ? LOCK_EX : LOCK_SH) != 0)
        {
            if (errno != EINTR)
            {
                // Saved before Close(), which may change errno.
                m_error = errno;
                m_file.Close();
                return;
            }
        }
    }
    // Closing the lock file releases the lock.
    bool Held() const { return m_file.IsOpen(); }
    int Error() const { return m_error; }

private:
    File m_file;
    int m_error = 0;
};

std::string ErrnoText(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

// Makes the folder with mode 0700 and its missing parents with the default mode. A folder that
// already exists keeps the mode it has.
bool EnsureFolder(const std::string &folder, std::string &error)
{
    std::error_code code;
    // The error code is not examined here: if a parent is still missing, the mkdir below fails and
    // supplies the message.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), code);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = ErrnoText("cannot create the registry folder " + folder, errno);
        return false;
    }
    // EEXIST is also what mkdir gives when a plain file has this name, so the kind is tested
    // separately. stat follows links, so a link to a folder is accepted.
    struct stat status;
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    {
        error = "the registry folder " + folder + " is not a folder";
        return false;
    }
    return true;
}

// Tests a value before it enters an operation. For texts the UTF-16 result is thrown away, as the
// conversion serves purely as the test for valid UTF-8; types other than text and dword take any
// bytes.
bool ValidValue(const RegistryValue &value)
{
    if (!IsStorableRegistryName(value.name))
        return false;
    std::u16string wide;
    if (value.type == kRegString || value.type == kRegExpandString)
        return Utf8ToUtf16(value.data, wide);
    if (value.type == kRegDword)
        return value.data.size() == 4;
    return true;
}

} // namespace

RegistryStore::RegistryStore() : m_folder(ConfigHome() + "/TivraSoft/registry") {}

RegistryStore::RegistryStore(std::string folder) : m_folder(std::move(folder)) {}

std::string RegistryStore::RootFile(RegistryRoot root) const
{
    return m_folder + "/" + RegistryRootName(root) + ".reg";
}

// Reads one root file into tree, which is emptied first, so a failed load leaves nothing of its
// former contents. The callers hold the folder lock.
bool RegistryStore::Load(RegistryRoot root, RegistryTree &tree) const
{
    tree = RegistryTree();
    std::string bytes;
    int error = 0;
    const std::string path = RootFile(root);
    if (!ReadWholeFile(FilePath::Utf8(path), bytes, error))
    {
        // A root that was never written has no file and counts as an empty tree, not as an error.
        if (error == ENOENT)
            return true;
        m_lastError = ErrnoText("cannot read " + path, error);
        return false;
    }
    std::vector<RegistryOperation> operations;
    std::string parseError;
    if (!ParseRegistryFile(bytes, operations, parseError))
    {
        m_lastError = path + ": " + parseError;
        return false;
    }
    ApplyRegistryOperations(root, operations, tree);
    return true;
}

// Common first half of the readers: sets path to the normalised key and fills tree. True does not
// mean that the key exists, so callers still look it up. The lock ends on return, which is enough
// because tree is the caller's own copy.
bool RegistryStore::ReadKey(RegistryRoot root, std::string_view key, RegistryTree &tree, std::string &path) const
{
    if (!NormaliseRegistryPath(key, path))
        return false;
    // Tested before locking, as the lock file lies inside this folder. Reading therefore does not
    // create the store; the caller's tree stays empty and just the empty path succeeds.
    struct stat status;
    if (::stat(m_folder.c_str(), &status) != 0)
        return path.empty(); // no store yet: only the root keys exist
    FolderLock lock(m_folder, false);
    if (!lock.Held())
    {
        m_lastError = ErrnoText("cannot lock the registry folder " + m_folder, lock.Error());
        return false;
    }
    return Load(root, tree);
}

bool RegistryStore::KeyExists(RegistryRoot root, std::string_view key) const
{
    RegistryTree tree;
    std::string path;
    if (!ReadKey(root, key, tree, path))
        return false;
    // A root key exists even when its tree has no entry for it.
    return path.empty() || tree.Find(path) != nullptr;
}

bool RegistryStore::ReadValue(RegistryRoot root, std::string_view key, std::string_view name,
                              RegistryValue &value) const
{
    RegistryTree tree;
    std::string path;
    if (!ReadKey(root, key, tree, path))
        return false;
    const RegistryKey *found = tree.Find(path);
    const RegistryValue *stored = found ? found->FindValue(name) : nullptr;
    // Covers a missing key and a missing value alike; the caller's value is left as it was.
    if (!stored)
        return false;
    value = *stored;
    return true;
}

bool RegistryStore::ReadValues(RegistryRoot root, std::string_view key, std::vector<RegistryValue> &values) const
{
    values.clear();
    RegistryTree tree;
    std::string path;
    if (!ReadKey(root, key, tree, path))
        return false;
    const RegistryKey *found = tree.Find(path);
    if (found)
        values = found->values;
    // The root key with nothing stored succeeds with an empty list, while any other missing key
    // answers false.
    return found != nullptr || path.empty();
}

bool RegistryStore::ReadSubKeys(RegistryRoot root, std::string_view key, std::vector<std::string> &names) const
{
    names.clear();
    RegistryTree tree;
    std::string path;
    if (!ReadKey(root, key, tree, path))
        return false;
    // Separates a missing key from one that merely has no subkeys, which succeeds with an empty
    // list.
    if (!path.empty() && tree.Find(path) == nullptr)
        return false;
    names = tree.SubKeyNames(path);
    return true;
}

// Carries out a list of operations as one step under the exclusive lock: load the roots concerned,
// test the targets if asked, write the new files, then replace the old ones. Keys must already be
// normalised, since they are looked up as they stand.
bool RegistryStore::Change(const std::vector<RegistryOperation> &operations, bool targetMustExist)
{
    if (!EnsureFolder(m_folder, m_lastError))
        return false;
    FolderLock lock(m_folder, true);
    if (!lock.Held())
    {
        m_lastError = ErrnoText("cannot lock the registry folder " + m_folder, lock.Error());
        return false;
    }
    // Every root is read again under the lock, so a change made meanwhile by another program stays.
    std::map<RegistryRoot, RegistryTree> trees;
    for (const RegistryOperation &operation : operations)
    {
        // Each root is loaded once however many operations name it: three operations on
        // CurrentUser and one on LocalMachine load two trees.
        if (trees.count(operation.root))
            continue;
        // A file that cannot be read or parsed stops the change here. Going on would write the
        // nearly empty tree over it.
        if (!Load(operation.root, trees[operation.root]))
            return false;
    }
    if (targetMustExist)
    {
        // A removal answers false when there is nothing to remove; the test runs under the same lock.
        for (const RegistryOperation &operation : operations)
        {
            const RegistryKey *key = trees[operation.root].Find(operation.key);
            if (!key || (operation.kind == RegistryOperation::DeleteValue && !key->FindValue(operation.value.name)))
                return false;
        }
    }
    // Every root file is written out in full before any of them replaces its old one, so a change
    // that cannot be written for one root (a full disk) changes none.
    std::vector<std::unique_ptr<AtomicFileWriter>> writers;
    for (auto &[root, tree] : trees)
    {
        // Takes the whole list, as the call itself passes over operations of other roots.
        ApplyRegistryOperations(root, operations, tree);
        const std::string path = RootFile(root);
        auto writer = std::make_unique<AtomicFileWriter>(FilePath::Utf8(path));
        if (!writer->Write(FormatRegistryFile(root, tree)) || !writer->Finish())
        {
            m_lastError = ErrnoText("cannot write " + path, writer->Error());
            return false;
        }
        // Kept until the second loop, because Finish() leaves the target alone and Commit() does
        // the replacing.
        writers.push_back(std::move(writer));
    }
    for (const auto &writer : writers)
    {
        if (!writer->Commit())
        {
            m_lastError = ErrnoText("cannot replace " + writer->TargetPath(), writer->Error());
            return false;
        }
    }
    return true;
}

bool RegistryStore::CreateKey(RegistryRoot root, std::string_view key)
{
    RegistryOperation operation;
    operation.kind = RegistryOperation::CreateKey;
    operation.root = root;
    if (!NormaliseRegistryPath(key, operation.key))
    {
        m_lastError = "the key name is not valid";
        return false;
    }
    return Change({operation});
}

bool RegistryStore::WriteValue(RegistryRoot root, std::string_view key, const RegistryValue &value)
{
    RegistryOperation operation;
    operation.kind = RegistryOperation::SetValue;
    operation.root = root;
    operation.value = value;
    if (!NormaliseRegistryPath(key, operation.key))
    {
        m_lastError = "the key name is not valid";
        return false;
    }
    // Both checks come before Change, so a refused value creates no folder and takes no lock.
    if (!ValidValue(value))
    {
        m_lastError = "the value's data does not suit its type";
        return false;
    }
    return Change({operation});
}

bool RegistryStore::DeleteValue(RegistryRoot root, std::string_view key, std::string_view name)
{
    RegistryOperation operation;
    operation.kind = RegistryOperation::DeleteValue;
    operation.root = root;
    operation.value.name.assign(name);
    if (!NormaliseRegistryPath(key, operation.key))
        return false;
    // With true, a missing key or value makes Change answer false before it writes anything.
    return Change({operation}, true);
}

bool RegistryStore::DeleteKey(RegistryRoot root, std::string_view key)
{
    RegistryOperation operation;
    operation.kind = RegistryOperation::DeleteKey;
    operation.root = root;
    // A key made of separators alone, such as two backslashes, normalises to the empty path and is
    // refused like the root itself.
    if (!NormaliseRegistryPath(key, operation.key) || operation.key.empty())
        return false;
    return Change({operation}, true);
}

bool RegistryStore::ImportFile(const std::string &path)
{
    std::string bytes;
    int error = 0;
    if (!ReadWholeFile(FilePath::Utf8(path), bytes, error))
    {
        m_lastError = ErrnoText("cannot read " + path, error);
        return false;
    }
    if (!ImportText(bytes))
    {
        // ImportText knows no file name, so the path is put before the message it left.
        m_lastError = path + ": " + m_lastError;
        return false;
    }
    return true;
}

// The whole text is parsed before the lock is taken, so a malformed line is found before any store
// file is touched.
bool RegistryStore::ImportText(std::string_view bytes)
{
    std::vector<RegistryOperation> operations;
    std::string error;
    if (!ParseRegistryFile(bytes, operations, error))
    {
        m_lastError = error;
        return false;
    }
    // A file with no operations succeeds without creating the folder or taking the lock.
    return operations.empty() || Change(operations);
}

} // namespace platform
