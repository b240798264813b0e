/*
 * Checks the interface font and the helpers that cut or wrap text to a width. Most expected sizes
 * are measured with the same font during the test, so they hold for whichever Chinese font is
 * installed. The wrapping helpers put line breaks into the string they are given and return the
 * size of the block.
 */
#include "reader/common/UiText.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace
{

TEST(UiText, TheUiFontPaintsChinese)
{
    QFont font = uiFont(14);
    QFontMetrics metrics(font);
    EXPECT_TRUE(metrics.inFont(QChar(0x4E2D))) << uiFontFamily().toStdString();
    // Style sheets name the font by its original name; it reaches the same family.
    installUiFontFallback();
    QFont named("微软雅黑");
    named.setPixelSize(14);
    // QFontInfo tells the font really used, not the name asked for.
    EXPECT_EQ(QFontInfo(named).family(), QFontInfo(font).family());
}

TEST(UiText, ElideTextCutsWhatDoesNotFit)
{
    const QString title = "一本书名很长很长的电子图书";
    QFontMetrics metrics(uiFont(12));
    const int full = metrics.horizontalAdvance(title);
    // Text is kept only when it is narrower than the width: full + 1 leaves it whole, while
    // exactly full already cuts it.
    EXPECT_EQ(elideText(12, title, full + 1), title);
    QString exact = elideText(12, title, full);
    EXPECT_NE(exact, title);
    EXPECT_TRUE(exact.endsWith(QChar(0x2026)));
    QString cut = elideText(12, title, 115);
    EXPECT_LE(metrics.horizontalAdvance(cut), 115);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_EQ(makeFont(12, "短", 115), "短");
}

TEST(UiText, TextBlockSizeWrapsToTheWidth)
{
    QFont font(uiFontFamily());
    font.setPointSize(9);
    QFontMetrics metrics(font);

    QString shortText = "短注";
    // Text that fits keeps its own width instead of the 188 allowed.
    EXPECT_EQ(textBlockSize(9, shortText, 188), QSize(metrics.horizontalAdvance("短注"), metrics.height()));
    EXPECT_EQ(shortText, "短注");

    const QString original = "这是一条很长的笔记内容，它需要被折成好几行才能放进提示框里面显示出来。";
    QString text = original;
    QSize size = textBlockSize(9, text, 188);
    const int lines = text.count('\n') + 1;
    EXPECT_GT(lines, 1);
    // Once wrapped, the block takes the full width, even if every line is a little shorter.
    EXPECT_EQ(size, QSize(188, metrics.height() * lines));
    EXPECT_EQ(QString(text).remove('\n'), original);
    for (const QString &line : text.split('\n'))
        EXPECT_LE(metrics.horizontalAdvance(line), 188) << line.toStdString();
    QString again = original;
    EXPECT_EQ(wrappedTextSize(9, again, 188), size);
}

TEST(UiText, TextBlockSizeSurvivesAWidthTooNarrow)
{
    QString text = "宽字符测试";
    // No character fits into one pixel, yet wrapping must end and lose no text.
    QSize size = textBlockSize(9, text, 1);
    EXPECT_EQ(QString(text).remove('\n'), "宽字符测试");
    EXPECT_EQ(size.width(), 1);
    EXPECT_GE(text.count('\n'), 1);
}

} // namespace
