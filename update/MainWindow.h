#pragma once

#include "update/MyWidget.h"
#include "update/UpdateAnswer.h"
#include "update/UpdateSettings.h"

class CAboutTitle;
class CUpdateWindow;

// The offer window of the updater. Built from the platform's update answer: when the answer offers a
// version newer than the installed reader's, it shows the version and the release notes with "立即升级"
// and "取消升级"; otherwise the program ends at once without showing anything.
class MainWindow : public CMyWidget
{
    Q_OBJECT

public:
    // programFolder: where the reader and its files are; empty for the updater's own folder.
    explicit MainWindow(const QByteArray &answer, const QString &programFolder = QString(),
                        const UpdateSettings &settings = UpdateSettings());
    ~MainWindow() override;

    static int compareVersion(const QString &a, const QString &b);
    // The version of the program file as four numbers; empty when it has none.
    static QString fileVersion(const QString &path);

    bool isOffered() const { return m_offered; }
    const UpdateInfo &updateInfo() const { return m_info; }
    CUpdateWindow *updateWindow() const { return m_updateWindow; }
    // The update base address; the ClientApiUrl setting unless set.
    void setBaseAddress(const QString &address);

public slots:
    void on_close_slot();
    void on_update_slot();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildOffer();

    QString m_programFolder;
    UpdateSettings m_settings;
    UpdateInfo m_info;
    bool m_offered = false;
    CAboutTitle *m_title = nullptr;
    CUpdateWindow *m_updateWindow;
};
