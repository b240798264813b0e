#pragma once

// Text that looks read-only and reports clicks instead of placing a cursor.

#include <QTextEdit>

class CMyTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit CMyTextEdit(QWidget *parent = nullptr);

signals:
    void signal_clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
