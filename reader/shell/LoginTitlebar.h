#pragma once

// The login dialog's title bar: minimise and close. Closing ends the application.

#include <QWidget>

class QToolButton;

class CLoginTitlebar : public QWidget
{
    Q_OBJECT

public:
    explicit CLoginTitlebar(QWidget *parent = nullptr);

    QToolButton *minimizeButton() const { return m_minimize; }
    QToolButton *closeButton() const { return m_close; }

signals:
    void signal_min();
    void signal_close();

public slots:
    void on_click_slot();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *m_minimize;
    QToolButton *m_close;
};
