// The model class of a page: loading by class RUID, by URL and by template, and the look-ups of
// operations, controls and methods.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "BaseLib/ClientProgram/ModelClass.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/Throw.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using parsertest::NewSection;
using parsertest::TestParser;

// The page that answers loads by class and by template. The tests serve records under this path
// and count the requests made to it.
const char kPage[] = "system/format/LoadModelClass.aspx";

// A model with one page operation, and two controls (types 7 and 9) with operations and methods.
RefPtr<CExtendDataSection> NewModel(const std::string &mark)
{
    RefPtr<CExtendDataSection> model = NewSection(DataItem::RootSection);
    // The mark becomes the RUID of the root, so a test can tell which source a loaded model came
    // from, for example FROM-PAGE or FROM-URL.
    model->AddStringItem(DataItem::RUID, mark.c_str());
    CExtendData *operations = model->AddSection(85100);
    CExtendData *operation = operations->AddSection(85100);
    operation->AddStringItem(65004, "OP-SAVE");
    operation->AddSection(DataItem::ProgramFlowSection)->AddStringItem(DataItem::RUID, "FLOW-SAVE");
    CExtendData *controls = model->AddSection(70001);
    // Each control gets one operation and one method built from the third value: "grid" has the
    // operation OP-Reload and the method Reload. Type 7 occurs twice so that the look-ups by type
    // have a second candidate to pass over.
    for (const auto &[type, name, method] : {std::tuple{7, "grid", "Reload"}, std::tuple{9, "tree", "Expand"},
                                             std::tuple{7, "second7", "Other"}})
    {
        CExtendData *control = controls->AddSection(70001);
        control->AddInt4Item(DataItem::ctrlType, type);
        control->AddStringItem(DataItem::RUID, name);
        CExtendData *controlOperations = control->AddSection(85100);
        controlOperations->AddSection(85100)->AddStringItem(65004, (std::string("OP-") + method).c_str());
        CExtendData *methods = control->AddSection(85001);
        methods->AddSection(85001)->AddStringItem(65001, method);
    }
    return model;
}

class ModelClassTest : public testsupport::IsolatedTest
{
protected:
    // The parser classes are set up before the parser is made, and the parser gets the fixture
    // server's address before a test loads anything. The page is served with a good model by
    // default; a test that needs a refusal replaces it.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        m_parser = MakeRef<TestParser>();
        m_parser->systemURL = m_server.SystemURL();
        m_server.SetRecordFile(kPage, NewModel("FROM-PAGE").Get());
    }
    // The query of the latest request, or an empty string when nothing was sent, since back() must
    // not be called on an empty log.
    std::string LastQuery() const { return m_server.Log().empty() ? std::string() : m_server.Log().back().query; }

    // Declared before the parser, so it is destroyed after it: the server outlives the fixture's
    // own reference to the parser that holds its address.
    testsupport::FormsServerFixture m_server;
    RefPtr<TestParser> m_parser;
};

// All three values have at most eight characters and are turned down before a request goes out,
// the last one even though it looks like a URL. CLASS-0001 in the next test, with ten characters,
// is accepted. Look-ups on a model that was never loaded give null.
TEST_F(ModelClassTest, AShortClassRUIDSendsNothing)
{
    CModelClass model(m_parser.Get());
    for (const char *ruid : {"", "12345678", "http://x"})
        EXPECT_EQ(model.LoadByClassRUID(ruid), -1) << ruid;
    EXPECT_TRUE(m_server.Log().empty());
    EXPECT_EQ(model.FindOperationFlow("OP-SAVE"), nullptr);
}

TEST_F(ModelClassTest, LoadedByClassRUIDAndLookedUp)
{
    CModelClass model(m_parser.Get());
    ASSERT_EQ(model.LoadByClassRUID("CLASS-0001"), 0);
    EXPECT_EQ(LastQuery(), "ClassRUID=CLASS-0001");
    // Operation ids are compared without regard to case. The result is the flow section inside the
    // operation, not the operation itself.
    CExtendData *flow = model.FindOperationFlow("op-save");
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->GetString(DataItem::RUID), "FLOW-SAVE");
    EXPECT_EQ(model.FindOperationFlow("OP-Reload"), nullptr); // a control's operation is no page operation
    // FindOperation reaches the operations of controls too, which FindOperationFlow does not. The
    // record found keeps its stored spelling, OP-Expand.
    ASSERT_NE(model.FindOperation("OP-EXPAND"), nullptr);
    EXPECT_EQ(model.FindOperation("OP-EXPAND")->GetString(65004), "OP-Expand");
    EXPECT_EQ(model.FindControlByType(7)->GetString(DataItem::RUID), "grid"); // the first of two
    EXPECT_EQ(model.FindControlByType(8), nullptr);
    EXPECT_NE(model.FindControlMethod(9, "expand"), nullptr);
    EXPECT_EQ(model.FindControlMethod(7, "Other"), nullptr); // only the first type-7 control is searched
    EXPECT_NE(model.FindControlMethod(7, "RELOAD"), nullptr);
    EXPECT_EQ(model.FindControlMethodByEncapsulatedType("none", "Reload"), nullptr);

    // The copy of the record lies in the user's cache folder.
    const std::string copy = CModelClass::CopyFilePath();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // XDG_CACHE_HOME must be set while it runs, as getenv gives null otherwise.
    EXPECT_EQ(copy.rfind(std::getenv("XDG_CACHE_HOME"), 0), 0u) << copy;
    EXPECT_TRUE(std::filesystem::exists(copy));
}

