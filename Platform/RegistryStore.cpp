#include "Platform/RegistryStore.h"

#include "Platform/CodePage.h"
#include "Platform/StandardFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

namespace platform
{

namespace
{

const char *const kLockFileName = ".lock";

// flock on the folder's lock file, held for the life of the object.
class FolderLock
{
public:
    FolderLock(const std::string &folder, bool exclusive)
    {
        const std::string path = folder + "/" + kLockFileName;
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0 && !exclusive)
            m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
        {
            m_error = errno;
            return;
        }
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0)
        {
            if (errno != EINTR)
            {
                m_error = errno;
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
        {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    bool Held() const { return m_fd >= 0; }
    int Error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

std::string ErrnoText(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

bool ReadWholeFile(const std::string &path, std::string &bytes, int &error)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = errno;
        return false;
    }
    char buffer[65536];
    for (;;)
    {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            ::close(fd);
            return false;
        }
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return true;
}

bool WriteAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

bool EnsureFolder(const std::string &folder, std::string &error)
{
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), code);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = ErrnoText("cannot create the registry folder " + folder, errno);
        return false;
    }
    struct stat status;
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    {
        error = "the registry folder " + folder + " is not a folder";
        return false;
    }
    return true;
}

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

bool RegistryStore::Load(RegistryRoot root, RegistryTree &tree) const
{
    tree = RegistryTree();
    std::string bytes;
    int error = 0;
    const std::string path = RootFile(root);
    if (!ReadWholeFile(path, bytes, error))
    {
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

bool RegistryStore::Save(RegistryRoot root, const RegistryTree &tree)
{
    const std::string path = RootFile(root);
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
    {
        m_lastError = ErrnoText("cannot create a temporary file beside " + path, errno);
        return false;
    }
    const bool written = WriteAll(fd, FormatRegistryFile(root, tree)) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written)
    {
        m_lastError = ErrnoText("cannot write " + temporary, written ? errno : writeError);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0)
    {
        m_lastError = ErrnoText("cannot replace " + path, errno);
        ::unlink(temporary.c_str());
        return false;
    }
    const int folderFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

bool RegistryStore::ReadKey(RegistryRoot root, std::string_view key, RegistryTree &tree, std::string &path) const
{
    if (!NormaliseRegistryPath(key, path))
        return false;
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
    return found != nullptr || path.empty();
}

bool RegistryStore::ReadSubKeys(RegistryRoot root, std::string_view key, std::vector<std::string> &names) const
{
    names.clear();
    RegistryTree tree;
    std::string path;
    if (!ReadKey(root, key, tree, path))
        return false;
    if (!path.empty() && tree.Find(path) == nullptr)
        return false;
    names = tree.SubKeyNames(path);
    return true;
}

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
        if (trees.count(operation.root))
            continue;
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
    for (auto &[root, tree] : trees)
    {
        ApplyRegistryOperations(root, operations, tree);
        if (!Save(root, tree))
            return false;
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
    return Change({operation}, true);
}

bool RegistryStore::DeleteKey(RegistryRoot root, std::string_view key)
{
    RegistryOperation operation;
    operation.kind = RegistryOperation::DeleteKey;
    operation.root = root;
    if (!NormaliseRegistryPath(key, operation.key) || operation.key.empty())
        return false;
    return Change({operation}, true);
}

bool RegistryStore::ImportFile(const std::string &path)
{
    std::string bytes;
    int error = 0;
    if (!ReadWholeFile(path, bytes, error))
    {
        m_lastError = ErrnoText("cannot read " + path, error);
        return false;
    }
    if (!ImportText(bytes))
    {
        m_lastError = path + ": " + m_lastError;
        return false;
    }
    return true;
}

bool RegistryStore::ImportText(std::string_view bytes)
{
    std::vector<RegistryOperation> operations;
    std::string error;
    if (!ParseRegistryFile(bytes, operations, error))
    {
        m_lastError = error;
        return false;
    }
    return operations.empty() || Change(operations);
}

} // namespace platform
