/*
 * Limits a completer's popup list to four visible rows and styles it with the application's font
 * family and 26 px rows; a null completer is left alone.
 */
#include "reader/view/CompleterLook.h"

#include "reader/common/UiText.h"

#include <QAbstractItemView>
#include <QCompleter>

void styleCompleter(QCompleter *completer)
{
    if (!completer)
        return;
    completer->setMaxVisibleItems(4);
    // popup() creates the list if the completer has none yet, so it can be styled before it is
    // first shown.
    QAbstractItemView *list = completer->popup();
    list->setStyleSheet(QStringLiteral("QAbstractItemView{font:13px '%1';color:#333;background:#fff;"
                                       "border:1px solid #d0d7de;border-radius:3px;padding:2px;outline:0}"
                                       "QAbstractItemView::item{height:26px;padding-left:8px}"
                                       "QAbstractItemView::item:selected,QAbstractItemView::item:hover{"
                                       "background:#e8f1fb;color:#1a1a1a}")
                            .arg(uiFontFamily()));
}
