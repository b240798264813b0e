#pragma once

// The helper of the form parser's script functions: four read-only variables and SetResult, through
// which a script hands back a result code and text. The code stays -1 (failure) until the script
// sets it, so a script that dies first reports failure.

#include "BaseLib/script/SHelper.h"

#include <cstdint>
#include <string>

class CVBSHelper : public CSHelper
{
public:
    CVBSHelper() = default;

    const ReadEntry *GetReadVariables() override;
    const WriteEntry *GetWriteVariables() override;
    const FunctionEntry *GetFunctionTable() override;

    // What the four variables answer (system code page texts).
    void SetWebSite(std::string value) { m_webSite = std::move(value); }
    void SetUserID(std::string value) { m_userID = std::move(value); }
    void SetPostIDs(std::string value) { m_postIDs = std::move(value); }
    void SetDepartmentID(std::string value) { m_departmentID = std::move(value); }

    std::int32_t GetResultCode() const { return m_resultCode; }
    // The code a run starts from, for callers that count a script without SetResult as success.
    void SetResultCode(std::int32_t code) { m_resultCode = code; }
    const std::string &GetResultText() const { return m_resultText; }

    automation::HRESULT GetWebSite(automation::Variant *result, automation::ExceptionInfo *exception);
    automation::HRESULT GetUserID(automation::Variant *result, automation::ExceptionInfo *exception);
    automation::HRESULT GetPostIDs(automation::Variant *result, automation::ExceptionInfo *exception);
    automation::HRESULT GetDepartmentID(automation::Variant *result, automation::ExceptionInfo *exception);
    automation::HRESULT SetResult(unsigned count, automation::Variant *arguments, automation::Variant *result,
                                  automation::ExceptionInfo *exception);

private:
    std::int32_t m_resultCode = -1;
    std::string m_resultText;
    std::string m_webSite;
    std::string m_userID;
    std::string m_postIDs;
    std::string m_departmentID;
};
