#include "BaseLib/HtmlDOM/PageBridge.h"

#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageShimSource.h"

#include <QWebFrame>
#include <QRandomGenerator>
#include <QWebPage>

#include <atomic>
#include <cmath>
#include <map>
#include <string>

namespace
{
constexpr const char *kPageBridgeProperty = "fwPageBridge";
constexpr const char *kFrameBridgeName = "fwFrameBridge";

std::atomic<quint32> g_nextEpoch{1};
std::atomic<int> g_nextSink{1};

int DefaultPort(const QUrl &address)
{
    return address.port(address.scheme() == QLatin1String("https") ? 443 : 80);
}

// An argument as the page receives it: a flag, a number, a text, or null for anything else (a number
// that is not finite among them). The page's side turns what arrives as undefined into null.
QVariant PageArgument(const QVariant &value)
{
    switch (value.userType())
    {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return static_cast<double>(value.toLongLong());
    case QMetaType::Double:
        return std::isfinite(value.toDouble()) ? QVariant(value.toDouble()) : QVariant();
    case QMetaType::QString:
    {
        const QString text = value.toString();
        return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
    }
    default:
        return QVariant();
    }
}

// The text that calls a function of the table: one text per function, so the script engine parses each
// once for the whole run and finds it parsed on every later call, whatever the arguments. The arguments
// go through the frame's bridge object.
const QString &CallText(const char *function)
{
    static std::map<std::string, QString> texts;
    auto found = texts.find(function);
    if (found == texts.end())
        found = texts.emplace(function, QStringLiteral("__fwCall(\"%1\")").arg(QLatin1String(function))).first;
    return found->second;
}

QVariant Evaluate(QWebFrame *frame, quint32 epoch, const char *function, const DomRef *target,
                  const QVariantList &arguments)
{
    CFrameBridge *bridge = CFrameBridge::Find(frame);
    if (bridge == nullptr)
        return QVariant();
    QVariantList call;
    call.reserve(arguments.size() + 2);
    call << static_cast<double>(epoch);
    if (target != nullptr)
        call << static_cast<double>(target->code);
    for (const QVariant &argument : arguments)
        call << PageArgument(argument);
    bridge->SetCallArguments(std::move(call));
    const QVariant answer = frame->evaluateJavaScript(CallText(function));
    // Nothing of the call stays where the page's own script could read it later.
    bridge->SetCallArguments({});
    return answer;
}
} // namespace

// CPageBridge

CPageBridge::CPageBridge(QWebPage *page, const QUrl &systemAddress) : QObject(page), m_systemAddress(systemAddress)
{
    page->setProperty(kPageBridgeProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    connect(page, &QWebPage::frameCreated, this, &CPageBridge::on_frameCreated_slot);
    Watch(page->mainFrame());
}

CPageBridge *CPageBridge::Install(QWebPage *page, const QUrl &systemAddress)
{
    if (page == nullptr)
        return nullptr;
    if (CPageBridge *existing = Of(page))
    {
        existing->m_systemAddress = systemAddress;
        return existing;
    }
    return new CPageBridge(page, systemAddress);
}

CPageBridge *CPageBridge::Of(QWebPage *page)
{
    if (page == nullptr)
        return nullptr;
    return qobject_cast<CPageBridge *>(page->property(kPageBridgeProperty).value<QObject *>());
}

bool CPageBridge::Serves(const QUrl &address) const
{
    if (!m_systemAddress.isValid() || !address.isValid())
        return false;
    return address.scheme().compare(m_systemAddress.scheme(), Qt::CaseInsensitive) == 0 &&
           address.host().compare(m_systemAddress.host(), Qt::CaseInsensitive) == 0 &&
           DefaultPort(address) == DefaultPort(m_systemAddress);
}

void CPageBridge::Watch(QWebFrame *frame)
{
    auto *bridge = new CFrameBridge(frame);
    bridge->setObjectName(QLatin1String(kFrameBridgeName));
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &CPageBridge::on_windowObjectCleared_slot);
}

void CPageBridge::on_frameCreated_slot(QWebFrame *frame)
{
    if (frame != nullptr && frame->findChild<CFrameBridge *>(QLatin1String(kFrameBridgeName), Qt::FindDirectChildrenOnly) == nullptr)
        Watch(frame);
}

void CPageBridge::on_windowObjectCleared_slot()
{
    auto *frame = qobject_cast<QWebFrame *>(sender());
    if (frame == nullptr)
        return;
    auto *bridge = frame->findChild<CFrameBridge *>(QLatin1String(kFrameBridgeName), Qt::FindDirectChildrenOnly);
    if (bridge == nullptr)
        return;
    QUrl address = frame->url();
    if (address.isEmpty())
        address = frame->requestedUrl();
    if (!Serves(address))
    {
        bridge->StartPage(0);
        return;
    }
    const quint32 epoch = g_nextEpoch++;
    bridge->StartPage(epoch);
    frame->addToJavaScriptWindowObject(QStringLiteral("__fwBridge"), bridge);
    // The page's table number and token go through the bridge object while the script sets itself up, so
    // the script's text is the same for every page and the engine parses it once for the whole run.
    static const QString setUp = QString::fromLatin1(kPageShimSource) +
                                 QLatin1String("(window,__fwBridge.callArguments[0],__fwBridge.callArguments[1]);");
    bridge->SetCallArguments({static_cast<double>(epoch), static_cast<double>(bridge->m_token)});
    frame->evaluateJavaScript(setUp);
    bridge->SetCallArguments({});
}

