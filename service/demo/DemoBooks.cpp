/*
 * Holds the built-in content of the demonstration library: short texts as paragraphs, PDF books as
 * page descriptions, and the names of sample PDFs. Each list is a static inside its function,
 * built on the first call and returned by reference, so callers share one copy that lasts until
 * the program ends. The PDF books go through WrittenBook, which puts a title page at index 0; the
 * outline entries of the builder functions count pages from 0 and already allow for it.
 */
#include "service/demo/DemoBooks.h"

// The first paragraph of each entry repeats the title, and the number of paragraphs is later
// recorded as the page count: q1001 has 8. Order matters, because MakeDemoLibrary marks the first
// three entries as free. The ids become file names and must be unique across the three lists.
// Colours are 0xRRGGBB, so 0x2f5d8c is red 47, green 93, blue 140.
const QList<DemoQvbfBook> &DemoQvbfBooks()
{
    static const QList<DemoQvbfBook> books = {
        {"q1001", "春江花月夜", "张若虚", "演示出版社", "2019.05",
         {"春江花月夜", "春江潮水连海平，海上明月共潮生。", "滟滟随波千万里，何处春江无月明！",
          "江流宛转绕芳甸，月照花林皆似霰。", "空里流霜不觉飞，汀上白沙看不见。",
          "江天一色无纤尘，皎皎空中孤月轮。", "江畔何人初见月？江月何年初照人？",
          "人生代代无穷已，江月年年望相似。"},
         0x2f5d8c},
        {"q1002", "The Little Lighthouse", "Demo Author", "Sample Press", "2021.03",
         {"The Little Lighthouse",
          "On a rock at the edge of the bay stood a lighthouse no taller than a fisherman's hut.",
          "Every evening it turned its small lamp toward the sea and counted the boats coming home.",
          "Storms came and went, and the little light never once forgot a single boat.",
          "This book is part of the demonstration library of the reader."},
         0x8c3b2f},
        {"q1003", "读书的方法", "演示作者", "示例书局", "2018.11",
         {"读书的方法", "读书要有计划，先通读，再精读。", "遇到不懂的地方，做一个记号，回头再看。",
          "读完一章，合上书，用自己的话把大意说一遍。", "书签和笔记能帮你记住读过的内容。",
          "本书是阅读器演示书库中的一本。"},
         0x3d7a4a},
        {"q1004", "A Short Guide to Tea", "Demo Author", "Sample Press", "2020.08",
         {"A Short Guide to Tea", "Green tea is steamed or pan-fired soon after picking.",
          "Black tea is left to oxidise fully before it is dried.",
          "Oolong lies between the two, and every garden makes it its own way.",
          "茶叶的名字，常常来自它的产地。"},
         0x6b4f9a},
        {"q1005", "山水之间", "演示作者", "演示出版社", "2022.01",
         {"山水之间", "清晨的雾从山谷里升起，慢慢遮住了远处的村庄。", "河水绕过石桥，流向看不见的地方。",
          "走在山路上，只听见自己的脚步声和鸟叫。", "Between the hills and the water, the day passes slowly."},
         0x9a7b2f},
    };
    return books;
}

