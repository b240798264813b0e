#include "reader/view/CompleterLook.h"

#include "reader/common/UiText.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace
{

// Moves the list above its field each time it is shown or resized.
class AboveField : public QObject
{
public:
    AboveField(QWidget *popup, QLineEdit *field) : QObject(popup), m_popup(popup), m_field(field)
    {
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_popup && m_field && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        {
            const QPoint corner = m_field->mapToGlobal(QPoint(0, 0));
            m_popup->setGeometry(corner.x(), corner.y() - m_popup->height() - 2, m_field->width(),
                                 m_popup->height());
        }
        return false;
    }

private:
    QPointer<QWidget> m_popup;
    QPointer<QLineEdit> m_field;
};

} // namespace

void styleCompleterAbove(QCompleter *completer, QLineEdit *field)
{
    if (!completer || !field)
        return;
    completer->setMaxVisibleItems(4);
    QAbstractItemView *list = completer->popup();
    list->setStyleSheet(QStringLiteral("QAbstractItemView{font:13px '%1';color:#333;background:#fff;"
                                       "border:1px solid #d0d7de;border-radius:3px;padding:2px;outline:0}"
                                       "QAbstractItemView::item{height:26px;padding-left:8px}"
                                       "QAbstractItemView::item:selected,QAbstractItemView::item:hover{"
                                       "background:#e8f1fb;color:#1a1a1a}")
                            .arg(uiFontFamily()));
    new AboveField(list, field);
}
