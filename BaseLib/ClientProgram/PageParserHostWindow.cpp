// The parser as a browser host window drives it: the window's handle, the page events, a dialog's
// parameters and the shutdown before the window lets it go.
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserItems.h"

#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/NoCaseCompare.h"

void CPageParser::SetHostWindowHandle(std::int32_t window)
{
    m_hostWindow = window;
    m_hostWindowHandle->store(window);
}

std::int32_t CPageParser::ProcessEvent(const std::string &eventName, CExtendData *)
{
    if (!m_started && EqualsNoCase(eventName, "OnInit"))
    {
        // The start-up runs the "OnInit" flow itself.
        Initialize();
        return 0;
    }
    return RunEventFlow(eventName);
}

void CPageParser::SetCallParameters(CExtendDataCollection *parameters)
{
    for (int index = 0; parameters != nullptr && index < parameters->GetCount(); ++index)
    {
        CExtendData *entry = parameters->GetAt(index);
        if (entry == nullptr)
            continue;
        const std::string name = entry->GetString(DataItem::paramName);
        const RefPtr<CExtendData> value = AdoptRef(entry->FindChild(DataItem::fieldValue));
        if (name.empty() || !value)
            continue;
        if (value->GetBaseType() == BaseType::Section)
            SetParameterObject(name, value.Get());
        else if (value->GetBaseType() == BaseType::BasePtr)
        {
            CBase *object = nullptr;
            value->GetObjectValue(object, nullptr);
            SetParameterObject(name, object);
        }
        else
            SetParameterValue(name, value->AsText());
    }
    if (m_started)
    {
        // The new values are taken in by the page's parameters, then shown by a window's controls.
        CPageParser::Refresh();
        if (IsParserType(kWindowParserType))
            Refresh();
    }
}