namespace
{

using pdfbook::Book;
using pdfbook::Page;

// Page 1 of every book is its title page, which becomes its cover.
Book WrittenBook(const char *title, const char *author, unsigned colour, std::vector<Page> pages,
                 std::vector<testsupport::PdfOutlineEntry> outline)
{
    // The given pages follow the title page, so the page at position i of the argument ends up at
    // index i + 1. The outline is taken over unchanged, which means the caller must have added
    // that 1 already.
    Book book;
    book.title = title;
    book.author = author;
    book.colour = colour;
    book.pages.push_back(Page{title, {author, "", "Lumora演示图书馆 Demonstration Library"}, 2});
    book.pages.insert(book.pages.end(), pages.begin(), pages.end());
    // An outline entry is title, page index and level. This one leads to the title page and comes
    // first, so every written book has at least one top-level entry.
    book.outline.push_back({"封面 Cover", 0, 0});
    book.outline.insert(book.outline.end(), outline.begin(), outline.end());
    return book;
}

// Three pages are given here; the title page makes the fourth that the name and the text promise.
// The outline indexes 1 to 3 point at the given pages.
Book FourPages()
{
    return WrittenBook("四页示例文档 Four Pages", "Demo Author", 0x2f5d8c,
                       {Page{"1. Opening",
                             {"This short document has four pages.", "Scroll down to read the next page,",
                              "or use the page field of the toolbar.", "本文档共四页，可以滚动阅读。"}},
                        Page{"2. Marks",
                             {"Select a few words to underline them or to add a note.",
                              "Bookmarks keep the page you want to come back to.", "选中文字可以划线或添加笔记。"},
                             1},
                        Page{"3. Search",
                             {"Search finds every place a word appears, such as lighthouse.",
                              "搜索可以找到每一处出现的词语，例如：灯塔。"}}},
                       {{"1. Opening", 1, 0}, {"2. Marks", 2, 0}, {"3. Search", 3, 0}});
}

// Three chapters of two sections each, one page per section, make 6 pages, or 7 with the title
// page. Chapters are outline level 0 and sections level 1.
Book OutlineExample()
{
    std::vector<Page> pages;
    std::vector<testsupport::PdfOutlineEntry> outline;
    const char *const chapters[] = {"第一章 起点 Beginnings", "第二章 道路 Roads", "第三章 河流 Rivers"};
    for (int chapter = 0; chapter < 3; ++chapter)
    {
        // pages does not hold the title page yet, hence the 1. For the second chapter it has 2
        // entries, so first is 3 and the sections lie at indexes 3 and 4.
        const int first = static_cast<int>(pages.size()) + 1;
        outline.push_back({chapters[chapter], first, 0});
        for (int section = 1; section <= 2; ++section)
        {
            const std::string name = std::to_string(chapter + 1) + "." + std::to_string(section);
            outline.push_back({"Section " + name, first + section - 1, 1});
            // A chapter has no page of its own: its first section's page carries the chapter
            // title, and both outline entries lead there.
            pages.push_back(Page{section == 1 ? chapters[chapter] : "Section " + name,
                                 {"This is section " + name + " of the outline example.",
                                  "The contents list of the reader leads to every section.", "目录可以跳到每一节。"},
                                 section == 2 ? 1 : 0});
        }
    }
    return WrittenBook("带目录的文档 Outline Example", "Demo Author", 0x8c3b2f, pages, outline);
}

Book ImagesAndText()
{
    std::vector<Page> pages;
    std::vector<testsupport::PdfOutlineEntry> outline;
    const char *const places[] = {"山谷 The Valley", "湖边 The Lake", "远山 Far Hills"};
    for (int k = 0; k < 3; ++k)
    {
        pages.push_back(Page{places[k],
                             {"Two pictures drawn by the library's own PDF writer.", "每一页都有两幅图画。"},
                             2});
        // k + 1 steps over the title page: the lake has k = 1 and lies at index 2, the third page
        // of the PDF.
        outline.push_back({places[k], k + 1, 0});
    }
    return WrittenBook("图片与文字 Image and Text", "演示作者", 0x3d7a4a, pages, outline);
}

Book ChineseText()
{
    const std::vector<std::vector<std::string>> verses = {
        {"春眠不觉晓，处处闻啼鸟。", "夜来风雨声，花落知多少。"},
        {"床前明月光，疑是地上霜。", "举头望明月，低头思故乡。"},
        {"白日依山尽，黄河入海流。", "欲穷千里目，更上一层楼。"},
        {"千山鸟飞绝，万径人踪灭。", "孤舟蓑笠翁，独钓寒江雪。"},
    };
    // Matched with verses by position. The loop runs over verses, so a poem added there needs its
    // name here too, or the loop reads past the end of this array.
    const char *const names[] = {"春晓", "静夜思", "登鹳雀楼", "江雪"};
    std::vector<Page> pages;
    std::vector<testsupport::PdfOutlineEntry> outline;
    for (size_t k = 0; k < verses.size(); ++k)
    {
        pages.push_back(Page{names[k], verses[k], k == 0 ? 1 : 0});
        outline.push_back({names[k], static_cast<int>(k) + 1, 0});
    }
    return WrittenBook("唐诗四首 Four Poems", "演示作者", 0x9a7b2f, pages, outline);
}

// 24 chapters of one page each, 25 pages with the title page. The total is also written out in the
// page text, so it has to change together with the loop's bound.
Book LongerBook()
{
    std::vector<Page> pages;
    std::vector<testsupport::PdfOutlineEntry> outline;
    // Counting from 1 makes the chapter number equal to its page index behind the title page, so
    // the outline can use k as it is.
    for (int k = 1; k <= 24; ++k)
    {
        const std::string number = std::to_string(k);
        pages.push_back(Page{"Chapter " + number,
                             {"A longer book to scroll through: chapter " + number + " of 24.",
                              "The reader draws the pages ahead of the one you read.", "第" + number + "章。"},
                             k % 4 == 0 ? 1 : 0});
        outline.push_back({"Chapter " + number, k, 0});
    }
    return WrittenBook("长篇示例 A Longer Book", "Demo Author", 0x6b4f9a, pages, outline);
}

} // namespace

// The builder functions run once, when the list is first asked for. As in the first list, the
// first three entries become free books. Each id names the PDF, the container and the cover made
// for that book.
const QList<DemoContainerBook> &DemoContainerBooks()
{
    static const QList<DemoContainerBook> books = {
        {"c2001", "四页示例文档 Four Pages", "Demo Author", "Sample Press", "2017.02", FourPages()},
        {"c2002", "带目录的文档 Outline Example", "Demo Author", "Sample Press", "2016.07", OutlineExample()},
        {"c2003", "图片与文字 Image and Text", "演示作者", "演示出版社", "2014.09", ImagesAndText()},
        {"c2004", "唐诗四首 Four Poems", "演示作者", "示例书局", "2020.10", ChineseText()},
        {"c2005", "长篇示例 A Longer Book", "Demo Author", "Sample Press", "2015.04", LongerBook()},
    };
    return books;
}

// The file names are looked up in the folder the caller's options give, and an entry whose file is
// absent is skipped. Author, press and date are not kept here; MakeDemoLibrary fills in the same
// values for each sample.
const QList<DemoSampleBook> &DemoSampleBooks()
{
    static const QList<DemoSampleBook> books = {
        {"s3001", "Sample: pdfLaTeX Four Pages", "004-pdflatex-4-pages_pdflatex-4-pages.pdf"},
        {"s3002", "Sample: pdfLaTeX Outline", "006-pdflatex-outline_pdflatex-outline.pdf"},
        {"s3003", "Sample: A Shared Document", "011-google-doc-document_google-doc-document.pdf"},
        {"s3004", "Sample: Multicolumn", "026-latex-multicolumn_multicolumn.pdf"},
        {"s3005", "Sample: pdfLaTeX Image", "003-pdflatex-image_pdflatex-image.pdf"},
    };
    return books;
}
