/*
 * Supplies the answers of a parser that lacks a service: lookups come back empty, null or false,
 * and the two operations that can fail leave a reason in the error text for the caller to show.
 */
#include "BaseLib/Core/Parser.h"

#include "BaseLib/Core/AsyncJob.h"
#include "BaseLib/Core/ExtendData.h"

std::int32_t CParser::ExecSystemOperation(CBase *, std::int32_t operation, CExtendData *, CExtendData *, CExtendData *,
                                          CExtendData *)
{
    SetErrorMessage("不存在系统操作-" + std::to_string(operation));
    return Failure;
}

std::int32_t CParser::GetCachedFormat(const std::string &formatID, std::string &, RefPtr<CExtendData> &holder)
{
    // Dropped before failing, so a caller that reuses the holder cannot mistake an earlier format
    // for this one.
    holder.Reset();
    SetErrorMessage("不存在表单格式-" + formatID);
    return Failure;
}

void CParser::GetUserFunctionRUID(const std::string &, const std::string &, const std::string &, std::string &ruid)
{
    ruid.clear();
}

bool CParser::IsParserType(int)
{
    return false;
}

CBase *CParser::FindControl(const std::string &, int)
{
    return nullptr;
}

void CParser::OnAsyncThreadFinished(CAsyncJob *job)
{
    // Runs on the calling thread, with no switch to a window's thread; an override that has a host
    // window must make that switch itself.
    if (job != nullptr)
        job->Complete();
}
