#pragma once

// Clean-up of a page's text before the page label selects in it. Text and boxes always change together,
// one box per character; an empty box (0, 0, 0, 0) marks a line feed.

#include <QList>
#include <QRectF>
#include <QString>

// True when the text holds nothing but question marks and white space (a page whose font has no
// character map).
bool isUnreadableText(const QString &text);

// Moves characters extracted ahead of the body (a page number set at the bottom, say) to their place by
// position.
void reorderLeadingText(QString &text, QList<QRectF> &boxes);

// Removes characters drawn with no width (except spaces) and em spaces.
void dropInvisibleChars(QString &text, QList<QRectF> &boxes);

// Joins lines that start at the left margin to the line before: a line feed after a letter becomes a
// space, after anything else it disappears. Indented lines keep their line feed.
void joinLines(QString &text, QList<QRectF> &boxes);

// The whole clean-up of a freshly extracted page text.
void cleanUpPageText(QString &text, QList<QRectF> &boxes);
