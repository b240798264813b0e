#pragma once

// The about box: logo, version, customer-service contact and legal notice on a frameless, window-modal
// dialog that the main window sizes, places and toggles.

#include <QDialog>

class QLabel;

class CAboutViewer : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutViewer(QWidget *parent = nullptr);

    // "版本：" with the version completed to three parts and the build's word size.
    static QString versionText(const QString &version);
    QString shownVersion() const;

public slots:
    void on_close_slot();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_version;
};
