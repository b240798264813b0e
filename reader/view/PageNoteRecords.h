#pragma once

// What the reflowing page's underline and note code shares: the attribute names of a note record, the
// page script's answers, and a position "paragraph_offset" split into its two numbers.

#include "reader/view/MyWebView.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWebFrame>

namespace pagenotes
{

inline const QString kStart = QStringLiteral("START");
inline const QString kEnd = QStringLiteral("END");
inline const QString kNote = QStringLiteral("NOTE");
inline const QString kColor = QStringLiteral("COLOR");
inline const QString kContent = QStringLiteral("CONTENT");

inline QVariant evaluate(MyWebView *view, const QString &script)
{
    return view ? view->page()->mainFrame()->evaluateJavaScript(script) : QVariant();
}

inline QPair<int, int> positionParts(const QString &position)
{
    const QStringList parts = position.split(QLatin1Char('_'));
    return {parts.value(0).toInt(), parts.value(1).toInt()};
}

} // namespace pagenotes
