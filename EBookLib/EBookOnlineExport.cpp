// The online-reading export: an e-book container whose sections carry one JPEG image per page and a
// page-image table that locates each image, in place of PDF parts.

#include "EBookLib/EBook.h"

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/NameValueList.h"
#include "EBookLib/EBookRunLog.h"
#include "EBookLib/EntryOrder.h"
#include "EBookLib/JpegWriter.h"
#include "EBookLib/PageImageRenderer.h"
#include "EBookLib/PdfDocument.h"
#include "Platform/ByteOrder.h"
#include "Platform/Clock.h"
#include "Platform/CodePage.h"
#include "Platform/PlatformFile.h"
#include "Platform/StandardFolders.h"
#include "Platform/TemporaryFile.h"
#include "Quor/LogFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int kSectionCount = CEBook::kSectionCount;
constexpr int kTableEntries = CEBook::kTableEntries;
constexpr size_t kMetadataSize = CEBook::kMetadataSize;
constexpr int kMaxPageCount = 32767;
// Entries of the temporary folder older than this many whole days are removed before rendering.
constexpr int kTemporaryFileDays = 2;
constexpr double kExportZoom = 1.2;
constexpr int kExportJpegQuality = 100;

// Threads that draw and encode page images: a few, never more than the machine has.
int RenderThreads()
{
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

// The document as PDF bytes for drawing threads to read; null when it cannot be written out.
std::shared_ptr<const std::vector<unsigned char>> SavedForDrawing(CPdfDocument &document)
{
    try
    {
        return std::make_shared<const std::vector<unsigned char>>(document.SaveMemoryBuffer(CPdfDocument::kSavePlain));
    }
    catch (const std::exception &)
    {
        return nullptr;
    }
}

fs::path FileSystemPath(const std::string &ansi)
{
    return fs::path(platform::ToUtf8(ansi));
}

bool FileExists(const std::string &ansi)
{
    std::error_code error;
    return fs::is_regular_file(FileSystemPath(ansi), error);
}

void RemoveFile(const std::string &ansi)
{
    std::error_code error;
    fs::remove(FileSystemPath(ansi), error);
}

using platform::StoreLittleEndian;

// The output container: appends sections, remembers where they went, and rewrites the two tables at
// the end. Any failed write makes the whole export fail. It is written beside the output path and takes
// that name only once whole, so a failed export leaves nothing where the caller looks for the book.
class OnlineContainer
{
public:
    OnlineContainer(int version, int pageCount)
        : m_version(version), m_pageCount(pageCount), m_entrySize(version == 4 ? 13 : 9),
          m_imageTable(static_cast<size_t>(4 + (version == 4 ? 13 : 9) * pageCount), 0)
    {
    }

    bool Create(const std::string &path)
    {
        m_writer = std::make_unique<platform::AtomicFileWriter>(platform::FilePath::Ansi(path), 0666);
        return m_writer->IsOpen();
    }

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }

    uint64_t Position() const { return m_position; }

    void Append(const void *data, size_t size)
    {
        if (!m_writer->Output().WriteAt(m_position, data, size))
            m_ok = false;
        m_position += size;
    }
    void AppendZeros(size_t size)
    {
        const std::vector<unsigned char> zeros(size, 0);
        Append(zeros.data(), zeros.size());
    }

    void WriteHeader()
    {
        unsigned char header[6] = {'e', 'b', 'k', static_cast<unsigned char>(m_version), 0, 0};
        StoreLittleEndian(header + 4, static_cast<uint16_t>(m_pageCount));
        Append(header, sizeof header);
        m_tablePosition = Position();
        AppendZeros(TableSize());
    }

    size_t TableSize() const { return kTableEntries * (m_version == 4 ? 16u : 8u); }
    size_t ImageTableSize() const { return m_imageTable.size(); }

    void SetEntry(int slot, uint64_t offset, uint64_t length)
    {
        m_entries[static_cast<size_t>(slot)] = {offset, length};
    }

    // The offset a table entry can hold: 32 bits in version 2.
    bool Fits(uint64_t offset) const { return m_version == 4 || offset <= std::numeric_limits<uint32_t>::max(); }

    void SetImageSize(int width, int height)
    {
        StoreLittleEndian(m_imageTable.data(), static_cast<uint16_t>(width));
        StoreLittleEndian(m_imageTable.data() + 2, static_cast<uint16_t>(height));
    }

    void SetImageEntry(int position, uint64_t offset, uint32_t length)
    {
        unsigned char *entry = m_imageTable.data() + 4 + static_cast<size_t>(position) * m_entrySize;
        const size_t offsetWidth = PutOffset(entry, offset);
        StoreLittleEndian(entry + offsetWidth, length);
        entry[offsetWidth + 4] = 0;
    }

    // Writes the page-image table in its present state here and remembers the place.
    uint64_t WriteImageTable()
    {
        m_imageTablePosition = Position();
        m_imageTableWritten = true;
        Append(m_imageTable.data(), m_imageTable.size());
        return m_imageTablePosition;
    }

    // Appends the whole file; false when it could not be read. On success the image's offset and length.
    bool AppendFile(const std::string &path, uint64_t &offset, uint32_t &length)
    {
        int error = 0;
        const platform::File source =
            platform::File::Open(platform::FilePath::Ansi(path), platform::File::Access::Read, error);
        if (!source.IsOpen())
            return false;
        offset = Position();
        std::vector<unsigned char> buffer(1 << 20);
        uint64_t copied = 0;
        for (;;)
        {
            const size_t got = source.ReadSomeAt(copied, buffer.data(), buffer.size());
            if (got == 0)
                break;
            Append(buffer.data(), got);
            copied += got;
            if (copied > std::numeric_limits<uint32_t>::max())
                return false;
        }
        if (copied == 0 || source.Size() != static_cast<int64_t>(copied))
            return false;
        length = static_cast<uint32_t>(copied);
        return m_ok;
    }

    uint64_t TablePosition() const { return m_tablePosition; }
    uint64_t ImageTablePosition() const { return m_imageTablePosition; }
    bool ImageTableWritten() const { return m_imageTableWritten; }

    // Rewrites the allocation table, then the page-image table (when its place was reached).
    void Finish(EBookRunLog *extendedLog)
    {
        std::vector<unsigned char> table(TableSize(), 0);
        unsigned char *entry = table.data();
        for (const auto &[offset, length] : m_entries)
        {
            entry += PutOffset(entry, offset);
            entry += PutOffset(entry, length);
        }
        if (extendedLog)
            extendedLog->Write(FormatLogLine("在%d位置重写分配表", static_cast<int>(m_tablePosition)));
        Rewrite(m_tablePosition, table.data(), table.size());
        if (m_imageTableWritten)
        {
            if (extendedLog)
                extendedLog->Write(FormatLogLine(
                    "在%lld位置重写图片信息，文件当前位置：%lld,长度=%d", static_cast<long long>(m_imageTablePosition),
                    static_cast<long long>(Position()), static_cast<int>(m_imageTable.size())));
            Rewrite(m_imageTablePosition, m_imageTable.data(), m_imageTable.size());
        }
    }

    // A whole book takes the output's name; anything else goes.
    void Commit(bool whole)
    {
        if (whole && m_ok)
            m_ok = m_writer->Commit();
        else
            m_writer->Abandon();
    }

private:
    void Rewrite(uint64_t position, const void *data, size_t size)
    {
        if (!m_writer->Output().WriteAt(position, data, size))
            m_ok = false;
    }

    // An offset or length of a table: 64 bits in version 4, 32 in version 2. The bytes it took.
    size_t PutOffset(unsigned char *target, uint64_t value) const
    {
        if (m_version == 4)
        {
            StoreLittleEndian(target, value);
            return 8;
        }
        StoreLittleEndian(target, static_cast<uint32_t>(value));
        return 4;
    }

    int m_version;
    int m_pageCount;
    size_t m_entrySize;
    std::unique_ptr<platform::AtomicFileWriter> m_writer;
    uint64_t m_position = 0;
    bool m_ok = true;
    uint64_t m_tablePosition = 0;
    std::array<std::pair<uint64_t, uint64_t>, kSectionCount> m_entries{};
    std::vector<unsigned char> m_imageTable;
    uint64_t m_imageTablePosition = 0;
    bool m_imageTableWritten = false;
};

