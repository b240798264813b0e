#pragma once

// The prompt inside the login dialog after a WeChat scan: log in with an existing account (which is
// then linked to this WeChat account) or register with WeChat.

#include <QWidget>

class QPushButton;
class QToolButton;

class CWXPrompt : public QWidget
{
    Q_OBJECT

public:
    explicit CWXPrompt(QWidget *parent = nullptr);

    QPushButton *haveAccountButton() const { return m_haveId; }
    QPushButton *registerButton() const { return m_register; }
    QToolButton *closeButton() const { return m_close; }

signals:
    // true: "已有帐户", false: "微信注册".
    void signal_WXClicked(bool haveAccount);
    void signal_WXClose();

public slots:
    void on_haveID_slot();
    void on_WXReg_slot();
    void on_wxclose_slot();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_haveId;
    QPushButton *m_register;
    QToolButton *m_close;
};
