// The user's column and sort settings of a grid: the column settings dialog, the sort dialog of the grid's
// query, and keeping what the user chose in the grid's settings file so the next creation applies it.

#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HtmlDOM/WebPageDialog.h"
#include "BaseLib/HttpClient/SqlSelect.h"

using namespace datagrid;

namespace
{
constexpr int kParamName = 5071;
constexpr int kDialogConfirmed = 1;
constexpr int kDialogCancelled = 2;

// The dialog's parameter entry of that name, made when missing; borrowed from the dialog.
CExtendData *DialogParameter(CWebPageDialog &dialog, const std::string &name)
{
    dialog.SetParameter(name, std::string());
    CExtendDataCollection *parameters = dialog.GetParameters();
    for (int index = 0; parameters != nullptr && index < parameters->GetCount(); ++index)
    {
        CExtendData *entry = parameters->GetAt(index);
        if (entry != nullptr && EqualsNoCase(TextOf(entry, kParamName), name))
            return entry;
    }
    return nullptr;
}

// The ClientSection of the format, added when missing; a reference is held by the answer.
RefPtr<CExtendData> ClientSectionOf(CExtendData *format)
{
    RefPtr<CExtendData> client = Child(format, kClientSection);
    if (!client && format != nullptr)
        client = KeepRef(format->AddSection(kClientSection));
    return client;
}
} // namespace

std::int32_t CHtmlDataGridCtrl::OpenColumnSettings()
{
    CParser *parser = GetParser();
    ICtrlParser *pageParser = CtrlParserOf(parser);
    if (pageParser == nullptr || GetCtrlFormat() == nullptr)
        return kDialogCancelled;
    // The page is shown again with the columns chosen: its edits are settled before the dialog opens.
    if (!MayLeavePage(kColumnSetupAction))
        return kDialogCancelled;
    const std::string url =
        FormatText("%s/format/release/format1/SYSTEM_DDCOLUMNSETUP_WND.htm?desktopID=%s&ctrlID=%s&wndType=D"
                   "&desktopRegKey=%s",
                   SystemAddress(parser->GetSystemURL()).c_str(), parser->GetDesktopID().c_str(), GetCtrlID().c_str(),
                   parser->GetDesktopRegKey().c_str());
    const RefPtr<CWebPageDialog> dialog = MakeRef<CWebPageDialog>(
        url, "dialogWidth:400px;dialogHeight:400px", parser,
        CHtmlWnd::FromHandle(static_cast<std::int32_t>(pageParser->GetHostWindow())));
    // The page is run by the column set-up parser its format names; it reaches this grid, and the grid's
    // format, through the parameter.
    dialog->SetFormatName("SYSTEM_DDCOLUMNSETUP_WND");
    if (CExtendData *entry = DialogParameter(*dialog, "_ctrl_"))
        entry->SetObject(kFieldValue, this);
    if (dialog->DoModal() != kDialogConfirmed)
        return kDialogCancelled;
    // A settings file that cannot be written leaves its reason as the error text; the page still follows
    // the choice for as long as it shows.
    SaveCustomSettings();
    ApplyClientSection();
    ReloadCurrentPage();
    return Success;
}

std::int32_t CHtmlDataGridCtrl::OpenSortSettings()
{
    if (!m_query.Builder())
    {
        SetErrorMessage("没有设置记录集，不能设置排序字段！");
        return Failure;
    }
    const RefPtr<CSqlSelect> builder = KeepRef(m_query.Builder());
    // The first page is loaded again in the order chosen: the page's edits are settled before the dialog opens.
    if (!MayLeavePage(kSortAction))
        return kDialogCancelled;
    // The dialog shows what the person confirmed last, kept in the grid's settings.
    const RefPtr<CExtendData> client = Child(GetCtrlFormat(), kClientSection);
    const RefPtr<CExtendData> confirmed = client ? Child(client.Get(), kOrderSection) : RefPtr<CExtendData>();
    const std::int32_t shown = builder->ShowSortDialog(confirmed.Get());
    if (shown == Failure)
    {
        SetErrorMessage(builder->GetErrorMessage());
        return Failure;
    }
    if (shown != Success)
        return shown;
    const std::int32_t answer = LoadData(0, nullptr);
    KeepSortFieldsAsUserSetting(builder->GetFormat());
    return answer;
}

void CHtmlDataGridCtrl::KeepSortFieldsAsUserSetting(CExtendData *queryFormat)
{
    const RefPtr<CExtendData> client = ClientSectionOf(GetCtrlFormat());
    if (!client)
        return;
    RefPtr<CExtendData> order = Child(client.Get(), kOrderSection);
    if (!order)
        order = KeepRef(client->AddSection(kOrderSection));
    CExtendDataSection *kept = order->AsSection();
    if (kept == nullptr)
        return;
    while (kept->GetChildCount() > 0)
        kept->RemoveChildAt(0);
    CExtendDataArray fields;
    if (queryFormat != nullptr)
        queryFormat->CollectByPath(fields, kMasterTableSection, kOrderSection, kFieldProperty, -1);
    for (const RefPtr<CExtendData> &field : fields)
        kept->AddSection(kFieldProperty)->Assign(field.Get());
    // The fields the dialog offered go with the choice, so the dialog offers them all again when the choice
    // is all that is left of the sort.
    const RefPtr<CExtendData> queryOrder =
        queryFormat != nullptr ? AdoptRef(queryFormat->FindItemByPath(kMasterTableSection, kOrderSection, -1))
                               : RefPtr<CExtendData>();
    if (queryOrder && !TextOf(queryOrder.Get(), kFieldName).empty())
        kept->SetString(kFieldName, TextOf(queryOrder.Get(), kFieldName));
    SaveCustomSettings();
}