// Takes one page's JPEG image into the container; false when the container cannot take more.
using StoreImage = std::function<bool(int page, const std::string &jpeg)>;

// Where the page images of one export come from: made straight into the container (stream), or files
// made first (make) and then copied in.
struct ImageSource
{
    // Makes the images of the pages in the order given and hands each to store as it is made. False
    // when that failed.
    std::function<bool(EBookRunLog &, const std::vector<int32_t> &pages, const StoreImage &store)> stream;
    // Makes the images (renders them, or finds them made). False when that failed.
    std::function<bool(EBookRunLog &)> make;
    // The file of a 0-based page's image.
    std::function<std::string(int page)> path;
    // Whether each image is deleted once it is in the container.
    bool deleteImages = true;
};

int RunOnlineExport(int version, int pageCount, const std::string &metadata, const std::string &outputPath,
                    EBookRunLog &lines, const ImageSource &images, CEBook::ExportProgress *progress)
{
    const bool extended = version == 4;
    auto advance = [progress] {
        if (progress)
            ++progress->done;
    };

    if (pageCount < 1 || pageCount > kMaxPageCount)
    {
        lines.Write(FormatLogLine("页数超出范围：%d", pageCount));
        return -1;
    }
    OnlineContainer container(version, pageCount);
    if (!container.Create(outputPath))
        return -3;
    if (progress)
        progress->total += 2 * static_cast<uint64_t>(pageCount) + 4;
    container.WriteHeader();
    advance();

    int result = 1;
    // Version 4 names each of the two image sections as it starts it, and notes that the first one
    // makes the page-image table.
    bool imageTableMade = false;
    auto beginImageSection = [&](const char *line) {
        if (extended)
        {
            lines.Write(line);
            if (!imageTableMade)
                lines.Write(FormatLogLine("图片信息缓存尚未创建，onlineImageInfoBufferLen=%d",
                                          static_cast<int>(container.ImageTableSize())));
        }
        imageTableMade = true;
    };
    const std::vector<int32_t> kinds = MapEntryIndex(pageCount, kSectionCount);
    for (int slot = 0; slot < kSectionCount && result == 1 && container.Ok(); ++slot)
    {
        const int kind = kinds[static_cast<size_t>(slot)];
        const uint64_t offset = container.Position();
        uint64_t length = 0;
        if (!container.Fits(offset))
        {
            lines.Write("文件太大，超出32位位置");
            result = -1;
            break;
        }
        switch (kind)
        {
        case CEBook::kReservedBlock:
            length = CEBook::kReservedBlockSize;
            container.AppendZeros(length);
            break;
        case CEBook::kReservedBlock2:
            length = CEBook::kReservedBlock2Size;
            container.AppendZeros(length);
            break;
        case CEBook::kMetadata: {
            std::vector<char> field(kMetadataSize, 0);
            std::memcpy(field.data(), metadata.data(), std::min(metadata.size(), kMetadataSize - 1));
            length = kMetadataSize;
            container.Append(field.data(), field.size());
            break;
        }
        case CEBook::kPageImageTable:
            beginImageSection("写图片信息");
            length = container.ImageTableSize();
            container.WriteImageTable();
            lines.Write(FormatLogLine(extended ? "图片信息区域2，开始位置=%lld,内容长度=%d"
                                               : "图片信息区域1，开始位置=%lld,内容长度=%d",
                                      static_cast<long long>(offset), static_cast<int>(length)));
            break;
        case CEBook::kPageImages: {
            beginImageSection("写图片内容");
            if (images.stream)
            {
                int position = 0;
                const auto store = [&](int page, const std::string &jpeg) {
                    const int at = position++;
                    if (page == 0)
                    {
                        int width = 0;
                        int height = 0;
                        std::string error;
                        if (!ReadJpegSizeOfBytes(jpeg, width, height, error) || width > 32767 || height > 32767)
                        {
                            lines.Write("第一页图片错误：" + error);
                            result = -1;
                        }
                        else
                            container.SetImageSize(width, height);
                    }
                    const uint64_t imageOffset = container.Position();
                    if (jpeg.empty() || jpeg.size() > std::numeric_limits<uint32_t>::max() ||
                        !container.Fits(imageOffset))
                    {
                        lines.Write(FormatLogLine("第%d页图片错误", page));
                        result = -1;
                    }
                    else
                    {
                        container.Append(jpeg.data(), jpeg.size());
                        container.SetImageEntry(at, imageOffset, static_cast<uint32_t>(jpeg.size()));
                    }
                    advance();
                    return container.Ok();
                };
                if (!images.stream(lines, MakeEntryOrder(pageCount), store))
                    result = -1;
                break;
            }
            if (!images.make(lines))
            {
                result = -1;
                break;
            }
            const std::vector<int32_t> pages = MakeEntryOrder(pageCount);
            for (int position = 0; position < pageCount; ++position)
            {
                const int page = pages[static_cast<size_t>(position)];
                const std::string path = images.path(page);
                if (page == 0)
                {
                    int width = 0;
                    int height = 0;
                    std::string error;
                    if (!ReadJpegSize(path, width, height, error) || width > 32767 || height > 32767)
                    {
                        lines.Write("第一页图片错误：" + error);
                        result = -1;
                    }
                    else
                        container.SetImageSize(width, height);
                }
                uint64_t imageOffset = 0;
                uint32_t imageLength = 0;
                if (!FileExists(path))
                    // The page keeps an all-zero entry; the other pages are still worth having.
                    lines.Write(FormatLogLine("缺少第%d页图片：%s", page, path.c_str()));
                else if (!container.AppendFile(path, imageOffset, imageLength) || !container.Fits(imageOffset))
                {
                    lines.Write(FormatLogLine("读取第%d页图片错误：%s", page, path.c_str()));
                    result = -1;
                }
                else
                    container.SetImageEntry(position, imageOffset, imageLength);
                if (images.deleteImages)
                    RemoveFile(path);
                advance();
                if (!container.Ok())
                {
                    // The other images cannot be stored any more; they go all the same.
                    for (int rest = position + 1; images.deleteImages && rest < pageCount; ++rest)
                        RemoveFile(images.path(pages[static_cast<size_t>(rest)]));
                    break;
                }
            }
            break;
        }
        default: // kinds 1, 5, 7 and 8 carry nothing here
            break;
        }
        container.SetEntry(slot, offset, length);
    }
    container.Finish(extended ? &lines : nullptr);
    advance();
    container.Commit(result == 1);
    if (!container.Ok())
    {
        lines.Write("写在线阅读文件错误");
        return -1;
    }
    return result;
}

} // namespace

