#pragma once

// The text work on one page of a QVBF book between the library and the page template: where a
// paragraph's page is, which chapter a paragraph belongs to, where the page ends, the page's pictures
// made inline, the page put into the template, and selected page HTML turned back into text.

#include "reader/view/Contents.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

#include <functional>

namespace pagehtml
{

// Paragraph and character at which each page begins, in page order.
using PageStarts = QList<QPair<int, int>>;

// The page on which a paragraph is shown; the last page for a paragraph after the last page's start,
// the table's size (0) for an empty table.
int pageOfParagraph(const PageStarts &starts, int paragraph);
// The page that shows a reading position "paragraph_character": the last page beginning at or before
// it; 0 for a position before the first page or one that is no position, the table's size (0) for an
// empty table.
int pageOfPosition(const PageStarts &starts, const QString &position);

// The text of the catalogue entry the paragraph belongs to (entries in catalogue order).
QString chapterTitle(const QList<Contents::CONTENTS> &entries, int paragraph);

// Paragraph and length of the page's last text run; the length is -1 when that run is not a plain
// run of two attributes. Both stay 0 for a page without runs.
void readPageEnd(const QString &pageHtml, int *paragraph, int *length);

// Character offset just after the page's part of a paragraph: the runs' lengths of that paragraph added
// to where the page starts in it (firstCharacter, 0 when the page starts in an earlier paragraph).
int paragraphEndOnPage(const QString &pageHtml, int paragraph, int firstCharacter);

// Selected page HTML as text: a line feed and two ideographic spaces before each new paragraph.
QString selectionToText(const QString &html);

// Larger pictures are scaled into the page and sent as JPEG; smaller ones go as they are.
constexpr int kInlineImageLimit = 100000;

// Replaces each picture address of the page (from the given offset on) with a data address of its
// bytes that names the picture's index in a parameter ("data:image/jpg;imgix=<index>;base64,..."; the
// web view decodes no data address with anything after its Base64 text). imageData gives a picture's
// bytes (empty: the pass ends).
void inlineImages(QString &pageHtml, int from, const std::function<QByteArray(int)> &imageData, const QSize &pageSize);

// The picture index of an inline picture address (-1 when there is none).
int imageIndexOfAddress(const QString &address);

// The template's HTML with the page's lines put into its text area; empty when the template has no
// text area.
QByteArray splicePage(const QByteArray &templateHtml, const QString &pageHtml);

} // namespace pagehtml