// CFrameBridge

CFrameBridge::CFrameBridge(QWebFrame *frame) : QObject(frame), m_frame(frame) {}

CFrameBridge *CFrameBridge::Find(QWebFrame *frame)
{
    if (frame == nullptr)
        return nullptr;
    return frame->findChild<CFrameBridge *>(QLatin1String(kFrameBridgeName), Qt::FindDirectChildrenOnly);
}

CFrameBridge *CFrameBridge::Of(QWebFrame *frame)
{
    CFrameBridge *bridge = Find(frame);
    return bridge != nullptr && bridge->m_epoch != 0 ? bridge : nullptr;
}

void CFrameBridge::StartPage(quint32 epoch)
{
    m_epoch = epoch;
    m_token = static_cast<int>(QRandomGenerator::global()->bounded(1, 0x7fffffff));
    // Moved out first: a receiver's destructor may ask the bridge again.
    auto old = std::move(m_sinks);
    m_sinks.clear();
}

int CFrameBridge::AddSink(std::shared_ptr<CHtmlEventSinkBase> sink)
{
    const int number = g_nextSink++;
    m_sinks.emplace(number, std::move(sink));
    return number;
}

bool CFrameBridge::RemoveSink(int sink)
{
    auto found = m_sinks.find(sink);
    if (found == m_sinks.end())
        return false;
    auto held = std::move(found->second);
    m_sinks.erase(found);
    return true;
}

int CFrameBridge::dispatch(int sink, int eventCode, int token, const QString &type, int button, int keyCode,
                           int keys, int clientX, int clientY)
{
    auto found = m_sinks.find(sink);
    if (found == m_sinks.end())
        return -2;
    // Held for the delivery: the handler may detach its own binding.
    std::shared_ptr<CHtmlEventSinkBase> receiver = found->second;
    // The page's own script may call here too: it does not know the table's token. Whatever the code
    // names, the event object reaches the page only through its table, which answers nothing for a
    // code that is not a live event.
    const DomRef eventRef{m_frame, m_epoch, eventCode};
    if (token != m_token || eventRef.Kind() != DomKind::Event)
        return -2;
    CHtmlEventObj event;
    if (event.AttachRef(eventRef) != 0)
        return -2;
    event.SetSnapshot(CHtmlEventObj::Snapshot{htmltext::FromQString(type), button, keyCode, keys, clientX, clientY});
    if (!receiver->Deliver(event))
    {
        RemoveSink(sink);
        return -2;
    }
    return 0;
}

// Calls

namespace pagecall
{
bool IsLive(const DomRef &target)
{
    if (target.IsNull())
        return false;
    CFrameBridge *bridge = CFrameBridge::Of(target.frame.data());
    return bridge != nullptr && bridge->Epoch() == target.epoch;
}

QVariant Call(const DomRef &target, const char *function, const QVariantList &arguments)
{
    if (!IsLive(target))
        return QVariant();
    return Evaluate(target.frame.data(), target.epoch, function, &target, arguments);
}

DomRef CallForRef(const DomRef &target, const char *function, const QVariantList &arguments)
{
    int code = 0;
    if (!ToInt(Call(target, function, arguments), code) || code <= 0)
        return DomRef();
    return target.WithCode(code);
}

QVariant CallInFrame(QWebFrame *frame, const char *function, const QVariantList &arguments)
{
    CFrameBridge *bridge = CFrameBridge::Of(frame);
    if (bridge == nullptr)
        return QVariant();
    return Evaluate(frame, bridge->Epoch(), function, nullptr, arguments);
}

namespace
{
// The page makes its script window when a script first runs; a new page of the frame gets its table
// then, so a frame whose table is missing or belongs to the earlier page is asked once more.
DomRef FrameObject(QWebFrame *frame, const char *function)
{
    CFrameBridge *bridge = CFrameBridge::Find(frame);
    if (bridge == nullptr)
        return DomRef();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (bridge->Epoch() == 0)
            frame->evaluateJavaScript(QStringLiteral("void 0"));
        const quint32 epoch = bridge->Epoch();
        if (epoch == 0)
            return DomRef();
        int code = 0;
        if (ToInt(Evaluate(frame, epoch, function, nullptr, {}), code) && code > 0)
            return DomRef{frame, epoch, code};
        if (bridge->Epoch() == epoch)
            break;
    }
    return DomRef();
}
} // namespace

DomRef DocumentOf(QWebFrame *frame)
{
    return FrameObject(frame, "doc");
}

DomRef WindowOf(QWebFrame *frame)
{
    return FrameObject(frame, "win");
}

DomRef Duplicate(const DomRef &target)
{
    return CallForRef(target, "dup");
}

void Drop(const DomRef &target)
{
    switch (target.Kind())
    {
    case DomKind::Collection:
    case DomKind::NodeList:
    case DomKind::AttributeMap:
    case DomKind::Style:
    case DomKind::ComputedStyle:
    case DomKind::DataTransfer:
        Call(target, "drop");
        break;
    default:
        break;
    }
}

bool ToInt(const QVariant &value, int &number)
{
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.userType())
    {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    {
        const double real = value.toDouble();
        if (!std::isfinite(real) || real < -2147483648.0 || real > 2147483647.0)
            return false;
        number = static_cast<int>(real);
        return true;
    }
    case QMetaType::Bool:
        number = value.toBool() ? 1 : 0;
        return true;
    default:
        return false;
    }
}
} // namespace pagecall