std::string CEBook::OnlineTemporaryFolder()
{
    const std::string cache = platform::CacheFolder("Folvex");
    std::string folder;
    int error = 0;
    if (cache.empty() || !platform::EnsurePrivateFolder(cache + "/temp", error) ||
        !platform::Utf8ToAnsi(cache + "/temp", folder))
        return std::string();
    return folder;
}

void CEBook::CleanOnlineTemporaryFolder(CLogFile *log, std::string &title, const std::string &folder)
{
    auto start = [&](const std::string &text) {
        if (log)
            log->Start(text, title);
    };
    start("删除过期临时文件");
    std::error_code error;
    fs::directory_iterator entries(FileSystemPath(folder), error);
    if (error)
        return;
    const auto now = platform::Now();
    for (const fs::directory_entry &entry : entries)
    {
        const fs::path path = entry.path();
        const std::string name = platform::FromUtf8(path.filename().string());
        const std::string fullPath = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        // A read-only entry is made writable whatever its age; links are left as they are.
        if (!S_ISLNK(info.st_mode) && !(info.st_mode & S_IWUSR))
            chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
        const auto written = std::chrono::system_clock::from_time_t(info.st_mtime);
        const auto days = std::chrono::duration_cast<std::chrono::hours>(now - written).count() / 24;
        if (days > kTemporaryFileDays)
        {
            start(FormatLogLine("删除临时文件：%s", fullPath.c_str()));
            if (!fs::remove(path, error) || error)
                start(FormatLogLine("删除临时文件：%s，错误", fullPath.c_str()));
        }
    }
}

