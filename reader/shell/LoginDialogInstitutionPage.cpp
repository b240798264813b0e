/*
 * Fetches the institution list, fills the box from it and makes the first choice. requestList
 * leads to onList, which stores the list in the account, mirrors it in the box and calls choose;
 * the dialog follows through the signals. An index in the box is used directly as an index of the
 * account's list, so both must keep the same order and length.
 */
#include "reader/shell/LoginDialogInstitutionPage.h"

#include "reader/common/ReaderSettings.h"
#include "reader/shell/LibraryList.h"
#include "reader/shell/LoginAccount.h"
#include "reader/shell/ShellDialogs.h"

#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLineEdit>

namespace
{

const char *const kCustomerListAppId = "5f3a9c0e7b2d14a";
// Marks the platform's own entry, and is compared with the remembered user's customer code to
// recognise a platform user.
constexpr int kPlatformCustomerCode = 2;

// The institution the Institution setting names (customer code, name or id) as an index of the list, or
// 0, the platform itself, when it names none of them.
int configuredInstitution(const QList<LibraryInfo> &institutions)
{
    const QString wanted = ReaderSettings::current().institution().trimmed();
    if (wanted.isEmpty())
        return 0;
    // The first entry that matches wins, and the comparison is exact apart from the blanks trimmed
    // off the setting.
    for (int i = 0; i < institutions.size(); ++i)
    {
        const LibraryInfo &info = institutions.at(i);
        if (info.libName == wanted || info.libID == wanted || QString::number(info.customerCode) == wanted)
            return i;
    }
    return 0;
}

} // namespace

LoginDialogInstitutionPage::LoginDialogInstitutionPage(LoginPageHost &host, LoginAccount &account, QWidget *frame,
                                                       QObject *parent)
    : QObject(parent), m_host(host), m_account(account)
{
    m_box = new QComboBox(frame);
    m_box->setFixedSize(258, 36);
    m_box->setEnabled(false);
    m_box->setEditable(true);
    m_box->setContextMenuPolicy(Qt::NoContextMenu);
    QFile comboStyle(":/qss/login_combox.qss");
    if (comboStyle.open(QIODevice::ReadOnly))
        m_box->setStyleSheet(QString::fromUtf8(comboStyle.readAll()));
    m_box->addItem(QStringLiteral("获取图书馆列表..."));
    m_box->completer()->setCompletionMode(QCompleter::PopupCompletion);
    connect(m_box->lineEdit(), &QLineEdit::returnPressed, this, &LoginDialogInstitutionPage::onReturnPressed);
    // Connected after the waiting line was added: the first item of an empty box becomes current
    // and would otherwise be reported as a choice.
    connect(m_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &LoginDialogInstitutionPage::choose);
    connect(m_box->completer(), QOverload<const QString &>::of(&QCompleter::activated), this,
            &LoginDialogInstitutionPage::onCompleted);
}

void LoginDialogInstitutionPage::requestList()
{
    if (!m_account.institutions().isEmpty())
        return;
    emit listWanted();
    m_host.sendPlain(
        ServiceRequests::Institutions, "qvinter/customer",
        QString("appid=%1&key=%2&cityname=%3&pid=%4&isua=%5&cusid=%6").arg(kCustomerListAppId, "", "", "0", "", ""),
        [this](const QByteArray &answer) { onList(answer); });
}

void LoginDialogInstitutionPage::showListFailed()
{
    showMessageBox(m_host.pageWindow(), QMessageBox::Information, QStringLiteral("提示"),
                   QStringLiteral("获取图书馆信息失败！"));
    m_box->setItemText(0, QStringLiteral("获取图书馆信息失败！"));
}

void LoginDialogInstitutionPage::onList(const QByteArray &answer)
{
    // Requests can overlap, since requestList looks only for a list that has arrived; a later
    // answer leaves the first list as it is.
    if (!m_account.institutions().isEmpty())
        return;
    LibraryList list;
    list.parse(answer);
    m_account.setInstitutions(list.libraries());
    if (m_account.institutions().isEmpty())
    {
        // The stored list stays empty here, so a later requestList asks again.
        showListFailed();
        return;
    }
    emit listArrived();
    // Filling the box reports each current-item change; the choice is made once, below.
    m_box->blockSignals(true);
    // The waiting line must go before the names come in, or each box index would be one off from
    // the list.
    m_box->removeItem(0);
    int match = -1;
    for (int i = 0; i < m_account.institutions().size(); ++i)
    {
        m_box->addItem(m_account.institutions().at(i).libName);
        if (m_account.institutions().at(i).customerCode == m_account.lastUser().ccode)
            match = i;
    }
    m_box->setInsertPolicy(QComboBox::NoInsert);
    LibraryInfo platform;
    platform.libName = QStringLiteral("Lumo中心");
    platform.customerCode = kPlatformCustomerCode;
    // The platform goes to the front of the list and of the box alike, which keeps their indexes
    // equal.
    m_account.prependInstitution(platform);
    m_box->insertItem(0, platform.libName);
    m_box->blockSignals(false);

    if (match >= 0 || m_account.lastUser().ccode == kPlatformCustomerCode)
    {
        // match was counted before the platform took index 0, hence the shift: a match of 2 is
        // item 3 now.
        const int item = m_account.lastUser().ccode == kPlatformCustomerCode ? 0 : match + 1;
        m_box->setCurrentIndex(item);
        // setCurrentIndex reports only a change. With a match of 0 the item wanted is 1, which is
        // already current because the platform was inserted before it, so the choice has to be
        // made directly.
        choose(item);
        // While the user is switching accounts the remembered one must not log in by itself.
        emit ready(m_account.lastUser().autoLogin != 0 && !m_account.login.switching);
        return;
    }
    const int item = configuredInstitution(m_account.institutions());
    m_box->setCurrentIndex(item);
    choose(item);
    emit ready(false);
}

void LoginDialogInstitutionPage::choose(int index)
{
    if (m_account.chooseInstitution(index))
        emit institutionChosen();
}

bool LoginDialogInstitutionPage::isLoaded() const
{
    // The waiting and failure lines also stand at item 0, so the text is what tells them from a
    // loaded list.
    return m_box->count() > 0 && m_box->itemText(0) == QStringLiteral("Lumo中心");
}

bool LoginDialogInstitutionPage::showsList() const
{
    return m_box->count() > 1;
}

void LoginDialogInstitutionPage::onCompleted(const QString &text)
{
    for (int i = 0; i < m_account.institutions().size(); ++i)
    {
        if (m_account.institutions().at(i).libName == text)
        {
            choose(i);
            return;
        }
    }
}

void LoginDialogInstitutionPage::onReturnPressed()
{
    // Picking the current item again changes no index, so Enter on its name repeats the choice,
    // for instance to bring up an outside login page again.
    if (m_box->lineEdit()->text() == m_account.currentInstitution().libName)
        choose(m_box->currentIndex());
}
