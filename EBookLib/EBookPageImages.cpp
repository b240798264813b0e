/*
 * Renders the pages of a PDF into numbered JPEG files. ExportJPG saves the open document under a
 * temporary name, runs SavePagesAsJPG over that copy and then removes it, so rendering works from
 * a file on disk. SavePagesAsJPG renders and writes one page at a time, naming each file from the
 * pattern. The first page that fails ends the run with 0, and images written before it stay in the
 * folder.
 */
#include "EBookLib/EBook.h"

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "EBookLib/EBookRunLog.h"
#include "EBookLib/JpegWriter.h"
#include "EBookLib/PageImageRenderer.h"
#include "EBookLib/PdfDocument.h"
#include "Platform/CodePage.h"
#include "Platform/PdfDrawLimits.h"
#include "Quor/LogFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace
{

constexpr int kAttempts = 3;
constexpr int kJpegQuality = 100;

} // namespace

std::string CEBook::FormatPageImageName(const std::string &namePattern, int page)
{
    // The pattern is a name with one %d; it is never handed to a printf-style formatter.
    std::string name;
    // Only the first %d takes the page number; a later one is copied as plain text. With page 7,
    // "100%%_%d_%d.jpg" gives "100%_7_%d.jpg".
    bool numbered = false;
    for (size_t i = 0; i < namePattern.size(); ++i)
    {
        if (namePattern[i] == '%' && i + 1 < namePattern.size())
        {
            if (namePattern[i + 1] == '%')
            {
                name += '%';
                ++i;
                continue;
            }
            if (namePattern[i + 1] == 'd' && !numbered)
            {
                name += std::to_string(page);
                numbered = true;
                ++i;
                continue;
            }
        }
        name += namePattern[i];
    }
    return name;
}

std::string CEBook::JoinFolderPath(const std::string &folder, const std::string &name)
{
    // Without this case an empty folder would give "/name", a path at the root.
    if (folder.empty())
        return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

int CEBook::SavePagesAsJPG(CLogFile *log, const std::string &pdfPath, const std::string &folder,
                           const std::string &namePattern, int firstPage, int lastPage, double zoom, uint64_t *counter)
{
    EBookRunLog lines(log);
    lines.Start("创建Acrobat实例");
    lines.Write("结果：0");
    lines.Write("创建CAcroAVDoc实例");
    lines.Write("结果：0");
    lines.Write(FormatLogLine("打开pdf文件：%s", pdfPath.c_str()));

    CPageImageRenderer renderer;
    std::string error;
    const bool opened = renderer.Open(pdfPath, error);
    lines.Write(FormatLogLine("结果：%d", opened ? -1 : 0));
    if (!opened)
    {
        lines.Write(error);
        return 0;
    }
    lines.Write("GetPDDoc()");
    lines.Write("获取页数");
    const int pageCount = renderer.GetPageCount();
    lines.Write(FormatLogLine("页数：%d", pageCount));

    // -1 stands for the last page: with 12 pages the range ends at 11. A range whose end lies
    // before firstPage skips the loop and still returns 1.
    const int last = lastPage == -1 ? pageCount - 1 : lastPage;
    // The max keeps a reversed range at 0, as a negative count would turn huge in the cast to
    // size_t.
    renderer.SetFinishBy(pdfdraw::BookFinishBy(static_cast<size_t>(std::max(last - firstPage + 1, 0))));
    for (int page = firstPage; page <= last; ++page)
    {
        lines.Write(FormatLogLine("获取第%d页", page));
        // Checked page by page, so a range running past the end still produces the valid pages
        // before it.
        if (page < 0 || page >= pageCount)
        {
            lines.Write("出现异常");
            lines.Write(FormatLogLine("页码超出范围：%d，页数：%d", page, pageCount));
            return 0;
        }
        lines.Write("拷贝图像到剪贴板");
        PageImage image;
        bool rendered = false;
        for (int attempt = 1; attempt <= kAttempts && !rendered; ++attempt)
        {
            rendered = renderer.RenderPage(page, zoom, image, error);
            if (!rendered)
                lines.Write(FormatLogLine("第%d次处理图片错误，%s", attempt, error.c_str()));
        }
        if (!rendered)
        {
            lines.Write("出现异常");
            lines.Write(FormatLogLine("第%d页没有生成图片", page));
            return 0;
        }
        const std::string path = JoinFolderPath(folder, FormatPageImageName(namePattern, page));
        lines.Write(FormatLogLine("保存图片到：%s", path.c_str()));
        // The row size is width * 3: three bytes per pixel and no padding between rows.
        if (!WriteJpegFile(path, image.rgb.data(), image.width, image.height, image.width * 3, kJpegQuality, error))
        {
            lines.Write("出现异常");
            lines.Write(error);
            return 0;
        }
        lines.Write(FormatLogLine("第%d页处理完毕", page));
        if (counter)
            ++*counter;
    }
    return 1;
}

int CEBook::ExportJPG(CPdfDocument &document, const std::string &folder)
{
    // One stamp names both the temporary copy and the images, which ties the files of one export
    // together.
    std::string stamp;
    GetCurrentTimeStamp(stamp);
    const std::string copy = JoinFolderPath(folder, stamp + ".temp");
    EBookRunLog lines(m_log);
    lines.Start(FormatLogLine("BOOL CEBook::ExportJPG，保存临时pdf文件：%s", copy.c_str()));
    try
    {
        // The copy only feeds the renderer: a plain save is enough.
        document.Save(copy, CPdfDocument::kSavePlain);
    }
    catch (const std::exception &exception)
    {
        lines.Write(FormatLogLine("保存临时pdf文件错误：%s", exception.what()));
        // A failed save can leave a partial file behind. The error_code overload keeps a failed
        // removal from throwing out of this handler.
        std::error_code ignored;
        std::filesystem::remove(platform::ToUtf8(copy), ignored);
        return 0;
    }
    // Covers all pages at zoom 1.2. The renderer is local to SavePagesAsJPG, so it is already
    // destroyed when the copy is removed below.
    const int result = SavePagesAsJPG(m_log, copy, folder, stamp + "page%d.jpg", 0, -1, 1.2, nullptr);
    // The copy served the rendering only.
    std::error_code ignored;
    std::filesystem::remove(platform::ToUtf8(copy), ignored);
    return result;
}
