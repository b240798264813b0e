#pragma once

// The loader's main dialog ("安装"): a status text, a progress bar, "完成" and "取消". The start-up worker
// runs on a thread of its own and reaches the dialog only through ILoaderView, whose calls are forwarded
// to the dialog's thread (message boxes and questions wait for the user's answer).

#include "Korvand/LoaderView.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class CLoaderDlg : public QDialog, public ILoaderView
{
    Q_OBJECT

public:
    explicit CLoaderDlg(QWidget *parent = nullptr);

    void SetStatusText(const std::string &text) override;
    void SetProgress(int position) override;
    void SetCaption(const std::string &text) override;
    void ShowFinished(const std::string &caption, const std::string &welcome) override;
    void ShowMessage(const std::string &text, bool stopIcon) override;
    void WorkDone() override;

    QString StatusText() const;
    int Progress() const;

signals:
    void signal_aboutRequested();

public slots:
    void on_about_slot();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QLabel *m_status;
    QProgressBar *m_progress;
    QPushButton *m_finish;
    QPushButton *m_cancel;
};

// A text of the system code page (GBK) as a QString.
QString FromSystemText(const std::string &text);
