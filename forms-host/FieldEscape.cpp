#include "forms-host/FieldEscape.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace
{
// Each text field keeps the value it had as it took the focus.
const char kNoteValues[] = "(function(){if(window.__fieldValuesNoted)return;window.__fieldValuesNoted=true;"
                           "document.addEventListener('focus',function(e){var t=e.target;"
                           "if(t&&(t.tagName=='INPUT'||t.tagName=='TEXTAREA')){t.__valueAtFocus=t.value;t.__notedByKey=false;}},true);"
                           "var a=document.activeElement;"
                           "if(a&&(a.tagName=='INPUT'||a.tagName=='TEXTAREA'))a.__valueAtFocus=a.value;})()";
// A field focused while the window was not active heard no focus: its value is noted at its first key.
const char kNoteIfUnnoted[] = "(function(){var t=document.activeElement;"
                              "if(t&&(t.tagName=='INPUT'||t.tagName=='TEXTAREA')&&t.__valueAtFocus===undefined)"
                              "{t.__valueAtFocus=t.value;t.__notedByKey=true;}})()";
// A click or a key that may move the field to another row or control forgets a value noted so.
const char kForgetKeyNote[] = "(function(){var t=document.activeElement;"
                              "if(t&&t.__notedByKey){t.__valueAtFocus=undefined;t.__notedByKey=false;}})()";

bool MayMoveTheField(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
           key == Qt::Key_Up || key == Qt::Key_Down;
}
const char kRestoreValue[] = "(function(){var t=document.activeElement;"
                             "if(t&&(t.tagName=='INPUT'||t.tagName=='TEXTAREA')&&t.__valueAtFocus!==undefined&&"
                             "t.value!=t.__valueAtFocus){t.value=t.__valueAtFocus;t.select();}})()";
} // namespace

FieldEscape::FieldEscape(QWebView &view) : QObject(&view), m_view(view)
{
    view.installEventFilter(this);
    connect(view.page(), &QWebPage::loadFinished, this, &FieldEscape::NoteValuesOnFocus);
    NoteValuesOnFocus();
}

void FieldEscape::NoteValuesOnFocus()
{
    if (QWebPage *page = m_view.page())
        page->mainFrame()->evaluateJavaScript(QString::fromLatin1(kNoteValues));
}

bool FieldEscape::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched != &m_view || (!press && event->type() != QEvent::KeyPress))
        return QObject::eventFilter(watched, event);
    QWebPage *page = m_view.page();
    if (press)
    {
        page->mainFrame()->evaluateJavaScript(QString::fromLatin1(kForgetKeyNote));
        return QObject::eventFilter(watched, event);
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (MayMoveTheField(key->key()))
        page->mainFrame()->evaluateJavaScript(QString::fromLatin1(kForgetKeyNote));
    else if (key->key() != Qt::Key_Escape && !key->text().isEmpty())
        page->mainFrame()->evaluateJavaScript(QString::fromLatin1(kNoteIfUnnoted));
    if (key->key() != Qt::Key_Escape || key->text().isEmpty())
        return QObject::eventFilter(watched, event);
    // The page hears Escape as it is, only without the character.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Escape, key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                    key->nativeModifiers(), QString(), key->isAutoRepeat(), key->count());
    QApplication::sendEvent(&m_view, &plain);
    page->mainFrame()->evaluateJavaScript(QString::fromLatin1(kRestoreValue));
    return true;
}
