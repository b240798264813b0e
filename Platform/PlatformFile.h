#pragma once

// Files of every layer: an open file that closes itself, and the one way the suite replaces a file's
// whole content (AtomicFileWriter), so that a crash or a full disk never leaves a half-written file.
// Paths come either as UTF-8 (the file system's own form) or as text in the system code page; FilePath
// says which, and a path that does not convert opens nothing.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform
{

// A path in the file system's form (UTF-8). Empty when the text it was made from does not convert.
class FilePath
{
public:
    static FilePath Utf8(std::string_view path) { return FilePath(std::string(path)); }
    // A path in the system code page (GBK).
    static FilePath Ansi(std::string_view path);

    const std::string &Native() const { return m_native; }
    bool Valid() const { return !m_native.empty(); }

private:
    explicit FilePath(std::string native) : m_native(std::move(native)) {}
    std::string m_native;
};

class File
{
public:
    enum class Access
    {
        Read,           // an existing file, for reading
        ReadWrite,      // an existing file, for reading and writing
        Create,         // created or emptied, for reading and writing
        Append,         // created when missing, every write goes to the end
        AppendExisting, // an existing file, every write goes to the end
    };

    File() = default;
    ~File() { Close(); }
    File(File &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Opens or creates a file; error is the errno value (0 on success). A folder is not a file and
    // fails with EISDIR. New files get the mode less the umask.
    static File Open(const FilePath &path, Access access, int &error, mode_t mode = 0666);
    enum class Mode
    {
        Read,
        Write,
        ReadWrite,
    };
    // Opens with the mode; a missing file is created when createMissing is set. The content stays.
    static File Open(const FilePath &path, Mode mode, bool createMissing, int &error, mode_t newMode = 0666);
    // A folder, to list it and to work on its entries by name; walkOnly gives one that can only be
    // walked through (its entries reached), for a folder that may not be listed.
    static File OpenFolder(const FilePath &path, int &error, bool walkOnly = false);
    // The subfolder of that name in this folder, never reached through a link.
    File OpenSubfolder(const std::string &name, int &error) const;
    // Takes over an open descriptor.
    static File Adopt(int fd);

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // False when closing reported an error (data that did not reach the disk); closed either way.
    bool Close();

    // The file's length, -1 when it cannot be had.
    int64_t Size() const;
    // Whether the file holds length bytes from offset (no overflow, nothing past the end).
    bool HoldsRange(uint64_t offset, uint64_t length) const;

    // Reads up to count bytes at offset; the number read (less at the end of the file, 0 on failure).
    size_t ReadSomeAt(uint64_t offset, void *buffer, size_t count) const;
    // Reads exactly count bytes at offset; false on a short read.
    bool ReadAt(uint64_t offset, void *buffer, size_t count) const;
    // A piece of memory a scattered read fills.
    struct Span
    {
        void *bytes;
        size_t length;
    };
    // Reads the bytes that follow offset into the spans, one after another, in as few calls as the
    // system allows; false on a short read.
    bool ReadScatteredAt(uint64_t offset, const Span *spans, size_t count) const;
    bool WriteAt(uint64_t offset, const void *buffer, size_t count);
    // Reads at the file's own position and moves it on; false on an error, got < count at the end.
    bool Read(void *buffer, size_t count, size_t &got);
    // Moves the file's own position (whence as lseek takes it); the new position, -1 on failure.
    int64_t Seek(int64_t offset, int whence);
    int64_t Position() const;
    // Writes at the file's own position (the end for Append files).
    bool Write(const void *buffer, size_t count);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // The whole content from offset 0; false when it cannot be read.
    bool ReadAll(std::string &bytes) const;
    bool Truncate(uint64_t length);
    bool Sync();

private:
    explicit File(int fd) : m_fd(fd) {}
    static File OpenWithFlags(const FilePath &path, int flags, int &error, mode_t mode);
    int m_fd = -1;
};

// The whole content of a file; false with the errno value when it cannot be read.
bool ReadWholeFile(const FilePath &path, std::string &bytes, int &error);

// Replaces a file's whole content atomically: the bytes go to a new temporary file beside the target
// (created exclusively, never through a link), which is synced and then renamed over the target, and
// the folder is synced. Until Commit the target is untouched; a writer that is not committed, or whose
// Commit fails, removes its temporary file.
class AtomicFileWriter
{
public:
    // Whether the file and its folder are synced before and after the rename. A scratch file that no one
    // reads after a crash needs only the rename's whole-or-nothing.
    enum class Durability
    {
        Synced,
        Unsynced
    };

    // New targets get mode (less the umask); the temporary file is created with it.
    explicit AtomicFileWriter(const FilePath &target, mode_t mode = 0600, Durability durability = Durability::Synced);
    ~AtomicFileWriter() { Abandon(); }
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // False when the temporary file could not be made (see Error()).
    bool IsOpen() const { return m_file.IsOpen(); }
    // The temporary file, to write and patch; the writer's own Write keeps track of failures.
    File &Output() { return m_file; }
    bool Write(const void *buffer, size_t count);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Syncs (when Synced) and closes the temporary file, so that Commit only has to rename it: several
    // files can be made ready before any of them replaces its target.
    bool Finish();
    // Finishes, renames over the target and syncs the folder (when Synced). False (target untouched,
    // temporary gone) when anything failed, also an earlier Write.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Abandon();

    // The errno value of the first failure.
    int Error() const { return m_error; }
    const std::string &TargetPath() const { return m_target; }
    // Empty when there is no temporary file (not made, renamed or removed).
    const std::string &TemporaryPath() const { return m_temporary; }

    // The temporary name the next writer of this process will take for a target. A file or link
    // that already stands there makes that writer fail with EEXIST; it is never opened.
    static std::string NextTemporaryPath(const FilePath &target);

private:
    bool Fail(int error);

    std::string m_target;
    std::string m_temporary;
    File m_file;
    Durability m_durability;
    bool m_finished = false;
    int m_error = 0;
};

// The whole of bytes as the file's new content, through AtomicFileWriter. False with the errno value.
bool WriteFileAtomically(const FilePath &path, std::string_view bytes, int &error, mode_t mode = 0600);

} // namespace platform
