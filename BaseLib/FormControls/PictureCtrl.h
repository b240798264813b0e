#pragma once

// The picture controls: the plain picture (the first "img" inside the control's element), the picture
// whose address the format computes and keeps as binding value, and the picture stored on the server
// under an image id, with a placeholder while there is none and an upload of a new picture.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

struct CHtmlCtrlTypeRecord;

class CHtmlImageCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 90;
    static void RegisterCtrlType();

    std::int32_t GetCtrlType() override;
    std::int32_t OnCreate() override;
    // Tab moves pass pictures by.
    std::int32_t IsTabStop() override { return 0; }
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;

    virtual std::int32_t UploadImage(CExtendData *parameters);
    virtual void OnImageAbort(CHtmlEventObj *event, CBase *extra);
    virtual void OnImageError(CHtmlEventObj *, CBase *) {}
    virtual void OnImageLoad(CHtmlEventObj *, CBase *) {}

    void SetImageURL(const std::string &url);
    // 0 with the picture element (a new one in the first "td" when the element has no "img"), or -1.
    int FindImageElement(CHtmlElement &image);
    int FindImageContainer(CHtmlElement &container);

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};

class CHtmlUrlImageCtrl : public CHtmlImageCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 91;
    static void RegisterCtrlType();

    std::int32_t GetCtrlType() override;
    std::int32_t UpdateDisplay() override;
    std::int32_t OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                           CExtendData *changedFields, CExtendData *changedControls,
                                           CTransaction *transaction) override;
    std::int32_t GetDataSourceText(std::string &text) override;
    std::int32_t UploadImage(CExtendData *) override { return Success; }
    std::int32_t RecalcImageURL();

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};

class CHtmlStoredImageCtrl : public CHtmlImageCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 92;
    static void RegisterCtrlType();
    static const char *const kPlaceholderHtml;

    std::int32_t GetCtrlType() override;
    std::int32_t UpdateDisplay() override;
    std::int32_t UploadImage(CExtendData *parameters) override;

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};
