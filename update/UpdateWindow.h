#pragma once

#include "update/MyWidget.h"
#include "update/UpdateAnswer.h"

#include <QHash>
#include <QMap>
#include <QPair>

#include <memory>

class CAboutTitle;
class CUpdateThread;
class QFile;
class QLabel;
class QProgressBar;
class QPushButton;
class UpdateStaging;

// The progress window: fetches every file of the update at once into a staging folder, checks sizes and
// SHA-256, unpacks archives there, and only when everything is complete and sound renames the files into
// the program folder. Any failure leaves the program folder as it was and says why; either way the window
// ends with "运行" (start the reader) and "关闭".
class CUpdateWindow : public CMyWidget
{
    Q_OBJECT

public:
    enum class State
    {
        Idle,
        Transferring,
        Installed,
        Failed,
    };

    explicit CUpdateWindow(QWidget *parent = nullptr);
    ~CUpdateWindow() override;

    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    // Where the files are fetched from: "<base>/Orlisk/<FileName>".
    void setBaseAddress(const QString &address) { m_baseAddress = address; }
    // The version recorded in the uninstall entry once the files are in place.
    void setVersion(const QString &version) { m_version = version; }

    void start(const QList<UpdateFileEntry> &entries, qint64 size);
    // Ends at once in the failed state with the reason; nothing was fetched or changed.
    void refuse(const QString &reason);

    State state() const { return m_state; }
    QString statusText() const;
    QString headingText() const;
    int progressValue() const;
    QString percentText() const;

signals:
    void signal_done(bool installed);

public slots:
    void on_close_slot();
    void on_run_slot();
    void on_downFinished_slot(int index);
    void on_downProgress_slot(qint64 received, qint64 total);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool install(QString *reason);
    void finish(bool installed, const QString &reason);
    void abortTransfers();

    QString m_programFolder;
    QString m_baseAddress;
    QString m_version;
    State m_state = State::Idle;
    QMap<int, QPair<QFile *, CUpdateThread *>> m_transfers;
    QHash<int, qint64> m_received;
    QHash<int, bool> m_results;
    QString m_firstFailure;
    QHash<int, QByteArray> m_hashes;
    QList<UpdateFileEntry> m_entries;
    qint64 m_size = 0;
    std::unique_ptr<UpdateStaging> m_staging;

    CAboutTitle *m_title;
    QLabel *m_heading;
    QLabel *m_status;
    QProgressBar *m_progress;
    QLabel *m_percent;
    QPushButton *m_run;
    QPushButton *m_close;
};
