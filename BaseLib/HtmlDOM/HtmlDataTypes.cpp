// The form side's script data types, registered at start-up in this order. Each registration holds the
// type's ranges of item and section ids; the controls and parsers that own a type add its items.

#include "BaseLib/HtmlDOM/HtmlDataTypes.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"

#include <utility>

namespace
{
// Registering again finds the type already there: the dictionary's own scan stops early and would add
// it a second time.
CExtendDataDictionarySection *RegisterHtmlType(const char *name, int firstItem, int lastItem, int firstSection,
                                               int lastSection)
{
    // A type that is found keeps the ranges of its first registration; the four range arguments
    // are then ignored.
    if (CExtendDataDictionarySection *known = FindControlDataType(name))
        return known;
    return RegisterControlDataType(name, firstItem, lastItem, firstSection, lastSection);
}
} // namespace

// Adds the items and sections that describe methods, properties, events and operations of a
// parser.
void RegisterParserType()
{
    // Throughout these registrations the section range is the item range plus 20000: 65001 to
    // 65550 becomes 85001 to 85550. The item ranges do not overlap one another, nor do they reach
    // the section ranges, so an id tells both its type and whether it is an item or a section. A
    // new type needs a free pair of ranges.
    CExtendDataDictionarySection *type = RegisterHtmlType("Parser", 65001, 65550, 85001, 85550);
    // One row for each item: its id, its name and the base type of its value. A new row must keep
    // its id within 65001 to 65550, the item range given above.
    const struct
    {
        int id;
        const char *name;
        unsigned char baseType;
    } items[] = {{65001, "methodName", BaseType::String},      {65002, "methodID", BaseType::Int4},
                 {65003, "methodPosition", BaseType::Char},    {65004, "methodRUID", BaseType::String},
                 {65005, "propertyName", BaseType::String},    {65006, "eventName", BaseType::String},
                 {65020, "respondChange", BaseType::Char},     {65021, "respondMode", BaseType::Int4},
                 {65050, "parserStyle", BaseType::Int4},       {65100, "parentModelID", BaseType::String},
                 {65110, "overrideFlag", BaseType::Bool},      {65200, "basePtr", BaseType::BasePtr},
                 {65250, "breakpointFlag", BaseType::Char},    {65501, "frameName", BaseType::String}};
    for (const auto &item : items)
        AddItem(type, item.id, item.name, item.baseType);
    // Sections have no base type, so a pair of id and name is enough. Ids between the groups, such
    // as 85004 to 85009, are not registered here.
    const std::pair<int, const char *> sections[] = {
        {85001, "MethodSection"},           {85002, "PropertySection"},         {85003, "EventSection"},
        {85010, "ParameterSection"},        {85015, "InputSection"},            {85016, "OutputSection"},
        {85017, "PropertyValueSection"},    {85050, "DebugSection"},            {85100, "OperationSection"},
        {85101, "PublicOperationSection"},  {85102, "PrivateOperationSection"}, {85120, "FunctionSection"},
        {85121, "PublicFunctionSection"},   {85122, "PrivateFunctionSection"},  {85200, "InheritanceSection"},
        {85300, "ModelTempletSection"},     {85310, "ModelClassSection"},       {85350, "FormSection"}};
    for (const auto &[id, name] : sections)
        AddSectionItem(type, id, name);
}

void RegisterWindowParserType()
{
    // A small range of 50 items and 50 sections, next to the Parser type but separate from it:
    // Parser ends at 65550 and this one starts at 66001.
    CExtendDataDictionarySection *type = RegisterHtmlType("WindowParser", 66001, 66050, 86001, 86050);
    // The items of menu definitions.
    AddItem(type, 66001, "positionType", BaseType::Char);
    AddItem(type, 66002, "clientX", BaseType::Int4);
    AddItem(type, 66003, "clientY", BaseType::Int4);
    AddItem(type, 66010, "menuItemType", BaseType::Char);
    // Here the numbers of related entries match: positionType 66001 goes with PositionSection
    // 86001, and menuItemType 66010 with MenuItemSection 86010.
    AddSectionItem(type, 86001, "PositionSection");
    AddSectionItem(type, 86009, "MenuSection");
    AddSectionItem(type, 86010, "MenuItemSection");
}

