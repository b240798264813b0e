// A control reaches its page's parser through ICtrlParser alone: a parser that implements the interface,
// and is no page parser, gives the control its element and hears of the control's changes.

#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ctrltest;

// Stands in for a page parser while deriving from CParser and ICtrlParser directly. It has real
// behaviour in three places: it lends out its desktop info, it holds the displayed document so
// that a control can reach its element, and it records what OnParametersChanged is told. The
// remaining overrides do nothing or answer with a fixed 0, -1, false, null or empty reference, so
// a control that passes the test got by with those answers.
class InterfaceOnlyParser : public CParser, public ICtrlParser
{
public:
    // The pointer leads to a member, so it is good for as long as the parser lives.
    CDesktopInfo *GetDesktopInfo() override { return &m_desktop; }

    void SetCtrlFormat(CExtendData *) override {}
    std::int32_t SetParameterValue(const std::string &, const std::string &) override { return 0; }
    std::int32_t SetParameterObject(const std::string &, CBase *) override { return 0; }
    // The parser keeps its own reference to the document. Passing null drops it, after which
    // GetDisplayDocument answers -1 again.
    void SetDisplayDocument(CHtmlDocument *document) override { m_document = KeepRef(document); }
    std::int32_t ProcessEvent(const std::string &, CExtendData *) override { return 0; }
    void SetHostWindowHandle(std::int32_t) override {}
    void SetHostObject(automation::IDispatch *) override {}
    void SetParentParser(CParser *) override {}
    void SetCallParameters(CExtendDataCollection *) override {}
    CExtendData *GetReturnExtendData() override { return nullptr; }
    void Shutdown() override {}

    int GetDisplayDocument(CHtmlDocument &document) override
    {
        // The caller's document object is attached to the same underlying HTML document that the
        // parser holds, so both see one page. The result of Attach is passed on as the status.
        return m_document ? document.Attach(m_document->GetHTMLDocument2()) : -1;
    }
    CParserHostDriver *GetHostDriver() override { return nullptr; }
    std::intptr_t GetHostWindow() const override { return 0; }
    std::int32_t GetElementScreenRect(int[4]) override { return -1; }
    // Counts the call and remembers its source, other object and kind. A later call overwrites the
    // earlier one, so the counter is what shows whether there was more than one.
    std::int32_t OnParametersChanged(CParser *source, CBase *other, CExtendData *, CTransaction *,
                                     std::int32_t kind) override
    {
        ++changes;
        lastSource = source;
        lastOther = other;
        lastKind = kind;
        return 0;
    }
    std::int32_t OnRecordUpdated(std::int32_t, CParser *, CBase *, CExtendData *) override { return 0; }
    std::int32_t OnRecordInserted(std::int32_t, CParser *, CBase *, CExtendData *) override { return 0; }
    std::int32_t OnRecordDeleted(std::int32_t, CParser *, CBase *, CExtendData *) override { return 0; }
    std::int32_t CallServerPage(const std::string &, CNameValueList *, CNameValueList *) override { return -1; }
    RefPtr<CServerDataSource> MakeDataSource(const std::string &) override { return {}; }
    RefPtr<CExtendData> CreateCallParameters() override { return {}; }
    std::int32_t DeleteRecordsByCondition(CBase *, CExtendData *, CExtendData *, CExtendData *, CBase *) override
    {
        return -1;
    }
    void SetParameters(CExtendData *) override {}
    std::int32_t GetParameterObject(const std::string &, CBase *&) override { return -1; }
    bool KeepsControls() const override { return false; }
    void AddControl(CHtmlCtrl *) override {}
    void RemoveControl(const std::string &) override {}
    CPageModel *GetModelClass() override { return nullptr; }
    int Confirm(const std::string &) override { return 0; }
    std::int32_t TrackPopupMenu(CBase *, CExtendData *) override { return -1; }
    std::int32_t Refresh() override { return 0; }
    void Destroy() override {}

    int changes = 0;
    // Bare pointers without a reference of their own: they serve to compare identity and must not
    // be followed once the objects may be gone.
    CParser *lastSource = nullptr;
    CBase *lastOther = nullptr;
    std::int32_t lastKind = 0;

private:
    CDesktopInfo m_desktop;
    RefPtr<CHtmlDocument> m_document;
};

TEST(CtrlParserTest, AControlFindsItsElementAndReportsItsChangesThroughTheInterface)
{
    // The parser classes, data types and control types are registered before the page is loaded
    // and before a control is created from a format.
    parsertest::EnsureParserClasses();
    RegisterHtmlDataTypes();
    RegisterBasicCtrlTypes();
    testsupport::HtmlTestPage page;
    // The id "dept" ties things together: the control's format below names the same id, and that
    // is how the control finds this input.
    ASSERT_TRUE(page.LoadHtml(FromSystem(R"(<html><body><input type="text" id="dept"></body></html>)")));
    const RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    ASSERT_EQ(document->AttachFrame(page.Frame()), 0);
    const RefPtr<InterfaceOnlyParser> parser = MakeRef<InterfaceOnlyParser>();
    parser->SetDisplayDocument(document.Get());
    // The lookup must lead back to the same object. The comparison converts both pointers to a
    // common type, so the differing addresses of the two base classes do not matter.
    EXPECT_EQ(CtrlParserOf(parser.Get()), parser.Get());

    // Declared after the parser, the document and the page, the control reference is released
    // before theirs at the end of the test.
    const RefPtr<CHtmlCtrl> control = AdoptRef(CreateCtrlFromFormat(ControlFormat("dept", 20).Get(), parser.Get()));
    ASSERT_TRUE(control);
    const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    // One call has two effects that are checked next: the value "1" reaches the input in the page,
    // and the parser hears of one change, with itself as the source and the control as the other
    // object.
    EXPECT_EQ(control->SetBindingValue("1", transaction.Get()), 0);
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('dept').value")).toString(), QStringLiteral("1"));
    EXPECT_EQ(parser->changes, 1);
    EXPECT_EQ(parser->lastSource, parser.Get());
    EXPECT_EQ(parser->lastOther, control.Get());
    EXPECT_EQ(parser->lastKind, ICtrlParser::kControlChanged);
    // The control lets go of its events while the page and the document still exist; then the
    // parser drops its document.
    control->DetachAllEvents();
    parser->SetDisplayDocument(nullptr);
}
} // namespace
