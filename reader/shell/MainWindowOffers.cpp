// What the main window offers around a book the user cannot simply download: the offer box
// (reservation, recommendation, free acquisition), the questions that confirm an action, the online
// borrow after a free acquisition, the recommendation for purchase, and the "finished" mark.
#include "reader/shell/MainWindow.h"

#include "reader/data/DomDocument.h"
#include "reader/data/Json.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/shell/OfferRequests.h"
#include "reader/common/Prompter.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/ReasonPrompt.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/view/ToolBar.h"

#include <QFileInfo>

namespace
{

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

ReasonPrompt *MainWindow::reasonPrompt()
{
    if (!m_reasonPrompt)
    {
        m_reasonPrompt = new ReasonPrompt(this);
        m_reasonPrompt->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        connect(m_reasonPrompt, &ReasonPrompt::signal_submit, this, &MainWindow::on_submit_slot);
        m_reasonPrompt->hide();
    }
    return m_reasonPrompt;
}

void MainWindow::showOfferBox(bool reserve, bool purchase, bool freepda)
{
    if (!m_offerBoxArmed)
        return;
    m_offerBoxArmed = false;
    Prompt prompt;
    prompt.parent = this;
    prompt.icon = QMessageBox::NoIcon;
    prompt.title = QStringLiteral("提示");
    prompt.text = m_readRules.message;
    prompt.buttons.clear();
    QList<void (MainWindow::*)()> actions;
    if (reserve)
    {
        prompt.buttons.append(QStringLiteral("预约"));
        actions.append(&MainWindow::on_reserve_slot);
    }
    if (purchase)
    {
        prompt.buttons.append(QStringLiteral("荐购"));
        actions.append(&MainWindow::on_purchase_slot);
    }
    if (freepda)
    {
        prompt.buttons.append(QStringLiteral("免费PDA"));
        actions.append(&MainWindow::on_freepda_slot);
    }
    prompt.buttons.append(QStringLiteral("取消"));
    prompt.escapeButton = static_cast<int>(actions.size());
    prompt.defaultButton = prompt.escapeButton;
    const int chosen = Prompter::current().ask(prompt).button;
    if (chosen >= 0 && chosen < actions.size())
    {
        (this->*actions.at(chosen))();
    }
    else
    {
        m_fullDownload = false;
        m_offerBoxArmed = true;
    }
    if (toolBar() && toolBar()->isVisible())
        m_onShelf = false;
}

void MainWindow::offerAction(const QString &text, const QString &yesText, int kind)
{
    if (kind == 4)
    {
        ReasonPrompt *prompt = reasonPrompt();
        prompt->adjustSize();
        const QRect area = geometry();
        prompt->move(area.x() + (area.width() - prompt->width()) / 2,
                     area.y() + (area.height() - prompt->height()) / 2);
        if (!(loginInfo().userType == 3 && loginInfo().type == 3))
            prompt->setPhone(m_account->identity().telephone);
        prompt->show();
        m_offerBoxArmed = true;
        return;
    }
    if (kind == 6)
    {
        if (!text.isEmpty())
            m_readRules.message = text;
        const BookOffer &offer = m_bookOperation.offer;
        showOfferBox(offer.reserve, offer.purchase, offer.freePda);
        return;
    }
    if (!askQuestion(this, QMessageBox::Information, QStringLiteral("提示"), text, yesText, QStringLiteral("取消")))
    {
        deleteWaitBox();
        m_offerBoxArmed = true;
        return;
    }
    switch (kind)
    {
    case 1:
        requestNonBorrow();
        break;
    case 2:
        requestPdaTips();
        break;
    case 3:
        m_fullDownload = true;
        editBook(QStringLiteral("Borrow"));
        break;
    case 5:
        borrowOnline();
        break;
    case 7:
        offerAction(QStringLiteral("荐购原因"), QString(), 4);
        break;
    case 8:
        m_fullDownload = true;
        editBook(QStringLiteral("Download"));
        break;
    case 9:
        m_fullDownload = true;
        showDownloadingWait();
        editBook(QStringLiteral("Download"));
        break;
    default:
        break;
    }
}

void MainWindow::on_reserve_slot()
{
    editBook(QStringLiteral("Reservation"));
}

void MainWindow::on_purchase_slot()
{
    offerAction(QString(), QString(), 4);
}

void MainWindow::on_freepda_slot()
{
    requestPdaTips();
}

void MainWindow::on_submit_slot(QString reason, QString phone)
{
    if (m_reasonPrompt)
        m_reasonPrompt->hide();
    send(ServiceRequests::Recommend,
         OfferRequests::recommendBody(QString::fromUtf8(token()), currentBookId(), reason, phone),
         &MainWindow::onRecommendAnswer);
}

void MainWindow::requestNonBorrow()
{
    if (!isOnline())
        return;
    send(ServiceRequests::NonBorrow,
         OfferRequests::nonBorrowBody(QFileInfo(m_reading->bookPath()).baseName(),
                                      ReaderSettings::current().appVersion(), connectionStateText(),
                                      QString::fromUtf8(token())),
         &MainWindow::onNonBorrowAnswer);
}

void MainWindow::requestPdaTips()
{
    send(ServiceRequests::PdaTips, OfferRequests::pdaTipsBody(loginInfo().institutionId), &MainWindow::onPdaTipsAnswer);
}

void MainWindow::borrowOnline()
{
    send(ServiceRequests::OnlineBorrow, OfferRequests::onlineBorrowBody(QString::fromUtf8(token()), currentBookId()),
         &MainWindow::onOnlineBorrowAnswer);
}

void MainWindow::markBookFinished()
{
    send(ServiceRequests::ReadingFinished,
         OfferRequests::readingFinishedBody(QString::fromUtf8(token()), currentBookId()),
         &MainWindow::onReadingFinishedAnswer);
}

void MainWindow::onPdaTipsAnswer(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    offerAction(answer.value("pdatips").toString(), QStringLiteral("继续"), 5);
}

void MainWindow::onOnlineBorrowAnswer(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    const int status = reply.status;
    const QString &message = reply.message;
    m_offerBoxArmed = true;
    m_bookOperation.offer = BookOffer::fromMap(answer.value("borrowinfo").toMap());
    const BookOffer &offer = m_bookOperation.offer;
    if (answer.value("renewsuccess").toBool() && offer.borrowSuccess)
    {
        m_readRules.canPda = false;
        const QDomNamedNodeMap record = m_shelf.findBook("userid", userId(), "bookid", currentBookId());
        if (!record.isEmpty())
        {
            m_shelf.setAttributes(
                record, {{"showfreepda", boolText(offer.freePda)},
                         {"readEnableHour", offer.readHour == QLatin1String("NUL") ? QString() : offer.readHour},
                         {"md5", offer.streamingReadFlag ? offer.qvbfMd5 : QString()},
                         {"totalpagecount", offer.totalPage.trimmed()},
                         {"renewenable", boolText(offer.renew)},
                         {"download", "-1"}});
            m_shelf.save();
        }
        m_fullDownload = true;
        m_downloadRequested = true;
        m_editCondition = 1;
        startOperationDownload();
        on_backShelf_slot();
        return;
    }
    if (status != -1 || offer.borrowSuccess)
        return;
    if (!offer.purchase && !offer.reserve && !offer.freePda)
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("错误"), message);
    else
        offerAction(message, QString(), 6);
}

void MainWindow::onRecommendAnswer(const ServiceAnswer &)
{
    showMessageBox(this, QMessageBox::Information, QStringLiteral("荐购"), QStringLiteral("荐购成功"));
    m_fullDownload = false;
}