TEST_F(ModelClassTest, URLsOnTheSystemAddressAreFetchedOthersNameTheClass)
{
    m_server.SetRecordFile("models/M-OWN-01.xml", NewModel("FROM-URL").Get());
    CModelClass model(m_parser.Get());
    ASSERT_EQ(model.LoadByClassRUID(m_server.URL("models/M-OWN-01.xml")), 0);
    // No request to the page shows that the model came straight from its URL; the mark FROM-URL
    // confirms it.
    EXPECT_EQ(m_server.Count(kPage), 0);
    EXPECT_EQ(model.GetModelFormat()->GetString(DataItem::RUID), "FROM-URL");

    // A fetch that fails falls back to the page with the file name as class RUID.
    ASSERT_EQ(model.LoadByClassRUID(m_server.URL("models/CLASS-0002.v1.xml")), 0);
    EXPECT_EQ(LastQuery(), "ClassRUID=CLASS-0002.v1");
    EXPECT_EQ(model.GetModelFormat()->GetString(DataItem::RUID), "FROM-PAGE");

    // Another host is never asked: its URL only names the class.
    const std::size_t before = m_server.Log().size();
    ASSERT_EQ(model.LoadByClassRUID("http://192.0.2.1:9/x/CLASS-0003.xml"), 0);
    // Exactly one more request reaches the fixture server, the one to the page with the class name
    // taken from the URL.
    EXPECT_EQ(m_server.Log().size(), before + 1);
    EXPECT_EQ(LastQuery(), "ClassRUID=CLASS-0003");
}

TEST_F(ModelClassTest, TemplateLoadsKeepTheServersMessage)
{
    CModelClass model(m_parser.Get());
    ASSERT_EQ(model.LoadByTemplet("TPL-1", "FMT 1&x"), 0);
    // The values are percent-encoded: the space becomes %20 and the ampersand %26. A bare
    // ampersand would end FormatRUID after "FMT 1" and begin another parameter.
    EXPECT_EQ(LastQuery(), "TempletRUID=TPL-1&FormatRUID=FMT%201%26x");

    const RefPtr<CExtendDataSection> refused = NewModel("REFUSED");
    // The record is otherwise a complete model, so the error message item alone makes the load
    // fail, and its text is passed on unchanged.
    refused->AddStringItem(DataItem::errorMessage, "模型类不存在");
    m_server.SetRecordFile(kPage, refused.Get());
    EXPECT_EQ(model.LoadByTemplet("TPL-1", "FMT-1"), -1);
    EXPECT_EQ(model.GetErrorMessage(), "模型类不存在");
    // The previous model is gone even though the new load failed.
    EXPECT_EQ(model.GetModelFormat(), nullptr);
    EXPECT_EQ(model.FindOperationFlow("OP-SAVE"), nullptr);
}

// Section 85300 with a formatID leads to a load by template, which also sends the RUID of the page
// format, FMT-9. Section 85310 with a RUID leads to a load by class. Each format here carries just
// one of the two.
TEST_F(ModelClassTest, APageLoadsItsModelThroughItsTemplateElseItsClass)
{
    const RefPtr<CExtendDataSection> format = parsertest::NewFormat("FMT-9", "借阅");
    format->AddSection(85300)->AddStringItem(DataItem::formatID, "TPL-9");
    // The function hands its caller a reference, which AdoptRef takes over without adding another.
    // The later assignment to the same variable releases this first model.
    RefPtr<CModelClass> model = AdoptRef(LoadPageModelClass(m_parser.Get(), format.Get()));
    ASSERT_NE(model->GetModelFormat(), nullptr);
    EXPECT_EQ(LastQuery(), "TempletRUID=TPL-9&FormatRUID=FMT-9");

    const RefPtr<CExtendDataSection> byClass = parsertest::NewFormat("FMT-8", "还书");
    byClass->AddSection(85310)->AddStringItem(DataItem::RUID, "CLASS-0008");
    model = AdoptRef(LoadPageModelClass(m_parser.Get(), byClass.Get()));
    ASSERT_NE(model->GetModelFormat(), nullptr);
    EXPECT_EQ(LastQuery(), "ClassRUID=CLASS-0008");
}
} // namespace
