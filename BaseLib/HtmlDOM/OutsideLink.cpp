/*
 * Passes a web address to the installed opener after a yes from the person. OfferToBrowser filters
 * the address, asks, then calls whatever Installed() holds at that moment; OpenerScope swaps that
 * one process-wide slot, so nested scopes must end in reverse order.
 */
#include "BaseLib/HtmlDOM/OutsideLink.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>

namespace outsidelink
{
namespace
{
Opener &Installed()
{
    static Opener opener = [](const QUrl &address) { return QDesktopServices::openUrl(address); };
    return opener;
}
} // namespace

bool IsBrowserAddress(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !address.host().isEmpty();
}

bool OfferToBrowser(QWidget *over, const QUrl &address)
{
    if (!IsBrowserAddress(address))
        return false;
    // Without a widget the question has no parent and takes the application's name as title.
    QWidget *window = over != nullptr ? over->window() : nullptr;
    QString title = window != nullptr ? window->windowTitle() : QString();
    if (title.isEmpty())
        title = QGuiApplication::applicationDisplayName();
    // The address as it will be asked for, so that a look-alike text cannot hide where it leads.
    const QString shown = address.toString(QUrl::FullyEncoded);
    QMessageBox question(QMessageBox::Question, title,
                         QStringLiteral("这个链接通往系统以外的网页：\n\n%1\n\n要在浏览器中打开它吗？").arg(shown),
                         QMessageBox::Yes | QMessageBox::No, window);
    question.button(QMessageBox::Yes)->setText(QStringLiteral("在浏览器中打开"));
    question.button(QMessageBox::No)->setText(QStringLiteral("不打开"));
    question.setDefaultButton(QMessageBox::No);
    // Enter, Escape and closing the box thus all count as refusal.
    question.setEscapeButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes)
        return false;
    // An empty std::function would throw when called, so it answers false instead.
    return Installed() && Installed()(address);
}

OpenerScope::OpenerScope(Opener opener) : m_previous(std::move(Installed()))
{
    Installed() = std::move(opener);
}

OpenerScope::~OpenerScope()
{
    Installed() = std::move(m_previous);
}
} // namespace outsidelink
