/*
 * Shows a picture chosen by the control's binding value and lets scripts change it by method name.
 * The base control finds or makes the img element, binds its load events and routes the calls. One
 * derived control takes the binding value as the picture's address and recalculates it from its
 * format; the other takes it as a RUID, which it turns into the address of a download page and
 * receives from an upload. Both write values they produce themselves through TakeBindingValue,
 * while SetImageURL touches the element alone and leaves the binding value as it was.
 */
#include "BaseLib/FormControls/PictureCtrl.h"

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/FormControls/FormFileChooser.h"
#include "BaseLib/FormControls/FormFileText.h"
#include "BaseLib/FormControls/PictureTransfer.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"

namespace
{
constexpr std::int32_t kDownloadImagePage = 501;

// The binding value from a change made by the control itself, kept when a flow refuses it.
void TakeBindingValue(CHtmlCtrl &control, const std::string &value)
{
    std::string current;
    control.GetBindingValue(current);
    // An unchanged value starts no transaction, so repeated recalculation causes no further
    // changes. A difference in letter case alone counts as unchanged.
    if (EqualsNoCase(value, current))
        return;
    const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    // Committed only if the control accepted the value; otherwise the transaction is released
    // without a commit.
    if (control.SetBindingValue(value, transaction.Get()) == 0)
        transaction->Commit();
}

void SetDisplay(CHtmlElement &element, const char *display)
{
    CHtmlStyle style;
    if (element.GetStyle(style) == 0)
        style.SetDisplay(display);
}
} // namespace

const CHtmlCtrlTypeRecord *CHtmlImageCtrl::s_typeRecord = nullptr;
const CHtmlCtrlTypeRecord *CHtmlUrlImageCtrl::s_typeRecord = nullptr;
const CHtmlCtrlTypeRecord *CHtmlStoredImageCtrl::s_typeRecord = nullptr;

// UpdateDisplay recognises this text by its table tag, so its outermost element has to remain a
// table.
const char *const CHtmlStoredImageCtrl::kPlaceholderHtml =
    "<table style=\"border:1px solid black;width:100%;height:100%\"><tr><td style=\"font-size:9pt;color:gray\" "
    "align=center>暂无图片</td></tr></table>";

void CHtmlImageCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlImageCtrl>(-1);
}

std::int32_t CHtmlImageCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

int CHtmlImageCtrl::FindImageElement(CHtmlElement &image)
{
    // An existing img wins; otherwise one is added to the first td, and later calls find that one.
    // The search can therefore change the page. It fails only without a td or when the new element
    // can't be added.
    if (m_element.GetFirstSubordinateElement("img", image) == 0)
        return 0;
    CHtmlElement cell;
    if (m_element.GetFirstSubordinateElement("td", cell) != 0)
        return -1;
    return cell.AppendNewChild("img", image);
}

int CHtmlImageCtrl::FindImageContainer(CHtmlElement &container)
{
    // For a control "pic1" the id is "_ctrlPart_pic1_ImageContainer_0".
    return m_element.FindSubElementByID("_ctrlPart_" + GetCtrlID() + "_ImageContainer_0", container);
}

std::int32_t CHtmlImageCtrl::OnCreate()
{
    CHtmlElement image;
    // Bound before the base creation runs, so that a load started there already reaches the
    // handlers. A control without an image element is still created.
    if (FindImageElement(image) == 0)
    {
        AttachEventHandler(image, "onload", static_cast<HtmlEventHandler>(&CHtmlImageCtrl::OnImageLoad), nullptr);
        AttachEventHandler(image, "onerror", static_cast<HtmlEventHandler>(&CHtmlImageCtrl::OnImageError), nullptr);
        AttachEventHandler(image, "onabort", static_cast<HtmlEventHandler>(&CHtmlImageCtrl::OnImageAbort), nullptr);
    }
    return CHtmlCtrl::OnCreate();
}

void CHtmlImageCtrl::OnImageAbort(CHtmlEventObj *, CBase *)
{
    CHtmlElement image;
    std::string source;
    // Assigning src again, even with the same value, makes the browser restart the load that was
    // broken off. An empty address is left alone.
    if (FindImageElement(image) == 0 && image.GetAttributeValue("src", source) == 0 && !source.empty())
        image.SetAttributeValue("src", source);
}

void CHtmlImageCtrl::SetImageURL(const std::string &url)
{
    CHtmlElement image;
    if (FindImageElement(image) == 0)
        image.SetAttributeValue("src", url);
}

std::int32_t CHtmlImageCtrl::UploadImage(CExtendData *)
{
    // Does nothing in the base; InvokeMethod reaches the override of the control at hand through
    // the virtual call.
    return Success;
}

std::int32_t CHtmlImageCtrl::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                          CExtendData *flowParameters, CExtendData *localVariables,
                                          std::int32_t flag, CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "UploadImage"))
        return UploadImage(parameters);
    if (EqualsNoCase(methodName, "SetImageURL"))
    {
        // A call without parameters sets an empty address.
        SetImageURL(parameters != nullptr ? parameters->GetString(DataItem::URL) : std::string());
        return Success;
    }
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

void CHtmlUrlImageCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlUrlImageCtrl>(CHtmlImageCtrl::kCtrlType);
}

std::int32_t CHtmlUrlImageCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlUrlImageCtrl::UpdateDisplay()
{
    std::string url;
    // The address needs at least two characters: with an empty or one-character value the picture
    // shown before stays.
    if (GetBindingValue(url) == 0 && url.size() > 1)
        SetImageURL(url);
    return Success;
}

