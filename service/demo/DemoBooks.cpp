#include "service/demo/DemoBooks.h"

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

const QList<DemoContainerBook> &DemoContainerBooks()
{
    static const QList<DemoContainerBook> books = {
        {"c2001", "四页示例文档 Four Pages", "Demo Author", "Sample Press", "2017.02",
         "004-pdflatex-4-pages_pdflatex-4-pages.pdf"},
        {"c2002", "带目录的文档 Outline Example", "Demo Author", "Sample Press", "2016.07",
         "006-pdflatex-outline_pdflatex-outline.pdf"},
        {"c2003", "在线文档 A Shared Document", "演示作者", "示例书局", "2020.10",
         "011-google-doc-document_google-doc-document.pdf"},
        {"c2004", "多栏排版 Multicolumn", "Demo Author", "Sample Press", "2015.04",
         "026-latex-multicolumn_multicolumn.pdf"},
        {"c2005", "图片与文字 Image and Text", "演示作者", "演示出版社", "2014.09",
         "003-pdflatex-image_pdflatex-image.pdf"},
    };
    return books;
}
