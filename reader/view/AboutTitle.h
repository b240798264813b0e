#pragma once

// A title strip with an optional title and a close button, used by the about box and the update
// windows.

#include <QWidget>

class QToolButton;

class CAboutTitle : public QWidget
{
    Q_OBJECT

public:
    CAboutTitle(int width, const QString &closeImage, const QString &title, QWidget *parent = nullptr);

    QToolButton *closeButton() const { return m_close; }

signals:
    void signal_close();

public slots:
    void on_click_slot();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *m_close;
};
