#pragma once

// The step progress control (type 1000): a step message, a details message and a "done" bar showing a
// long task's progress. It owns the progress record that a page's parser takes over as its own when it
// makes the control its progress display.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

class CProgressInfo;

class CHtmlStepProgressCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 1000;
    static void RegisterCtrlType();

    CHtmlStepProgressCtrl();
    ~CHtmlStepProgressCtrl() override;

    std::int32_t OnCreate() override;
    std::int32_t GetCtrlType() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;

    // The parts' HTML; -1 when the part is missing.
    std::int32_t SetStepMessage(const std::string &html);
    std::int32_t SetDetailsMessage(const std::string &html);
    // Hides the done bar while nothing is done.
    std::int32_t ResetDoneBar();
    // The bar's CSS width; shown only once something is done. -1 without the bar.
    std::int32_t SetDoneWidth(const std::string &width);
    // No reference added; null before creation.
    CProgressInfo *GetProgressInfo() const { return m_progress.Get(); }

private:
    int FindPart(const char *name, CHtmlElement &part);
    bool NothingDone() const;

    static const CHtmlCtrlTypeRecord *s_typeRecord;
    RefPtr<CProgressInfo> m_progress;
};
