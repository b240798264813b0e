#pragma once

// Escape in a text field of the form page gives the field back the value it had when it took the focus.
// The key still reaches the page (a drop-down list closes on it), but without its control character, which
// the browser engine would otherwise put in place of a selection and so empty a field after Ctrl+A.

#include <QObject>

class QWebView;

class FieldEscape : public QObject
{
    Q_OBJECT
public:
    // Watches the view's key presses; every page the view loads learns to note its fields' values.
    explicit FieldEscape(QWebView &view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void NoteValuesOnFocus();

    QWebView &m_view;
};
