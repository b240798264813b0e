// The script host over the VBScript engine: named items from the helper, results through SetResult,
// script errors in the message sink, limits per run.
#include "BaseLib/script/ScriptHost.h"
#include "BaseLib/script/VBSHelper.h"
#include "Platform/Prompter.h"

#include <gtest/gtest.h>

namespace
{
class ScriptHostTest : public testing::Test
{
protected:
    void SetUp() override { platform::Prompter::Install(&m_prompter); }
    void TearDown() override { platform::Prompter::Install(nullptr); }

    // The form parser's order: helper, attach, text, run, destroy the engine, read the result.
    int RunScript(const char *text, CVBSHelper &helper, const vbs::Limits &limits = {})
    {
        CScriptHost *host = new CScriptHost();
        // The caller's own reference, paired with the Release below. The host may be gone after
        // that Release, so the result of Run is kept in a local first.
        host->AddRef();
        host->SetLimits(limits);
        // CreateInternals builds the function and value objects that AttachHelper turns into named
        // items, so it has to come first.
        EXPECT_EQ(helper.CreateInternals(), 1);
        EXPECT_EQ(host->AttachHelper(&helper), 1);
        host->SetScriptText(text);
        int result = host->Run();
        // The engine goes before the named items, which a running engine can still look up.
        host->DestroyEngine();
        host->ReleaseNamedItems();
        host->Release();
        return result;
    }

    // Printed beside a failed check, so that the messages the script caused can be read in the
    // test log.
    std::string AllMessages() const
    {
        std::string all;
        for (const auto &message : m_prompter.Messages())
            all += "[" + message.caption + "] " + message.text + "\n";
        return all;
    }

    platform::RecordingPrompter m_prompter;
};

TEST_F(ScriptHostTest, SetResultHandsBackCodeAndTheUserId)
{
    CVBSHelper helper;
    helper.SetUserID("u-1001");
    EXPECT_EQ(RunScript("SetResult 1, userID", helper), 1);
    EXPECT_EQ(helper.GetResultCode(), 1);
    EXPECT_EQ(helper.GetResultText(), "u-1001");
    EXPECT_TRUE(m_prompter.Messages().empty()) << AllMessages();
}

TEST_F(ScriptHostTest, TheFourVariablesAnswerTheirValuesInAnyCase)
{
    CVBSHelper helper;
    helper.SetWebSite("http://127.0.0.1/");
    helper.SetUserID("7");
    helper.SetPostIDs("1,2");
    helper.SetDepartmentID("科室");
    // The spellings differ from the declared names on purpose. The department's name also shows
    // that text beyond ASCII survives the way into the engine and back.
    EXPECT_EQ(RunScript("SetResult 2, WEBSITE & \"|\" & UserId & \"|\" & postids & \"|\" & DepartmentID", helper), 1);
    EXPECT_EQ(helper.GetResultCode(), 2);
    EXPECT_EQ(helper.GetResultText(), "http://127.0.0.1/|7|1,2|科室");
}

TEST_F(ScriptHostTest, ASyntaxErrorFailsTheRunAndReachesTheSinkWithItsLine)
{
    CVBSHelper helper;
    // Parsing fails before the first statement runs, so the code keeps its initial -1. Two
    // messages follow: the sink's with the position, then that of Run for the failed parse.
    EXPECT_EQ(RunScript("x = 1\nIf x Then\nSetResult 1, \"a\"\n", helper), 0);
    EXPECT_EQ(helper.GetResultCode(), -1);
    auto messages = m_prompter.Messages();
    ASSERT_EQ(messages.size(), 2u) << AllMessages();
    EXPECT_EQ(messages[0].caption, "CScriptHost::OnScriptError");
    EXPECT_NE(messages[0].text.find("Expected 'End'"), std::string::npos);
    // Lines count from 0. The text has three lines and a final line break, so 3 is the empty line
    // at the end, where the open If is noticed.
    EXPECT_NE(messages[0].text.find("Line:3 Error:1014"), std::string::npos) << messages[0].text;
    EXPECT_EQ(messages[0].style, 0x2010u);
    EXPECT_EQ(messages[1].text, "ParseScriptText()");
    EXPECT_EQ(messages[1].caption, "CScriptHost::Run()");
}

TEST_F(ScriptHostTest, ARuntimeErrorAfterSetResultKeepsTheResult)
{
    CVBSHelper helper;
    // Run still answers 1, as the text was parsed. The first SetResult stands and the third
    // statement is not reached.
    EXPECT_EQ(RunScript("SetResult 5, \"done\"\nx = 1 / 0\nSetResult 6, \"never\"", helper), 1);
    EXPECT_EQ(helper.GetResultCode(), 5);
    EXPECT_EQ(helper.GetResultText(), "done");
    auto messages = m_prompter.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The message gives the source line, the description, the source and the position. Line:1 is
    // the second line, counted from 0.
    EXPECT_EQ(messages[0].text, "x = 1 / 0\nDivision by zero\nSrc: VBScript runtime error\nLine:1 Error:11 Scode:800a000b");
}

TEST_F(ScriptHostTest, AScriptThatDiesBeforeSetResultReportsFailure)
{
    CVBSHelper helper;
    // Run answers 1 here too, so only the untouched code -1 tells that the script gave no result.
    EXPECT_EQ(RunScript("Err.Raise 5", helper), 1);
    EXPECT_EQ(helper.GetResultCode(), -1);
}

TEST_F(ScriptHostTest, AnEndlessLoopStopsAtTheTimeLimit)
{
    CVBSHelper helper;
    vbs::Limits limits;
    limits.time = std::chrono::milliseconds(300);
    // On Error Resume Next must not swallow the time limit, or the loop would go on for good. The
    // result set before the loop is kept.
    EXPECT_EQ(RunScript("SetResult 3, \"started\"\nOn Error Resume Next\nDo\nLoop", helper, limits), 1);
    EXPECT_EQ(helper.GetResultCode(), 3);
    auto messages = m_prompter.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("time limit"), std::string::npos) << messages[0].text;
}

