#pragma once

// The reader's UI font and the two text-measuring helpers of the shelf tiles, lists and note pop-ups.
// The UI font is "微软雅黑"; where it is not installed, that name (also in style sheets) is mapped to
// the installed Chinese font, so layouts measure with the font that paints.

#include <QFont>
#include <QSize>
#include <QString>

// The family that paints "微软雅黑" text here.
QString uiFontFamily();
// Maps "微软雅黑" to the installed Chinese font when it is missing; the start-up calls it once, and
// the helpers below call it themselves.
void installUiFontFallback();
QFont uiFont(int pixelSize, bool bold = false);

// The text when it is narrower than the width at the pixel size, else the text cut with an ellipsis at
// the right to fit it (a text exactly as wide as the width is cut).
QString elideText(int pixelSize, const QString &text, int width);
inline QString makeFont(int pixelSize, const QString &text, int width)
{
    return elideText(pixelSize, text, width);
}

// Breaks the text into lines no wider than the width (line feeds are inserted into text) and returns
// the block's size: the text's own size when it fits on one line, else the width and one line height
// per line. The width must exceed any two adjacent characters.
QSize textBlockSize(int pointSize, QString &text, int width);
inline QSize wrappedTextSize(int pointSize, QString &text, int width)
{
    return textBlockSize(pointSize, text, width);
}
