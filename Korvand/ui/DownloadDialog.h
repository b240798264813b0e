#pragma once

// The loader's second download front end: a modal progress dialog whose own thread works off the same
// lists as the module download, fetching each file with the framework's HTTP download object. A file in
// use is reported and leaves the dialog open; after the last copy the dialog closes as OK.

#include "BaseLib/Core/ProgressInfo.h"

#include <QDialog>

#include <string>
#include <thread>

struct CLoaderApp;
class QLabel;
class QProgressBar;
class QPushButton;

class CDownloadDlg : public QDialog
{
    Q_OBJECT

public:
    CDownloadDlg(CLoaderApp &app, QWidget *parent = nullptr);
    ~CDownloadDlg() override;

    // The server host (set before the dialog runs).
    std::string m_strServer;

    QString StatusText() const;
    QString CopiedText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void DownloadThread();
    // One file to its target through a staged name, checked against the size and digest given.
    bool DownloadItem(const struct CDownloadItem &item, const std::string &target);
    void SetText(QLabel *label, const std::string &text);
    static void OnProgress(CProgressInfo *progress, std::intptr_t context, std::int32_t reserved);

    CLoaderApp &m_app;
    CProgressInfo m_progressInfo;
    QProgressBar *m_progress;
    QLabel *m_state;  // 1000
    QLabel *m_source; // 1001
    QLabel *m_target; // 1003
    QLabel *m_copied; // 1005
    QPushButton *m_open;
    QPushButton *m_cancel;
    std::thread m_thread;
    bool m_started = false;
};
