// Fuzz target of QVBF books through the library's exports, as the reader uses them: the bytes are a
// book file that is opened, laid out in pages, and whose first and last pages are rendered as HTML and
// as text. Whatever the bytes, each call ends with a result or the failure value.
#include "Folvex/Folvex.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// The book's file, in a folder of this process's own that goes with the process.
struct BookFile
{
    BookFile()
    {
        char name[] = "/tmp/qvbf-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr)
            std::abort();
        folder = name;
        path = folder + "/book.qvbf";
    }
    ~BookFile()
    {
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    std::string path;
};

const std::string &BookPath()
{
    static const BookFile file;
    return file.path;
}

bool WriteBook(const std::uint8_t *data, std::size_t size)
{
    std::FILE *file = std::fopen(BookPath().c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Heading levels 1 to 5, then body text, as the reader sets them for its middle font size.
const QvbfStyleEntry kStyles[6] = {
    {28, 0, 14, 0, 40, 8, 8}, {24, 0, 12, 0, 36, 8, 8}, {22, 0, 11, 0, 32, 8, 8},
    {20, 0, 10, 0, 30, 8, 8}, {18, 0, 9, 0, 28, 8, 8},  {16, 0, 8, 0, 26, 8, 8},
};

void ReadPages(QVBFHandle book, int width, int height)
{
    int pageCount = 0;
    QVBFPageList pages = Page(book, kStyles, width, height, &pageCount);
    if (pages == nullptr)
        return;
    const int last = pageCount - 1;
    for (int page : {0, 1, 2, last, last + 1})
    {
        PageHtml(book, pages, kStyles, width, height, page);
        PageText(book, pages, kStyles, width, height, page);
        int paragraph = 0;
        int character = 0;
        PageInfo(pages, page, &paragraph, &character);
    }
    FreePageInfo(pages);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > (1u << 20) || !WriteBook(data, size))
        return 0;
    QVBFHandle book = OpenQVBF(BookPath().c_str(), "fuzz", "");
    if (book == nullptr)
        return 0;
    Catalog(book);
    const int paragraphs = ParagraphCount(book);
    for (int paragraph : {0, 1, paragraphs - 1, paragraphs})
        ParagraphText(book, paragraph);
    ParagraphData(book, 0, 8);
    FormatPageNO2Paragraph(book, 0);
    // The last picture, or one before the first when the count answered is none or less.
    const int images = ImageCount(book);
    for (int image : {0, images > 0 ? images - 1 : -1})
    {
        std::int64_t offset = -1;
        int length = -1;
        ImagePosition(book, image, &offset, &length);
    }
    ReadPages(book, 600, 800);
    ReadPages(book, 120, 90);
    FreeQVBF(book);
    return 0;
}