TEST_F(ScriptHostTest, VariablesAreReadOnlyAndUndeclaredNamesAreErrors)
{
    CVBSHelper helper;
    // The assignment reaches the value object, and the helper has no write entry for it; the
    // script ends with a runtime error, not a failed parse.
    EXPECT_EQ(RunScript("userID = 5", helper), 1);
    ASSERT_EQ(m_prompter.Messages().size(), 1u);
    EXPECT_NE(m_prompter.Messages()[0].text.find("CSHelper::PutValue"), std::string::npos) << AllMessages();
    EXPECT_NE(m_prompter.Messages()[0].text.find("No Value found with this name"), std::string::npos);

    CVBSHelper second;
    EXPECT_EQ(RunScript("Option Explicit\nSetResult 1, unknownName", second), 1);
    EXPECT_EQ(second.GetResultCode(), -1);
    // The prompter keeps collecting over both runs of the test, so the second script's message is
    // at index 1.
    ASSERT_EQ(m_prompter.Messages().size(), 2u);
    EXPECT_NE(m_prompter.Messages()[1].text.find("Variable is undefined"), std::string::npos);
}

TEST_F(ScriptHostTest, SetResultWithAVariablePassedByReference)
{
    CVBSHelper helper;
    // Variables as arguments arrive as references, so SetResult has to look through them to find 4
    // and "by ref".
    EXPECT_EQ(RunScript("Dim code, text\ncode = 4 : text = \"by ref\"\nSetResult code, text", helper), 1);
    EXPECT_EQ(helper.GetResultCode(), 4);
    EXPECT_EQ(helper.GetResultText(), "by ref");
}

TEST_F(ScriptHostTest, CreateObjectReachesOnlyTheComponentRegistry)
{
    CVBSHelper helper;
    // The dictionary is created before On Error Resume Next, so a failure there would end the
    // script. The second CreateObject is expected to fail, and its error number 429 is handed back
    // as text.
    EXPECT_EQ(RunScript("Set d = CreateObject(\"Scripting.Dictionary\")\nd(\"k\") = 9\n"
                        "On Error Resume Next\nSet f = CreateObject(\"Scripting.FileSystemObject\")\n"
                        "SetResult d(\"k\"), CStr(Err.Number)",
                        helper),
              1);
    EXPECT_EQ(helper.GetResultCode(), 9);
    EXPECT_EQ(helper.GetResultText(), "429");
}

