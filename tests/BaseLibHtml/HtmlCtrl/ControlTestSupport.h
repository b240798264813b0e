#pragma once

// Pieces the control tests share: a flow executor that records which flows ran and answers what each flow
// says (a flow's first statement holds its label in stringData and its result in int4Data; the label
// "throw" makes it throw), a window parser that records the change notices of its controls and answers
// them as the test says, and builders of control formats.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ProgramFlowExecutor.h"
#include "BaseLib/Core/ShowSwitch.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FakeShowSwitch.h"
#include "tests/support/HtmlTestPage.h"

#include <QCoreApplication>
#include <QTest>
#include <QTextCodec>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ctrltest
{
inline std::vector<std::string> g_ranFlows;

class LabelledFlow : public CProgramFlowExecutor
{
public:
    explicit LabelledFlow(CExtendData *flow) : m_flow(KeepRef(flow)) {}
    static CProgramFlowExecutor *Create(CBase *, CBase *, CExtendData *flow, CExtendData *, CExtendData *, CBase *)
    {
        return new LabelledFlow(flow);
    }
    std::int32_t Execute() override
    {
        const RefPtr<CExtendData> statement = AdoptRef(m_flow->GetChildAt(0));
        const std::string label = statement->GetString(DataItem::stringData);
        g_ranFlows.push_back(label);
        if (label == "throw")
            throw std::runtime_error("流程中断");
        int result = 0;
        statement->GetInt(DataItem::int4Data, result, 0);
        return result;
    }

private:
    RefPtr<CExtendData> m_flow;
};

// Installs the recording executor and the pair show switch for one test; the system address a page
// parser derived from a test page is forgotten afterwards.
class FlowAndSwitchScope
{
public:
    FlowAndSwitchScope()
    {
        m_previous = GetProgramFlowExecutorFactory();
        SetProgramFlowExecutorFactory(&LabelledFlow::Create);
        SetShowSwitchFactory(&testsupport::PairShowSwitch::Create);
        g_ranFlows.clear();
    }
    ~FlowAndSwitchScope()
    {
        SetProgramFlowExecutorFactory(m_previous);
        SetShowSwitchFactory(nullptr);
        SetProcessSystemURL("");
    }
    FlowAndSwitchScope(const FlowAndSwitchScope &) = delete;
    FlowAndSwitchScope &operator=(const FlowAndSwitchScope &) = delete;

private:
    ProgramFlowExecutorFactory m_previous = nullptr;
};

class NoticeParser : public CWindowParser
{
public:
    std::string GetSystemURL() override { return systemURL.empty() ? CWindowParser::GetSystemURL() : systemURL; }
    CBase *FindControl(const std::string &name, int flag) override
    {
        for (const auto &[id, control] : controls)
            if (EqualsNoCase(id, name))
                return control;
        return CWindowParser::FindControl(name, flag);
    }
    std::map<std::string, CBase *> controls;
    std::int32_t OnParametersChanged(CParser *, CBase *other, CExtendData *changed, CTransaction *,
                                     std::int32_t kind) override
    {
        std::string names;
        CExtendDataArray entries;
        // A child page that started announces itself without a list.
        if (changed != nullptr)
            changed->CollectChildren(htmlitem::kControlDataSection, entries);
        for (const auto &entry : entries)
            names += (names.empty() ? "" : ",") + entry->GetString(DataItem::ctrlID) + "." +
                     entry->GetString(DataItem::stringData);
        notices.push_back(names);
        lastKind = kind;
        lastOther = other;
        return answer;
    }
    std::vector<std::string> notices;
    std::int32_t answer = 0;
    std::int32_t lastKind = 0;
    CBase *lastOther = nullptr;
    std::string systemURL;
};

inline RefPtr<CExtendDataSection> NewSection(int id)
{
    return parsertest::NewSection(id);
}

// A control format with id and type.
inline RefPtr<CExtendDataSection> ControlFormat(const std::string &id, int type)
{
    RefPtr<CExtendDataSection> format = NewSection(25015);
    format->AddStringItem(DataItem::ctrlID, id.c_str());
    format->AddInt4Item(DataItem::ctrlType, type);
    return format;
}

inline CExtendData *MessageMap(CExtendData *format)
{
    const RefPtr<CExtendData> existing = AdoptRef(format->FindChild(DataItem::MessageMapSection));
    return existing ? existing.Get() : format->AddSection(DataItem::MessageMapSection);
}

inline void AddFlow(CExtendData *entry, const std::string &label, int result)
{
    CExtendData *statement = entry->AddSection(DataItem::ProgramFlowSection)->AddSection(25210);
    statement->AddStringItem(DataItem::stringData, label.c_str());
    statement->AddInt4Item(DataItem::int4Data, result);
}

// A flow for a named event; its label is the event name unless given.
inline void OnEvent(CExtendData *format, const std::string &eventName, int result, std::string label = {})
{
    CExtendData *entry = MessageMap(format)->AddSection(DataItem::MessageMapSection);
    entry->AddStringItem(parseritem::eventName, eventName.c_str());
    AddFlow(entry, label.empty() ? eventName : label, result);
}

// A flow for a numbered message; its label is the number unless given.
inline void OnMessage(CExtendData *format, int message, int result, std::string label = {})
{
    CExtendData *entry = MessageMap(format)->AddSection(DataItem::MessageMapSection);
    entry->AddInt4Item(DataItem::messageType, message);
    AddFlow(entry, label.empty() ? std::to_string(message) : label, result);
}

// Fixed stored-to-shown pairs of a show switch.
inline void AddShowSwitch(CExtendData *format, const std::vector<std::pair<std::string, std::string>> &pairs)
{
    CExtendData *mapping = format->AddSection(DataItem::ShowSwitchSection);
    for (const auto &[stored, shown] : pairs)
    {
        CExtendData *pair = mapping->AddSection(DataItem::ShowSwitchSection);
        pair->AddStringItem(DataItem::oldValue, stored.c_str());
        pair->AddStringItem(DataItem::newValue, shown.c_str());
    }
}

// Texts of the page in the system code page, and fixture text in the source's code page as Qt text.
inline std::string ToSystem(const QString &text)
{
    return QTextCodec::codecForName("GB18030")->fromUnicode(text).toStdString();
}
inline QString FromSystem(const char *text)
{
    return QTextCodec::codecForName("GB18030")->toUnicode(text);
}

inline int Count(const std::string &label)
{
    int count = 0;
    for (const std::string &ran : g_ranFlows)
        count += ran == label ? 1 : 0;
    return count;
}
// The page a control test works on: the control types registered, a test page (fixture text in the
// source's code page) as the parser's displayed document, and when shown, a view that keys and clicks
// reach as a user's would.
class ControlPageTest : public testing::Test
{
protected:
    void LoadPage(const char *html)
    {
        parsertest::EnsureParserClasses();
        RegisterHtmlDataTypes();
        RegisterBasicCtrlTypes();
        ASSERT_TRUE(page.LoadHtml(FromSystem(html)));
        ASSERT_EQ(document->AttachFrame(page.Frame()), 0);
        parser->SetDisplayDocument(document.Get());
    }
    void ShowPage(const QRect &geometry)
    {
        view = std::make_unique<QWebView>();
        view->setPage(page.Page());
        view->setGeometry(geometry);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        parser->SetDisplayDocument(nullptr);
    }
    // The factory's control of the format as T; null when it could not be made (the test then failed) or is
    // of another class.
    template <class T = CHtmlCtrl>
    RefPtr<T> CreateAs(CExtendData *format)
    {
        try
        {
            RefPtr<CHtmlCtrl> made = AdoptRef(CreateCtrlFromFormat(format, parser.Get()));
            return KeepRef(dynamic_cast<T *>(made.Get()));
        }
        catch (const CThrow &failure)
        {
            ADD_FAILURE() << failure.GetErrorText();
            return {};
        }
    }

    FlowAndSwitchScope scope;
    testsupport::HtmlTestPage page;
    RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    RefPtr<NoticeParser> parser = MakeRef<NoticeParser>();
    std::unique_ptr<QWebView> view;
};
} // namespace ctrltest
