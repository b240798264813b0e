/*
 * Drives the grid page with synthetic mouse and key events and reads titles back by script.
 * EditTitle finds the row's cell through CenterOf, clicks it, checks that the title edit has
 * appeared and types into it; the events go to the widget PageView picks. It only types: saving
 * the rows is left to the caller. TitleOf reads what the grid shows, so it can check a title after
 * a refresh.
 */
#include "forms-host/RowEditor.h"

#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/FormsHostWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace
{
// sendEvent delivers at once, so each key is fully handled before the next is sent and the
// characters arrive in order.
void SendKey(QWidget *target, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}
} // namespace

RowEditor::RowEditor(FormsHostWindow &window, QObject *parent) : QObject(parent), m_window(window) {}

QWidget *RowEditor::PageView() const
{
    // The web view inside the HTML window handles the input; the window itself stands in when it
    // has no such child.
    QWebView *view = m_window.HtmlWindow()->findChild<QWebView *>();
    return view != nullptr ? static_cast<QWidget *>(view) : static_cast<QWidget *>(m_window.HtmlWindow());
}

QPoint RowEditor::CenterOf(const QString &elementExpression) const
{
    // The expression is pasted into the script as it is, so it must be a single JavaScript
    // expression. A result that is null or undefined gives (-1,-1).
    const QVariantList box = m_window.HtmlWindow()
                                 ->GetPage()
                                 ->mainFrame()
                                 ->evaluateJavaScript(QStringLiteral("(function(){var e=%1;if(!e)return [-1,-1];"
                                                                     "var r=e.getBoundingClientRect();"
                                                                     "return [r.left+r.width/2, r.top+r.height/2];})()")
                                                          .arg(elementExpression))
                                 .toList();
    return QPoint(box.value(0).toInt(), box.value(1).toInt());
}

bool RowEditor::EditTitle(int dataRow, const QString &text)
{
    // Row 0 of the table is passed over, so data row 0 is rows[1]. Both %1 marks take the same
    // number, and the && yields undefined for a row past the end, which CenterOf turns into -1.
    const QPoint cell = CenterOf(QStringLiteral("document.getElementById('details').rows[%1]&&"
                                                "document.getElementById('details').rows[%1].cells[0]")
                                     .arg(dataRow + 1));
    if (cell.x() < 0)
        return false;
    QWidget *view = PageView();
    QMouseEvent press(QEvent::MouseButtonPress, cell, view->mapToGlobal(cell), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, cell, view->mapToGlobal(cell), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    QWebFrame *frame = m_window.HtmlWindow()->GetPage()->mainFrame();
    // The click has been handled by now, so the edit must be visible if the row took it. Selecting
    // its content makes the first typed character replace the old title.
    if (!frame->evaluateJavaScript(QStringLiteral("(function(){var e=document.getElementById('edTitle');"
                                                  "if(!e||e.style.display=='none')return false;"
                                                  "e.focus();e.select();return true;})()"))
             .toBool())
        return false;
    view->setFocus();
    for (const QChar c : text)
        SendKey(view, c.unicode() < 0x80 ? c.toUpper().unicode() : 0, QString(c));
    return true;
}

QString RowEditor::TitleOf(int dataRow) const
{
    return m_window.HtmlWindow()
        ->GetPage()
        ->mainFrame()
        ->evaluateJavaScript(QStringLiteral("(function(){var r=document.getElementById('details').rows[%1];"
                                            "return r?r.cells[1].innerText:'';})()")
                                 .arg(dataRow + 1))
        .toString();
}
