// What page objects answer for data items without working: the constants and local variables that
// CHtmlBase::CalcExpressionItem reads in its default and 'H' branches. Element wrappers answer only their
// own kinds ('2' to '6') otherwise, so the same description holds for them.

#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"

using namespace htmlitem;

CPlainDataItems::Description CHtmlBase::DescribeDataItem(char sourceKind, CExtendData *dataItem)
{
    Description description;
    if (dataItem == nullptr)
        return description;
    if (sourceKind == 'H')
    {
        // Dotted names walk object properties, and a missing name is an error with its own message.
        std::string name;
        if (dataItem->GetString(kParamName, name) == -1 || name.empty() || name.find('.') != std::string::npos)
            return description;
        description.kind = Description::LocalVariable;
        description.text = name;
        return description;
    }
    // The kinds constants are written with; every other kind has a branch of its own somewhere.
    if (sourceKind != '0' && sourceKind != 'K')
        return description;
    const RefPtr<CExtendData> value = AdoptRef(dataItem->FindChild(kFieldValue));
    if (!value)
        return description;
    value->GetText(description.text);
    int letter = BaseType::Runtime;
    dataItem->GetInt(kInt1Data, letter, BaseType::Runtime);
    description.kind = Description::Constant;
    description.setsType = true;
    description.type = letter;
    return description;
}

bool CHtmlBase::AssignsLocalVariablesPlainly()
{
    return true;
}
