// The form side's script data types, registered at start-up in this order. Each registration holds the
// type's ranges of item and section ids; the controls and parsers that own a type add its items.

#include "BaseLib/HtmlDOM/HtmlDataTypes.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"

void RegisterParserType()
{
    RegisterControlDataType("Parser", 65001, 65550, 85001, 85550);
}

void RegisterWindowParserType()
{
    RegisterControlDataType("WindowParser", 66001, 66050, 86001, 86050);
}

void RegisterHtmlCtrlType()
{
    RegisterControlDataType("HtmlCtrl", 50001, 50300, 70001, 70300);
}

void RegisterHtmlButtonCtrlType()
{
    CExtendDataDictionarySection *type = RegisterControlDataType("HtmlButtonCtrl", 51501, 51600, 71501, 71600);
    AddItem(type, 51501, "btnType", BaseType::Char);
}

void RegisterHtmlEditCtrlType()
{
    RegisterControlDataType("HtmlEditCtrl", 51901, 52100, 71901, 72100);
}

void RegisterHtmlComboBoxCtrlType()
{
    RegisterControlDataType("HtmlComboBoxCtrl", 51701, 51800, 71701, 71800);
}

void RegisterHtmlSelectCtrlType() {}

void RegisterHtmlTreeCtrlType()
{
    RegisterControlDataType("HtmlTreeCtrl", 51001, 51100, 71001, 71100);
}

void RegisterHtmlDataGridCtrlType()
{
    RegisterControlDataType("HtmlDataGridCtrl", 52401, 52450, 72401, 72450);
}

void RegisterHtmlDataTypes()
{
    RegisterParserType();
    RegisterWindowParserType();
    RegisterHtmlCtrlType();
    RegisterHtmlButtonCtrlType();
    RegisterHtmlEditCtrlType();
    RegisterHtmlComboBoxCtrlType();
    RegisterHtmlSelectCtrlType();
    RegisterHtmlTreeCtrlType();
    RegisterHtmlDataGridCtrlType();
}
