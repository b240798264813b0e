#pragma once

// A completion list open under a field takes every click while it shows, also a click on another field
// of the window beside it, which then never gets the focus: typing goes on in the field the list belongs
// to. This filter closes the list on such a click, or one on the list's frame or empty rows, and gives the clicked
// widget its focus.

#include <QObject>
#include <QPointer>

class QWidget;

class PopupClickThrough : public QObject
{
    Q_OBJECT
public:
    // popup: the completion list; owner: a widget of the window below it.
    PopupClickThrough(QWidget *popup, QWidget *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_popup;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_viewport;
};
