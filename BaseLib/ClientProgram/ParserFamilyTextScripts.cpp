// Script code from flows: JavaScript in the displayed page's window, and VBScript (a text or a local
// file's text) on a fresh engine whose script object offers the desktop's values and SetResult.
#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilyTextFunctions.h"
#include "BaseLib/ClientProgram/ParserFamilyTextSupport.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/script/ScriptHost.h"
#include "BaseLib/script/VBSHelper.h"
#include "Platform/PlatformFile.h"

namespace textfamily
{
namespace
{
constexpr const char *kSyntaxError = "VBS语法错误";

// Runs the text on its own host and returns the code the helper holds afterwards. Every failure
// before that leaves the result at -1 and falls through to the cleanup at the end, so there is no
// early return to add without repeating that cleanup.
std::int32_t RunVBScript(const FamilyCall &call, const std::string &text)
{
    CScriptHost *host = new CScriptHost();
    // This reference is paired with the Release at the end of the function.
    host->AddRef();
    std::int32_t result = -1;
    {
        // The helper lives in an inner block so that it is destroyed before the host is released,
        // yet still exists when the host lets go of its named items.
        CVBSHelper helper;
        // A script that never calls SetResult has succeeded with an empty text.
        helper.SetResultCode(0);
        CDesktopInfo *desktop = call.parser.GetDesktopInfo();
        std::string postIDs;
        JoinString(desktop->GetPostIDs(), ',', postIDs);
        helper.SetWebSite(desktop->GetWebSiteName());
        helper.SetUserID(desktop->GetUserID());
        helper.SetPostIDs(postIDs);
        helper.SetDepartmentID(desktop->GetDepartmentID());
        if (helper.CreateInternals() == 0)
            Fail(call, "创建语句Helper错误");
        else if (host->AttachHelper(&helper) == 0)
            Fail(call, "附加语句Helper错误");
        else
        {
            int ran = 0;
            // An exception is turned into a run that returned 0, so the engine is destroyed on
            // this path too.
            try
            {
                host->SetScriptText(text.c_str());
                ran = host->Run();
            }
            catch (...)
            {
                ran = 0;
            }
            // The result code and text are kept in the helper, so they can still be read once the
            // engine is gone.
            host->DestroyEngine();
            // Our engine reports a script error instead of throwing it: the same failure either way.
            if (ran == 0 || host->LastRunFailed())
                Fail(call, kSyntaxError);
            else
            {
                result = helper.GetResultCode();
                // The script itself may report failure: with code -1 its text becomes the error
                // message. With another code the text goes to the outputs and the code is returned
                // as it is.
                if (result == -1)
                    call.parser.SetErrorMessage(helper.GetResultText());
                else
                    DeliverText(call, helper.GetResultText());
            }
        }
        host->ReleaseNamedItems();
    }
    host->Release();
    return result;
}
} // namespace

std::int32_t ExecScript(FamilyCall &call)
{
    const std::string text = ParamText(call, 0);
    if (text.size() < 2)
        return 0;
    CHtmlDocument document;
    CHtmlWindow window;
    // The document must be filled before it is asked for its window, and the short-circuit keeps
    // that order.
    if (call.parser.GetDisplayDocument(document) != 0 || document.GetParentWindow(window) != 0)
        return -1;
    return window.ExecScript(text, "javascript");
}

std::int32_t ExecVBS(FamilyCall &call)
{
    const std::string text = ParamText(call, 0);
    if (text.size() < 2)
        return 0;
    return RunVBScript(call, text);
}

std::int32_t ExecVBSFile(FamilyCall &call)
{
    const std::string path = ParamText(call, 0);
    if (path.size() < 2)
        return 0;
    // The check comes before the file is opened and has already set the reason when it refuses.
    if (!CheckLocalPath(call, path))
        return -1;
    int error = 0;
    const platform::File file = platform::File::Open(platform::FilePath::Ansi(path), platform::File::Access::Read, error);
    std::string text;
    if (!file.IsOpen() || !file.ReadAll(text))
        return Fail(call, FormatText("打开VBS文件（%s）错误", path.c_str()));
    // An empty file fails, whereas ExecVBS returns 0 for a text under two bytes.
    if (text.empty())
        return -1;
    return RunVBScript(call, text);
}
} // namespace textfamily