// Adds the items and sections common to controls; the button, edit, combo box, tree and grid types
// below have ranges of their own.
void RegisterHtmlCtrlType()
{
    // Both ranges lie within the bands that CHtmlBase::ExpressionUsesControlData distinguishes:
    // 50001 to 70000 for control data ids and 70001 to 90000 for section ids. An id moved across
    // 70000 would be taken for the other sort.
    CExtendDataDictionarySection *type = RegisterHtmlType("HtmlCtrl", 50001, 50300, 70001, 70300);
    // The rows are not in id order: 50005 follows 50110. Each row carries its own id, so the place
    // in the table decides only when the item is added, not its number.
    const struct
    {
        int id;
        const char *name;
        unsigned char baseType;
    } items[] = {{50001, "cssClass", BaseType::String},          {50002, "style", BaseType::String},
                 {50003, "htmlElementID", BaseType::String},     {50004, "tempResult", BaseType::Runtime},
                 {50050, "encapsulatedTypeID", BaseType::String}, {50100, "bindingValue", BaseType::Runtime},
                 {50101, "displayValue", BaseType::Runtime},     {50102, "relationValue", BaseType::Runtime},
                 {50110, "inputValueType", BaseType::Char},      {50005, "loadType", BaseType::Char},
                 {50006, "loadFlag", BaseType::Char},            {50010, "dspStyle", BaseType::Int4},
                 {50020, "eventName", BaseType::String},         {50025, "tagName", BaseType::String},
                 {50026, "innerHtml", BaseType::String},         {50027, "outerHtml", BaseType::String},
                 {50028, "hoverCss", BaseType::String},          {50029, "hoverStyle", BaseType::String},
                 {50030, "disableCss", BaseType::String},        {50031, "disableStyle", BaseType::String},
                 {50200, "controlData", BaseType::Runtime},      {50201, "controlFormatProperty", BaseType::Runtime},
                 {50202, "controlDataID", BaseType::Int4},       {50203, "controlFormatPropertyID", BaseType::Int4}};
    for (const auto &item : items)
        AddItem(type, item.id, item.name, item.baseType);
    // Condition sections for enabling and showing, and sections for the mouse and disabled states,
    // stand beside the control's data sections.
    const std::pair<int, const char *> sections[] = {
        {70001, "ControlSection"},         {70002, "ControlDataSection"},      {70003, "ControlFormatPropertySection"},
        {70010, "EnableConditionSection"}, {70015, "VisibleConditionSection"}, {70100, "MouseOverSection"},
        {70101, "MouseOutSection"},        {70102, "DisabledSection"}};
    for (const auto &[id, name] : sections)
        AddSectionItem(type, id, name);
}

void RegisterHtmlButtonCtrlType()
{
    // The range has room for 100 items, of which only the first is added here.
    CExtendDataDictionarySection *type = RegisterHtmlType("HtmlButtonCtrl", 51501, 51600, 71501, 71600);
    AddItem(type, 51501, "btnType", BaseType::Char);
}

void RegisterHtmlEditCtrlType()
{
    // Claims 200 item ids and 200 section ids under the type's name. The returned section is not
    // needed, as no items are added here.
    RegisterHtmlType("HtmlEditCtrl", 51901, 52100, 71901, 72100);
}

void RegisterHtmlComboBoxCtrlType()
{
    // Claims the 100 ids between the button's range, which ends at 51600, and the edit control's,
    // which starts at 51901.
    RegisterHtmlType("HtmlComboBoxCtrl", 51701, 51800, 71701, 71800);
}

void RegisterHtmlSelectCtrlType() {}

void RegisterHtmlTreeCtrlType()
{
    // Here the offset of 20000 links the ranges, not single entries: 51001 is itemState, while
    // 71001 is SelectedItemSection. Look ids up by name instead of deriving one from the other.
    CExtendDataDictionarySection *type = RegisterHtmlType("HtmlTreeCtrl", 51001, 51100, 71001, 71100);
    const struct
    {
        int id;
        const char *name;
        unsigned char baseType;
    } items[] = {{51001, "itemState", BaseType::Int4},        {51002, "itemText", BaseType::String},
                 {51003, "itemImage", BaseType::String},      {51004, "itemSelectedImage", BaseType::String},
                 {51005, "itemCheckBox", BaseType::Bool},     {51010, "itemType", BaseType::Char},
                 {51050, "oldItem", BaseType::Int4},          {51051, "newItem", BaseType::Int4}};
    for (const auto &item : items)
        AddItem(type, item.id, item.name, item.baseType);
    // ItemSection and ChildItemSection are separate ids, 71003 and 71010, so a reader can tell
    // them apart by number.
    const std::pair<int, const char *> sections[] = {
        {71001, "SelectedItemSection"},   {71002, "NormalItemSection"},     {71003, "ItemSection"},
        {71004, "ImgSection"},            {71005, "CheckBoxSection"},       {71006, "ExpandButtonSection"},
        {71007, "CollapseButtonSection"}, {71008, "ItemSpaceSection"},      {71009, "LabelSection"},
        {71010, "ChildItemSection"},      {71011, "CorrelativeFieldSection"}};
    for (const auto &[id, name] : sections)
        AddSectionItem(type, id, name);
}

void RegisterHtmlDataGridCtrlType()
{
    CExtendDataDictionarySection *type = RegisterHtmlType("HtmlDataGridCtrl", 52401, 52450, 72401, 72450);
    // Null means the type was neither found nor registered, so there is nothing to add the items
    // to.
    if (type == nullptr)
        return;
    // The item range ends at 52450, the narrowest among the control types here, so new grid items
    // have 46 ids left after 52404.
    AddItem(type, 52401, "columnName", BaseType::String);
    AddItem(type, 52402, "pageCount", BaseType::Int4);
    AddItem(type, 52403, "pageNo", BaseType::Int4);
    AddItem(type, 52404, "insideControlID", BaseType::Int4);
    AddSectionItem(type, 72401, "ColumnSection");
    AddSectionItem(type, 72402, "PageSection");
    AddSectionItem(type, 72403, "AlternatingItemSection");
}

// Each call finds or creates its own type by name and takes nothing from the calls before it. The
// sequence therefore sets only the order in which new types are handed to the dictionary. A new
// type needs its own function and a call here.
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
