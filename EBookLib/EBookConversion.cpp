#include "EBookLib/EBook.h"

#include "EBookLib/EBookFile.h"
#include "EBookLib/PdfDocument.h"
#include "Quor/LogFile.h"

#include <string>

namespace
{

constexpr int64_t kLargestFileReadWhole = int64_t{256} << 20;

} // namespace

int CEBook::ConvertPDF(const std::string &pdfPath, const std::string &bookPath, const std::string &metadataText,
                       CLogFile *log)
{
    // The lines of one conversion go under a title of their own, whether or not the log is open.
    std::string title;
    if (log)
        log->Start("PDF文件转换成电子书格式，PDF文件=" + pdfPath + "，电子书文件=" + bookPath, title);
    auto line = [&](const std::string &text) {
        if (log)
            log->Write(title, text);
    };

    if (ebookfile::FileLength(pdfPath) < 0)
    {
        line("获取PDF文件信息错误");
        return -1;
    }

    // The book replaces its target; the target cannot be the PDF it is made from.
    if (ebookfile::SameFile(pdfPath, bookPath))
    {
        line("电子书文件与PDF文件相同");
        return -2;
    }

    CEBook book;
    book.SetPartCount(1);
    book.SetMetadataText(metadataText);
    int result = -2;
    try
    {
        // The conversion reads every object of the file: a file of ordinary size is read in one go.
        std::unique_ptr<CPdfDocument> document = ebookfile::FileLength(pdfPath) <= kLargestFileReadWhole
                                                     ? CPdfDocument::CreateFromFileContents(pdfPath)
                                                     : CPdfDocument::CreateFromFilePath(pdfPath);
        book.SetLog(log, title);
        // Once its bytes are made the source document is released, before the container is written.
        result = book.Save(*document, bookPath, [&document] { document.reset(); });
    }
    catch (const CPdfError &)
    {
        result = -2;
        line("保存电子书出现未知错误");
    }
    catch (const std::exception &error)
    {
        result = -2;
        std::string message = error.what();
        if (message.size() > 1023)
            message.resize(1023);
        line("保存电子书出错：" + message);
    }
    catch (...)
    {
        result = -2;
        line("保存电子书出现未知错误");
    }
    ebookfile::DeleteFile(bookPath + ".temp.temp");
    return result;
}