std::string CEBook::JoinMetadataText(const CNameValueList &metadata)
{
    std::string text;
    for (int32_t i = 0; i < metadata.GetCount(); ++i)
    {
        std::string name;
        std::string value;
        metadata.GetAt(i, name, value);
        const std::string pair = name + "=" + value;
        // The field holds 999 bytes of text; pairs that do not fit whole are left out.
        const size_t grown = text.size() + (text.empty() ? 0 : 1) + pair.size();
        if (grown > kMetadataSize - 1)
            break;
        if (!text.empty())
            text += "&";
        text += pair;
    }
    return text;
}

int CEBook::ExportOnlineFromDocument(int version, CPdfDocument &document, const std::string &outputPath,
                                     bool deleteImages, CEBook::ExportProgress *progress)
{
    EBookRunLog lines(m_log);
    lines.Start(FormatLogLine("导出在线阅读文件：%s", outputPath.c_str()));
    const std::string folder = OnlineTemporaryFolder();
    std::string stamp;
    int pageCount = 0;

    ImageSource images;
    images.deleteImages = deleteImages;
    std::string workFolder;
    images.path = [&](int page) { return workFolder + "/" + stamp + "page" + std::to_string(page) + ".jpg"; };
    images.stream = [&](EBookRunLog &log, const std::vector<int32_t> &pages, const StoreImage &store) {
        if (folder.empty())
        {
            log.Write("不能创建临时文件夹");
            return false;
        }
        CleanOnlineTemporaryFolder(log.Log(), log.Title(), folder);
        if (progress)
            ++progress->done;
        GetCurrentTimeStamp(stamp);
        // Images kept for the caller go into a new folder of an unpredictable name inside the private
        // temporary folder, so nothing planted beforehand can stand at their names.
        std::string work;
        int error = 0;
        if (!platform::CreateTemporaryFolder(FileSystemPath(folder).string(), stamp, work, error) ||
            !platform::Utf8ToAnsi(work, workFolder))
        {
            log.Write("不能创建临时文件夹");
            return false;
        }
        m_onlineImagePrefix = workFolder + "/" + stamp + "page";
        if (progress)
            ++progress->done;

        const auto take = [&](int page, EncodedPageImage &image) {
            if (progress)
                ++progress->done;
            if (page == 0)
                log.Start(FormatLogLine("图片文件：%s，的宽：%d像素", images.path(0).c_str(), image.width));
            if (!deleteImages)
            {
                int writeError = 0;
                if (!platform::WriteFileAtomically(platform::FilePath::Ansi(images.path(page)), image.jpeg,
                                                   writeError, 0600))
                {
                    log.Write(FormatLogLine("保存第%d页图片错误：%s", page, std::strerror(writeError)));
                    return false;
                }
            }
            return store(page, image.jpeg);
        };
        // The pages are drawn several at a time, and each image goes straight into the container. The
        // drawing threads read documents of their own from the document's bytes; a document that cannot
        // be written out is drawn from as it is, by threads that share it.
        std::string failure;
        if (const auto bytes = SavedForDrawing(document))
        {
            if (!CPageImageRenderer::RenderBytesAsJpeg(bytes, pages, kExportZoom, kExportJpegQuality, RenderThreads(),
                                                       take, failure))
            {
                log.Write(failure);
                return false;
            }
            return true;
        }
        CPageImageRenderer renderer;
        if (!renderer.Open(document, failure) ||
            !renderer.RenderPagesAsJpeg(pages, kExportZoom, kExportJpegQuality, RenderThreads(), take, failure))
        {
            log.Write(failure);
            return false;
        }
        return true;
    };

    try
    {
        pageCount = document.GetPageCount();
    }
    catch (const std::exception &exception)
    {
        lines.Write(FormatLogLine("读取页数错误：%s", exception.what()));
        return -1;
    }
    const int result =
        RunOnlineExport(version, pageCount, JoinMetadataText(GetMetadata()), outputPath, lines, images, progress);
    if (deleteImages && !workFolder.empty())
    {
        std::error_code ignored;
        fs::remove(FileSystemPath(workFolder), ignored); // only when nothing is left in it
    }
    return result;
}