TEST_F(ScriptHostTest, RunBeforeAttachHelperDoesNothing)
{
    CScriptHost host;
    host.SetScriptText("SetResult 1, 1");
    // Without a helper Run answers 0 and creates no engine, and there are no named items to
    // release either.
    EXPECT_EQ(host.Run(), 0);
    EXPECT_FALSE(host.HasEngine());
    EXPECT_EQ(host.ReleaseNamedItems(), 0);
}

TEST_F(ScriptHostTest, NamedItemsAndTheirRelease)
{
    CVBSHelper helper;
    ASSERT_EQ(helper.CreateInternals(), 1);
    CScriptHost host;
    ASSERT_EQ(host.AttachHelper(&helper), 1);
    std::vector<std::u16string> names;
    for (const auto &[name, object] : host.NamedItems())
        names.push_back(name);
    // The helper's names are in lower case, while the host's own object keeps its spelling. The
    // order is by character code, which puts the capital M first.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"MyScripter", u"createobject", u"departmentid", u"postids",
                                                   u"setresult", u"userid", u"website"}));
    automation::IUnknown *object = nullptr;
    // The lookup ignores case: "USERID" finds "userid". With 1 as second argument the object comes
    // back with a reference for the caller, hence the Release; with 2 the call is refused.
    EXPECT_EQ(host.GetItemInfo(u"USERID", 1, &object, nullptr), automation::S_OK);
    ASSERT_NE(object, nullptr);
    object->Release();
    EXPECT_EQ(host.GetItemInfo(u"nothing", 1, &object, nullptr), automation::E_INVALIDARG);
    EXPECT_EQ(host.GetItemInfo(u"userid", 2, nullptr, nullptr), automation::E_INVALIDARG);
    // The first call releases the items and answers 1; the second finds none left and answers 0.
    EXPECT_EQ(host.ReleaseNamedItems(), 1);
    EXPECT_EQ(host.ReleaseNamedItems(), 0);
    EXPECT_EQ(host.AttachHelper(nullptr), 0);
}

TEST_F(ScriptHostTest, ALongErrorTextIsCut)
{
    CVBSHelper helper;
    std::string script = "Err.Raise 1000, \"src\", String(3000, \"x\")";
    EXPECT_EQ(RunScript(script.c_str(), helper), 1);
    ASSERT_EQ(m_prompter.Messages().size(), 1u);
    // The description alone has 3000 characters; the limit of 1023 holds for the whole message,
    // source and position included.
    EXPECT_EQ(m_prompter.Messages()[0].text.size(), 1023u);
}

TEST_F(ScriptHostTest, TheHostIsAnObjectForScriptsAndTheSite)
{
    CVBSHelper helper;
    EXPECT_EQ(RunScript("If IsObject(myscripter) Then SetResult 3, \"host\"", helper), 1);
    EXPECT_EQ(helper.GetResultCode(), 3);
    EXPECT_EQ(helper.GetResultText(), "host");
    EXPECT_TRUE(m_prompter.Messages().empty()) << AllMessages();

    // The site hands out the host's object with a reference of the caller's, before and after a helper.
    auto *host = new CScriptHost();
    host->AddRef();
    automation::IUnknown *object = nullptr;
    // No helper is attached yet, so the host's own object does not depend on AttachHelper.
    ASSERT_EQ(host->GetItemInfo(u"myScripter", 1, &object, nullptr), automation::S_OK);
    ASSERT_NE(object, nullptr);
    void *dispatch = nullptr;
    EXPECT_EQ(object->QueryInterface(automation::IID_IDispatch, &dispatch), automation::S_OK);
    // By the COM identity rule, an object's IUnknown is the same pointer whichever interface it is
    // reached from. The void pointer has to be cast to IDispatch first, as that is the interface
    // it was asked for.
    EXPECT_EQ(static_cast<automation::IUnknown *>(static_cast<automation::IDispatch *>(dispatch)), object);
    static_cast<automation::IDispatch *>(dispatch)->Release();
    // The object outlives the host that handed it out.
    host->Release();
    // The host has given up its reference, so this one is the last and the count falls to 0.
    EXPECT_EQ(object->Release(), 0);
}
} // namespace
