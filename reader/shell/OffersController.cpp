/*
 * Leads the user from a question to a request and from its answer to the next question. The
 * longest path runs from freePda() through the tips request to pdaTipsAnswered(), whose question
 * leads to borrowOnline(); onlineBorrowAnswered() then either starts the full download or returns
 * to the offer box. The steps share the armed flag, the download state, the rules' message and the
 * offer of the last book operation. setHost() must come before any step that asks the host, since
 * calling an empty std::function throws.
 */
#include "reader/shell/OffersController.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/common/ReaderSettings.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/OfferRequests.h"
#include "reader/shell/ReadRules.h"
#include "reader/shell/ReasonPrompt.h"
#include "reader/shell/ServiceAnswer.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/SystemHelpers.h"

#include <QFileInfo>
#include <QWidget>

namespace
{

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The shelf, the book operations, the download state and the rules are kept as references, so they
// must outlive this object.
OffersController::OffersController(DefaultShelf &shelf, BookOperationsController &books,
                                   DownloadFlow::State &downloads, ReadRules &rules, QWidget *dialogParent,
                                   QObject *parent)
    : QObject(parent), m_shelf(shelf), m_books(books), m_downloads(downloads), m_rules(rules),
      m_dialogParent(dialogParent)
{
}

OffersController::~OffersController() = default;

ReasonPrompt *OffersController::reasonPrompt()
{
    // The form is held by a QPointer, so if it is deleted elsewhere the pointer becomes null and
    // the next call makes and connects a new one.
    if (!m_reasonPrompt)
    {
        m_reasonPrompt = new ReasonPrompt(m_dialogParent);
        m_reasonPrompt->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        connect(m_reasonPrompt, &ReasonPrompt::signal_submit, this, &OffersController::submitRecommendation);
        m_reasonPrompt->hide();
    }
    return m_reasonPrompt;
}

void OffersController::showOfferBox(bool reserve, bool purchase, bool freepda)
{
    if (!m_offerBoxArmed)
        return;
    // Disarmed before the box opens, so that a further call before the user has chosen returns at
    // once instead of opening a second box.
    m_offerBoxArmed = false;
    Prompt prompt;
    prompt.parent = m_dialogParent;
    prompt.icon = QMessageBox::NoIcon;
    prompt.title = QStringLiteral("提示");
    prompt.text = m_rules.message;
    prompt.buttons.clear();
    // Runs parallel to the buttons: position n in both lists is the same offer. With only reserve
    // and freepda set, the buttons are 0, 1 and a cancel button at 2, which equals actions.size().
    // A new offer must be added to both lists, before the cancel button.
    QList<void (OffersController::*)()> actions;
    if (reserve)
    {
        prompt.buttons.append(QStringLiteral("预约"));
        actions.append(&OffersController::reserve);
    }
    if (purchase)
    {
        prompt.buttons.append(QStringLiteral("荐购"));
        actions.append(&OffersController::purchase);
    }
    if (freepda)
    {
        prompt.buttons.append(QStringLiteral("免费PDA"));
        actions.append(&OffersController::freePda);
    }
    prompt.buttons.append(QStringLiteral("取消"));
    prompt.escapeButton = static_cast<int>(actions.size());
    prompt.defaultButton = prompt.escapeButton;
    const int chosen = ReaderPrompter::current().ask(prompt).button;
    // Any result outside the actions, the cancel button included, counts as a refusal: it takes
    // back the full download and arms the box again. After a chosen offer the box stays disarmed
    // until a later step arms it, as the recommendation form does at once.
    if (chosen >= 0 && chosen < actions.size())
    {
        (this->*actions.at(chosen))();
    }
    else
    {
        m_downloads.fullDownload = false;
        m_offerBoxArmed = true;
    }
    emit signal_offerBoxClosed();
}

void OffersController::offerAction(const QString &text, const QString &yesText, int kind)
{
    // Kinds 4 and 6 bring their own window, so they return before the yes/no question below.
    if (kind == 4)
    {
        ReasonPrompt *prompt = reasonPrompt();
        // The size must be settled first, because the centring uses it: a parent at x 100 and 800
        // wide puts a form 400 wide at x 300.
        prompt->adjustSize();
        const QRect area = m_dialogParent ? m_dialogParent->geometry() : QRect();
        prompt->move(area.x() + (area.width() - prompt->width()) / 2,
                     area.y() + (area.height() - prompt->height()) / 2);
        if (const std::optional<QString> phone = m_host.phone())
            prompt->setPhone(*phone);
        prompt->show();
        m_offerBoxArmed = true;
        return;
    }
    if (kind == 6)
    {
        // An empty text keeps the message the rules already hold, and showOfferBox() displays
        // that.
        if (!text.isEmpty())
            m_rules.message = text;
        const BookOffer &offer = m_books.operation().offer;
        showOfferBox(offer.reserve, offer.purchase, offer.freePda);
        return;
    }
    if (!askQuestion(m_dialogParent, QMessageBox::Information, QStringLiteral("提示"), text, yesText,
                     QStringLiteral("取消")))
    {
        // Refusing ends the wait and arms the offer box, since no answer will come to do it.
        emit signal_waitDone();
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
        // Set before the signal, because a directly connected slot runs inside the emit and must
        // already find the flag.
        m_downloads.fullDownload = true;
        emit signal_bookOperation(QStringLiteral("Borrow"));
        break;
    case 5:
        borrowOnline();
        break;
    case 7:
        offerAction(QStringLiteral("荐购原因"), QString(), 4);
        break;
    case 8:
        m_downloads.fullDownload = true;
        emit signal_bookOperation(QStringLiteral("Download"));
        break;
    case 9:
        m_downloads.fullDownload = true;
        emit signal_downloadingWait();
        emit signal_bookOperation(QStringLiteral("Download"));
        break;
    default:
        break;
    }
}

void OffersController::reserve()
{
    emit signal_bookOperation(QStringLiteral("Reservation"));
}

void OffersController::purchase()
{
    offerAction(QString(), QString(), 4);
}

void OffersController::freePda()
{
    requestPdaTips();
}

void OffersController::submitRecommendation(const QString &reason, const QString &phone)
{
    if (m_reasonPrompt)
        m_reasonPrompt->hide();
    emit signal_send(ServiceRequests::Recommend,
                     OfferRequests::recommendBody(m_host.token(), m_host.bookId(), reason, phone));
}

void OffersController::requestNonBorrow()
{
    if (!m_host.online())
        return;
    // The BookId sent here is the file's name up to its first dot, not the host's bookId():
    // "123.abc.pdf" gives "123".
    emit signal_send(ServiceRequests::NonBorrow,
                     OfferRequests::nonBorrowBody(QFileInfo(m_host.bookPath()).baseName(),
                                                  ReaderSettings::current().appVersion(), connectionStateText(),
                                                  m_host.token()));
}

void OffersController::requestPdaTips()
{
    emit signal_send(ServiceRequests::PdaTips, OfferRequests::pdaTipsBody(m_host.institutionId()));
}

void OffersController::borrowOnline()
{
    emit signal_send(ServiceRequests::OnlineBorrow, OfferRequests::onlineBorrowBody(m_host.token(), m_host.bookId()));
}

void OffersController::markBookFinished()
{
    emit signal_send(ServiceRequests::ReadingFinished,
                     OfferRequests::readingFinishedBody(m_host.token(), m_host.bookId()));
}

// The tips become the text of the question; confirming it calls borrowOnline(), refusing it arms
// the offer box again.
void OffersController::pdaTipsAnswered(const ServiceAnswer &reply)
{
    offerAction(reply.values.value("pdatips").toString(), QStringLiteral("继续"), 5);
}

void OffersController::onlineBorrowAnswered(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    // Armed before anything else, since kind 6 at the end goes through showOfferBox(), which does
    // nothing while disarmed.
    m_offerBoxArmed = true;
    // A reference into the last operation, so the assignment also replaces the offer that kind 6
    // reads from there.
    BookOffer &offer = m_books.operation().offer;
    offer = BookOffer::fromMap(answer.value("borrowinfo").toMap());
    if (answer.value("renewsuccess").toBool() && offer.borrowSuccess)
    {
        m_rules.canPda = false;
        const QDomNamedNodeMap record = m_shelf.findBook("userid", m_host.userId(), "bookid", m_host.bookId());
        // A book without a shelf record skips the update, but the full download below still goes
        // ahead.
        if (!record.isEmpty())
        {
            // An hour of "NUL" is stored as empty, and the md5 is kept only when the offer allows
            // streaming.
            m_shelf.setAttributes(
                record, {{"showfreepda", boolText(offer.freePda)},
                         {"readEnableHour", offer.readHour == QLatin1String("NUL") ? QString() : offer.readHour},
                         {"md5", offer.streamingReadFlag ? offer.qvbfMd5 : QString()},
                         {"totalpagecount", offer.totalPage.trimmed()},
                         {"renewenable", boolText(offer.renew)},
                         {"download", "-1"}});
            m_shelf.save();
        }
        m_downloads.fullDownload = true;
        m_downloads.requested = true;
        emit signal_borrowedOnline();
        return;
    }
    // Past this point the borrow was refused. With no offer left the message is shown alone;
    // otherwise it becomes the text of the offer box.
    if (reply.status != -1 || offer.borrowSuccess)
        return;
    if (!offer.purchase && !offer.reserve && !offer.freePda)
        showMessageBox(m_dialogParent, QMessageBox::Warning, QStringLiteral("错误"), reply.message);
    else
        offerAction(reply.message, QString(), 6);
}

void OffersController::recommendAnswered(const ServiceAnswer &)
{
    showMessageBox(m_dialogParent, QMessageBox::Information, QStringLiteral("荐购"), QStringLiteral("荐购成功"));
    m_downloads.fullDownload = false;
}