int CEBook::ExportOnline(CPdfDocument &document, const std::string &outputPath)
{
    return ExportOnlineFromDocument(2, document, outputPath, true, nullptr);
}

int CEBook::ExportOnlineEx(CPdfDocument &document, const std::string &outputPath, bool deleteImages,
                           CEBook::ExportProgress *progress)
{
    return ExportOnlineFromDocument(4, document, outputPath, deleteImages, progress);
}

int CEBook::ExportOnlineFromImages(const std::string &imagePattern, const std::string &outputPath)
{
    EBookRunLog lines(m_log);
    lines.Start(FormatLogLine("导出在线阅读文件：%s", outputPath.c_str()));
    auto imagePath = [&](int page) { return FormatPageImageName(imagePattern, page + 1); };
    int pageCount = 0;
    while (pageCount < kMaxPageCount + 1 && FileExists(imagePath(pageCount)))
        ++pageCount;

    const std::string folder = OnlineTemporaryFolder();
    ImageSource images;
    images.deleteImages = false;
    images.path = imagePath;
    images.make = [&](EBookRunLog &log) {
        if (!folder.empty())
        {
            CleanOnlineTemporaryFolder(log.Log(), log.Title(), folder);
            std::error_code error;
            fs::create_directories(FileSystemPath(folder), error);
        }
        std::string stamp;
        GetCurrentTimeStamp(stamp);
        log.Start(FormatLogLine("保存临时pdf文件：%s", (folder + "/" + stamp + ".temp").c_str()));
        int width = 0;
        int height = 0;
        std::string measureError;
        ReadJpegSize(imagePath(0), width, height, measureError);
        log.Start(FormatLogLine("图片文件：%s，的宽：%d像素", imagePath(0).c_str(), width));
        return true;
    };
    return RunOnlineExport(4, pageCount, JoinMetadataText(GetMetadata()), outputPath, lines, images, nullptr);
}
