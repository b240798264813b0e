#pragma once

// The help menu under the title bar's help button: "关于我们", "意见反馈", "检查更新". A press on an
// entry reports its index; the menu hides itself when its window loses the focus.

#include <QList>
#include <QWidget>

class QLabel;

class CAboutMenu : public QWidget
{
    Q_OBJECT

public:
    explicit CAboutMenu(QWidget *parent = nullptr);

    QLabel *item(int index) const;

signals:
    // 0 about, 1 feedback, 2 check for updates.
    void signal_helpItem(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QLabel *> m_items;
};
