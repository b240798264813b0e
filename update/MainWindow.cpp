/*
 * Decides in the constructor whether there is an update to offer, and builds the dialog only then.
 * The order is fixed: resources, recovery of an interrupted update, the update window, then
 * parsing the answer and comparing versions. When the user accepts, on_update_slot runs the
 * checks, stops the reader and hands over to the update window, either with the file list or with
 * the reason for refusing. m_offered records the decision and also controls painting.
 */
#include "update/MainWindow.h"

#include "reader/view/AboutTitle.h"
#include "reader/common/ReaderSettings.h"
#include "update/ReaderProcess.h"
#include "update/SafeRelativePath.h"
#include "update/UpdateCheck.h"
#include "update/UpdateResources.h"
#include "update/UpdateStaging.h"
#include "update/UpdateVersion.h"
#include "update/UpdateWindow.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

MainWindow::MainWindow(const QByteArray &answer, const QString &programFolder, const UpdateSettings &settings)
    : m_programFolder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder),
      m_settings(settings)
{
    // Comes before any window is made, because buildOffer and paintEvent load pictures and a style
    // sheet from these resources.
    initUpdateResources();
    // An updater that ended in the middle of replacing files left its journal: the old files come back first.
    UpdateStaging::recoverLeftovers(m_programFolder);
    m_updateWindow = new CUpdateWindow;
    // This window has no parent and is deleted in the destructor. If closing it also deleted it,
    // m_updateWindow would dangle and be deleted a second time.
    m_updateWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    m_updateWindow->setProgramFolder(m_programFolder);
    m_updateWindow->setBaseAddress(ReaderSettings::current().clientApiUrl());

    UpdateInfo info;
    if (UpdateAnswer::parse(answer, &info))
    {
        // Asked only after the recovery above, so that the answer comes from the restored program
        // and not from a half-replaced one.
        const QString installed = fileVersion(ReaderProcess::programPath(m_programFolder));
        // An empty installed version means the reader is missing or did not tell its version, and
        // then nothing is offered. An equal or newer installed version gives no offer either.
        if (info.count != 0 && !installed.isEmpty() && compareVersion(installed, info.version) == -1)
        {
            // Copied only for a real offer; otherwise updateInfo() keeps its default values even
            // though the answer was parsed.
            m_info = info;
            m_offered = true;
        }
    }
    if (!m_offered)
    {
        // The program ends without showing anything (see main).
        resize(0, 0);
        return;
    }
    m_updateWindow->setVersion(m_info.version);
    buildOffer();
}

MainWindow::~MainWindow()
{
    delete m_updateWindow;
}

