// The item of a form list: its HTML and control format, read from the files the forms are kept in below
// the application folder ("format/release/format1/<id>.htm" in the page's character set, and the control
// format "format/release/format2/<id>.xml").
#include "service/forms/FormsFilePages.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/Throw.h"

#include <QFile>
#include <QRegularExpression>

namespace formsservice
{
namespace
{
// Format ids name files: letters, digits, '_' and '-' only.
bool IsFormatID(const std::string &id)
{
    // Static, so the pattern is compiled on the first call and reused by later ones.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return name.match(QString::fromStdString(id)).hasMatch();
}

// Gives the value of the first parameter section with this name. A missing parameter reads as an
// empty text, which IsFormatID then refuses because it wants at least one character.
std::string CallParameter(CExtendDataSection *request, const char *name)
{
    CExtendDataArray parameters;
    request->CollectChildren(DataItem::CallParameterSection, parameters);
    for (const RefPtr<CExtendData> &parameter : parameters)
        if (parameter->GetString(DataItem::paramName) == name)
            return parameter->GetString(DataItem::fieldValue);
    return std::string();
}

// Null stands both for a file that fails to load and for one without a control format section;
// ItemFormat answers both with the same error.
RefPtr<CExtendData> ControlFormatIn(const QString &path)
{
    CExtendDataArray items;
    try
    {
        LoadFromFile(path.toStdString(), items);
    }
    catch (const CThrow &)
    {
        return nullptr;
    }
    // Only the top-level items are searched, and the first match wins; the returned RefPtr keeps
    // it alive after the array is gone.
    for (const RefPtr<CExtendData> &item : items)
        if (item->IsSection() && item->GetID() == DataItem::CtrlFormatSection)
            return item;
    return nullptr;
}
} // namespace

PageAnswer FormsFilePages::ItemFormat(CExtendDataSection *request)
{
    const std::string id = CallParameter(request, "formatID");
    if (!IsFormatID(id))
        return FileError("没有这个表单格式");
    QFile html(m_folder + "/format/release/format1/" + QString::fromStdString(id) + ".htm");
    const RefPtr<CExtendData> format =
        ControlFormatIn(m_folder + "/format/release/format2/" + QString::fromStdString(id) + ".xml");
    // Both halves are required, so a form with only one of its two files gets the error reply, not
    // half an item.
    if (!format || !html.open(QIODevice::ReadOnly))
        return FileError("没有这个表单格式");
    const QByteArray outerHtml = html.readAll();
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    // The two answers share one section id and are told apart by paramName: "outerHtml" holds its
    // text in fieldValue, "ctrlFmt" holds the loaded section as a child.
    CExtendData *htmlValue = reply->AddSection(DataItem::ReturnValueSection);
    htmlValue->AddStringItem(DataItem::paramName, "outerHtml");
    // The bytes go out as read, with no conversion, so they stay in the page's character set.
    htmlValue->AddStringItem(DataItem::fieldValue, outerHtml.constData(), outerHtml.size());
    CExtendData *formatValue = reply->AddSection(DataItem::ReturnValueSection);
    formatValue->AddStringItem(DataItem::paramName, "ctrlFmt");
    formatValue->AddCharItem(DataItem::int1Data, '<');
    formatValue->AddChild(format.Get());
    return FileAnswer(reply, "form list item " + id);
}
} // namespace formsservice
