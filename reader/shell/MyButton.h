#pragma once

// A label that reports a click: the links of the registration page are rich text.

#include <QLabel>

class CMyButton : public QLabel
{
    Q_OBJECT

public:
    explicit CMyButton(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
