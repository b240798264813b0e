#pragma once

// The one way between the framework and a page: a script table injected into every frame of a page
// that comes from the system address, reached through synchronous script calls that carry only
// numbers, texts and table codes; and, the other way, one bridge object per frame through which the
// page's event listeners call framework handlers before the page goes on. Pages of other addresses
// get neither.

#include "BaseLib/HtmlDOM/DomRef.h"

#include <QObject>
#include <QUrl>
#include <QVariant>

#include <map>
#include <memory>

class CHtmlEventObj;
class QWebPage;

// What a page event is delivered to. False: the receiver is gone, and the page drops its listener.
class CHtmlEventSinkBase
{
public:
    virtual ~CHtmlEventSinkBase() = default;
    virtual bool Deliver(CHtmlEventObj &event) = 0;
};

class CPageBridge : public QObject
{
    Q_OBJECT
public:
    // Serves the page's frames whose address has the scheme, host and port of the system address.
    static CPageBridge *Install(QWebPage *page, const QUrl &systemAddress);
    static CPageBridge *Of(QWebPage *page);
    bool Serves(const QUrl &address) const;

private slots:
    void on_frameCreated_slot(QWebFrame *frame);
    void on_windowObjectCleared_slot();

private:
    CPageBridge(QWebPage *page, const QUrl &systemAddress);
    void Watch(QWebFrame *frame);

    QUrl m_systemAddress;
};

class CFrameBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList callArguments READ CallArguments)
public:
    // Null when the frame's page is not served (or has not run a script yet).
    static CFrameBridge *Of(QWebFrame *frame);
    // The frame's bridge whatever its page.
    static CFrameBridge *Find(QWebFrame *frame);
    quint32 Epoch() const { return m_epoch; }
    // Binding numbers never repeat within the process, so one cannot name another frame's binding.
    int AddSink(std::shared_ptr<CHtmlEventSinkBase> sink);
    bool RemoveSink(int sink);
    int SinkCount() const { return static_cast<int>(m_sinks.size()); }

    // The arguments of the framework's call in progress, read by the page's side as the call starts.
    QVariantList CallArguments() const { return m_callArguments; }
    void SetCallArguments(QVariantList arguments) { m_callArguments = std::move(arguments); }

public slots:
    // Called by the page's listener with the table's token: 0 when delivered, -2 when the binding is
    // unknown, its receiver gone (the listener then goes too) or the call did not come from the table.
    // The event's type, button, key code, modifier keys (1 Alt, 2 Ctrl, 4 Shift) and position come along.
    int dispatch(int sink, int eventCode, int token, const QString &type, int button, int keyCode, int keys,
                 int clientX, int clientY);

private:
    friend class CPageBridge;
    explicit CFrameBridge(QWebFrame *frame);
    // A new page in the frame: a new table, and the bindings of the old page are dropped.
    void StartPage(quint32 epoch);

    QWebFrame *m_frame;
    QVariantList m_callArguments;
    quint32 m_epoch = 0;
    int m_token = 0;
    std::map<int, std::shared_ptr<CHtmlEventSinkBase>> m_sinks;
};

namespace pagecall
{
// The page table's <function>(code of the target, arguments...) in the target's frame; an invalid value
// when the target's page is gone or the page answered nothing. Arguments are flags, numbers and texts
// (anything else arrives as null).
QVariant Call(const DomRef &target, const char *function, const QVariantList &arguments = {});
// The same for a function that answers an object: its reference in the same table, or a null one.
DomRef CallForRef(const DomRef &target, const char *function, const QVariantList &arguments = {});
// A function of the table that takes no target.
QVariant CallInFrame(QWebFrame *frame, const char *function, const QVariantList &arguments = {});
bool IsLive(const DomRef &target);
DomRef DocumentOf(QWebFrame *frame);
DomRef WindowOf(QWebFrame *frame);
// A second code for an object whose first code its holder gives back.
DomRef Duplicate(const DomRef &target);
// Gives back a code that was not lasting (collections, styles, events): the page forgets the object.
void Drop(const DomRef &target);
// Answers as the framework reads them.
bool ToInt(const QVariant &value, int &number);
} // namespace pagecall