std::int32_t CHtmlUrlImageCtrl::RecalcImageURL()
{
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return Success;
    // The section is only tested for; the calculation itself gets the whole format.
    const RefPtr<CExtendData> images = AdoptRef(format->FindChild(htmlitem::kImgSection));
    if (!images)
        return Success;
    std::string url;
    CalcImageURL(format, url);
    // An empty result keeps the present binding value instead of clearing the picture.
    if (!url.empty())
        TakeBindingValue(*this, url);
    return Success;
}

std::int32_t CHtmlUrlImageCtrl::OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                                          CExtendData *changedFields, CExtendData *changedControls,
                                                          CTransaction *transaction)
{
    // Taking a recalculated value can itself raise a change that names this control; ignoring
    // those keeps the recalculation from setting itself off again.
    if (sender == this || second == this)
        return Success;
    const std::int32_t result = CHtmlCtrl::OnParentParametersChanged(sender, second, changedParameters,
                                                                     changedFields, changedControls, transaction);
    // The address follows only a change that the base accepted, and the recalculation doesn't
    // alter the result passed back.
    if (result == Success)
        RecalcImageURL();
    return result;
}

std::int32_t CHtmlUrlImageCtrl::GetDataSourceText(std::string &text)
{
    // Recalculated first, so that the caller gets the address for the present parameters and not
    // the one last stored.
    RecalcImageURL();
    return GetBindingValue(text);
}

void CHtmlStoredImageCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlStoredImageCtrl>(CHtmlImageCtrl::kCtrlType);
}

std::int32_t CHtmlStoredImageCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlStoredImageCtrl::UpdateDisplay()
{
    std::string ruid;
    // If the value can't be read, the RUID stays empty and the placeholder is shown.
    GetBindingValue(ruid);
    CHtmlElement container;
    CHtmlElement cell;
    if (FindImageContainer(container) != 0 || container.GetFirstSubordinateElement("td", cell) != 0)
        return Success;
    CHtmlElement placeholder;
    // Any table inside the cell is taken for the placeholder.
    const bool hasPlaceholder = cell.GetFirstSubordinateElement("table", placeholder) == 0;
    // The placeholder is inserted once and after that only shown again. The img is hidden rather
    // than removed, so the next RUID can reuse it.
    if (ruid.empty())
    {
        if (!hasPlaceholder)
            cell.InsertAdjacentHTML("beforeEnd", kPlaceholderHtml);
        else
            SetDisplay(placeholder, "block");
        CHtmlElement image;
        if (container.GetFirstSubordinateElement("img", image) == 0)
            SetDisplay(image, "none");
        return Success;
    }
    std::string pageURL;
    if (CParser *parser = GetParser(); parser != nullptr)
    {
        const RefPtr<CServerClient> client =
            MakeRef<CServerClient>(parser->GetDesktopRegKey(), parser->GetDesktopID());
        // The page address is asked for on every update with a RUID, so a changed server setting
        // takes effect at the next drawing.
        if (client->GetPageURL(kDownloadImagePage, pageURL) != 0)
        {
            pageURL.clear();
            SetErrorMessage("没有设置下载图像的服务页面");
        }
    }
    const std::string pictureURL = pageURL + "?RUID=" + ruid;
    if (hasPlaceholder)
        SetDisplay(placeholder, "none");
    CHtmlElement image;
    // Without an img directly in the cell, the whole content is replaced, the placeholder
    // included; the next empty value then inserts it anew. The address goes through Attribute here
    // because it becomes part of quoted markup, while SetAttributeValue below takes it as it is.
    if (cell.GetFirstChildElementByTagName("img", image) != 0)
        cell.SetInnerHTML("<IMG style=\"WIDTH: 100%; HEIGHT: 100%\" src=\"" + formfiletext::Attribute(pictureURL) +
                          "\">");
    else
    {
        image.SetAttributeValue("src", pictureURL);
        SetDisplay(image, "block");
    }
    return Success;
}

std::int32_t CHtmlStoredImageCtrl::UploadImage(CExtendData *parameters)
{
    // A path in the first parameter skips the file dialog, so a script can upload without asking
    // the user.
    CExtendData *first = GetCallParameter(0, parameters);
    std::string path = first != nullptr ? first->GetString(callparam::kFieldValue) : std::string();
    if (path.empty())
    {
        FormFileChoice choice;
        choice.defaultExtension = "*.jpg;*.jpeg;*.gif;*.png;";
        choice.filter = "JPEG 文件(*.jpg;*.jpeg;*.jif)|*.jpg;*.jpeg;*.jif|GIF 文件(*.gif)|*.gif|PNG 文件(*.png)|*.png|"
                        "所有文件(*.*)|*.*||";
        std::vector<std::string> paths;
        // Only the first of the chosen files is used.
        if (ChooseFormFiles(choice, paths))
            path = paths.front();
    }
    // No file given or chosen: the answer is 2, with no error message, which tells this case from
    // a failed upload.
    if (path.empty())
        return 2;
    CParser *parser = GetParser();
    if (parser == nullptr)
        return Failure;
    const RefPtr<CImageUploader> uploader =
        MakeRef<CImageUploader>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    std::string ruid;
    // The binding value is untouched until the upload has returned a RUID, so a failure leaves the
    // former picture in place and passes on the uploader's message.
    if (uploader->UploadImage(path, ruid) != 0)
    {
        SetErrorMessage(uploader->GetErrorMessage());
        return Failure;
    }
    // Success stands for the upload: it is answered even when the control refuses the new RUID and
    // keeps its old value.
    TakeBindingValue(*this, ruid);
    return Success;
}