void MainWindow::buildOffer()
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    // Lets transparent parts of the background picture show what lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(432, 362);
    auto *layout = new QVBoxLayout(this);
    // The side margins take 32 of the 432 pixels, which leaves 400 for the title; the body's own
    // 15 on each side leaves 370 for the frame.
    layout->setContentsMargins(16, 8, 16, 40);
    layout->setSpacing(10);

    m_title = new CAboutTitle(367, ":/MainWindow/about_close.png", QStringLiteral("升级提醒"), this);
    m_title->setFixedHeight(51);
    // Auto-fill draws with the palette's Window colour, so this call and the palette set below
    // belong together.
    m_title->setAutoFillBackground(true);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::Window, QColor(245, 245, 245));
    m_title->setPalette(palette);
    connect(m_title, &CAboutTitle::signal_close, this, &MainWindow::on_close_slot);
    layout->addWidget(m_title);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(15, 0, 15, 0);
    body->setSpacing(15);
    auto *frame = new QFrame(this);
    frame->setStyleSheet("border:1px solid #D9D9D9;");
    auto *content = new QVBoxLayout(frame);
    content->setContentsMargins(6, 6, 6, 12);
    content->setSpacing(0);
    auto *heading = new QLabel(QStringLiteral("%1更新内容").arg(m_info.version), frame);
    heading->setStyleSheet("border:none;font:bold 14px '微软雅黑';color:#666");
    content->addWidget(heading);
    content->addSpacing(10);
    auto *notes = new QTextEdit(frame);
    notes->setReadOnly(true);
    notes->setTextInteractionFlags(Qt::NoTextInteraction);
    // The notes come from the answer, so they are set as plain text: markup in them appears as
    // characters and is not interpreted.
    notes->setPlainText(m_info.description);
    // When the style sheet cannot be opened, the notes keep their default look and the offer still
    // works.
    QFile style(":/QSS/teContent.qss");
    if (style.open(QIODevice::ReadOnly))
        notes->setStyleSheet(QString::fromUtf8(style.readAll()));
    content->addWidget(notes);
    body->addWidget(frame);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *update = new QPushButton(QStringLiteral("立即升级"), this);
    update->setStyleSheet("QPushButton{font:13px '微软雅黑';border:1px solid #D5D5D5;border-radius:3px;"
                          "background:#ff584c;color:white;}");
    auto *cancel = new QPushButton(QStringLiteral("取消升级"), this);
    cancel->setStyleSheet("QPushButton{font:13px '微软雅黑';border:1px solid #D5D5D5;border-radius:3px;"
                          "background:white;}QPushButton:Hover{background:#ff584c;color:white;}");
    for (QPushButton *button : {update, cancel})
    {
        button->setFixedSize(88, 32);
        button->setCursor(Qt::PointingHandCursor);
    }
    update->setObjectName("updateButton");
    cancel->setObjectName("cancelButton");
    connect(update, &QPushButton::clicked, this, &MainWindow::on_update_slot);
    connect(cancel, &QPushButton::clicked, this, &MainWindow::on_close_slot);
    buttons->addWidget(update);
    buttons->addSpacing(12);
    buttons->addWidget(cancel);
    buttons->addSpacing(10);
    body->addLayout(buttons);
    layout->addLayout(body);
}

// Replaces the address the constructor took from the settings. It works without an offer too,
// since the update window exists in both cases.
void MainWindow::setBaseAddress(const QString &address)
{
    m_updateWindow->setBaseAddress(address);
}

int MainWindow::compareVersion(const QString &a, const QString &b)
{
    return UpdateVersion::compare(a, b);
}

// Starts the program to ask for its version, so the caller waits on a child process.
QString MainWindow::fileVersion(const QString &path)
{
    return ReaderProcess::installedVersion(path);
}

void MainWindow::on_update_slot()
{
    // Everything that can refuse the update is settled before the reader is stopped.
    QString reason;
    // A name that normalised refuses becomes an empty string here. The list is read only after
    // beforeDownload has passed, and that refuses the same names.
    QStringList names;
    for (const UpdateFileEntry &entry : std::as_const(m_info.files))
        names.append(SafeRelativePath::normalised(entry.fileName));
    bool ready = UpdateCheck::beforeDownload(m_info, m_settings, &reason);
    if (ready)
    {
        // Here an empty text means success, the reverse of the bool results around it.
        reason = UpdateStaging::unwritableReason(m_programFolder, names);
        ready = reason.isEmpty();
    }
    // The short circuit matters: a refused update never reaches stop, so the reader keeps running.
    if (ready && !ReaderProcess::stop(ReaderProcess::programPath(m_programFolder)))
    {
        reason = QStringLiteral("无法关闭正在运行的阅读器");
        ready = false;
    }
    // The update window takes over this window's position and is shown before this one hides, so
    // one of them is visible throughout.
    m_updateWindow->move(pos());
    m_updateWindow->show();
    hide();
    if (ready)
        m_updateWindow->start(m_info.files, m_info.size);
    else
        m_updateWindow->refuse(reason);
}

void MainWindow::on_close_slot()
{
    close();
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    // Without an offer buildOffer has not run, so there is nothing to draw a background for.
    if (m_offered)
        paintBackground(":/MainWindow/update-bg.png");
}
