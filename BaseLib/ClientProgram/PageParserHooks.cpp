// What expressions and program flows of the page read and write through the parser: attributes of the
// page's elements ('2'), parser parameters ('D'), properties ('O'), record fields ('P') and the kinds every
// page object reads; assignments to parameters; and the page's record filter.
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlExpressionItems.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "Platform/AsciiCase.h"

namespace
{
// Routes reads and writes by a one-character kind, each switch ending in a fallback to the shared
// page-object readers or to CParser. Reads come as text, as bytes built on the text reader, or as
// objects; writes go through output parameters and assignments. While m_collecting is set, text
// reads of parameters and fields consult the pending maps before the stored values. The record
// filter comes either from a stored row or from the page's control format. Failures are mostly
// reported as a message set on the parser plus -1.
constexpr int kFilterSection = 23014;
constexpr int kStatementParameter = 23009;
} // namespace

// Puts the item's value into text and returns 0, or -1 on failure. The kinds handled here leave
// valueType as the caller set it; just the default branch passes it on to be filled.
std::int32_t CPageParser::CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                             std::string &text, std::int32_t &valueType, CExtendData *flowParameters,
                                             CExtendData *localVariables)
{
    switch (sourceKind)
    {
    // Each step needs the one before it: document, element ID, element, attribute name, value.
    // Every step sets its own message, so the text tells which part of the format failed.
    case '2': {
        CHtmlDocument document;
        if (GetDisplayDocument(document) != 0)
        {
            SetErrorMessage("解析器没用对应的html文档");
            return -1;
        }
        std::string id;
        if (dataItem->GetString(DataItem::RUID, id) != 0)
        {
            SetErrorMessage("控制格式中没有提供html元素的ID");
            return -1;
        }
        CHtmlElement element;
        if (document.GetElementByID(id, element) != 0)
        {
            SetErrorMessage("控制格式中提供html元素的ID在html文档中不存在");
            return -1;
        }
        std::string attribute;
        if (dataItem->GetString(DataItem::attributeName, attribute) != 0)
        {
            SetErrorMessage("控制格式中没有提供html元素的属性名称");
            return -1;
        }
        if (element.GetAttributeValue(attribute, text) != 0)
        {
            SetErrorMessage("html元素中没有对应的属性");
            return -1;
        }
        return 0;
    }
    case 'D': {
        std::string name;
        if (dataItem->GetString(DataItem::paramName, name) != 0)
        {
            SetErrorMessage("控制格式中没有提供模型参数名称");
            return -1;
        }
        // While collecting, a pending value hides the stored one. The maps are searched with a
        // lower-cased key, so "Qty" and "QTY" both look for "qty"; entries have to be stored under
        // lower-case names to be found.
        if (m_collecting)
        {
            const auto pending = m_pendingParameters.find(platform::LowerAscii(name));
            if (pending != m_pendingParameters.end())
            {
                text = pending->second;
                return 0;
            }
        }
        // Only -1 counts as failure. Another non-zero code is turned into 0 and whatever text
        // holds is used.
        if (GetParameterValue(name, text) == -1)
        {
            SetErrorMessage(FormatText("获取模型参数 %s 的数值错误", name.c_str()));
            return -1;
        }
        return 0;
    }
    case 'O': {
        std::string name;
        if (dataItem->GetString(parseritem::propertyName, name) != 0)
        {
            SetErrorMessage("控制格式中没有提供模型属性名称");
            return -1;
        }
        // The property's code goes back unchanged, unlike kinds 'D' and 'P', which reduce theirs
        // to 0 or -1.
        return GetProperty(name, text);
    }
    case 'P': {
        std::string name;
        if (dataItem->GetString(DataItem::fieldName, name) != 0)
        {
            SetErrorMessage("控制格式中没有提供模型数据名称");
            return -1;
        }
        // An empty field name fails here without a message being set, before either the pending
        // map or the record is asked.
        if (name.empty())
            return -1;
        if (m_collecting)
        {
            const auto pending = m_pendingFields.find(platform::LowerAscii(name));
            if (pending != m_pendingFields.end())
            {
                text = pending->second;
                return 0;
            }
        }
        if (GetRecordFieldValue(name, text) == -1)
        {
            SetErrorMessage(FormatText("获取模型数据 %s 错误", name.c_str()));
            return -1;
        }
        return 0;
    }
    // Refused explicitly, since otherwise this kind would fall into the default branch and reach
    // the common reader.
    case 'S':
        return -1;
    default:
        // A flow the page runs (a key's, a closing one) reads system values, functions, call parameters,
        // local variables and constants as every page object reads them.
        return CalcCommonExpressionItem(*this, sourceKind, runningFlow, dataItem, text, valueType, flowParameters,
                                        localVariables);
    }
}

// Reuses the text reader, so pending values and error messages behave the same for bytes. On
// failure the block stays empty.
std::int32_t CPageParser::CalcBinaryItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                         std::vector<unsigned char> &block, CExtendData *flowParameters,
                                         CExtendData *localVariables)
{
    block.clear();
    std::string text;
    std::int32_t valueType = 99;
    // Codes other than -1 are treated as success here, so a property read that returns 1, for
    // example, still yields a block and 0.
    if (CalcExpressionItem(sourceKind, runningFlow, dataItem, text, valueType, flowParameters, localVariables) == -1)
        return -1;
    // Bytes are copied one for one with no terminating zero: a three-byte text gives a block of
    // three, an empty text an empty block.
    block.assign(text.begin(), text.end());
    return 0;
}

// Hands out an object instead of text. The pending maps are not consulted here, so a parameter is
// read from its stored newValue even while collecting.
std::int32_t CPageParser::CalcObjectItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, CBase *&object,
                                         CExtendData *flowParameters, CExtendData *localVariables)
{
    switch (sourceKind)
    {
    case 'D': {
        std::string name;
        if (dataItem->GetString(DataItem::paramName, name) != 0)
        {
            SetErrorMessage("控制格式中没有提供模型参数名称");
            return -1;
        }
        CExtendData *parameter = FindParameter(name);
        if (parameter == nullptr)
        {
            SetErrorMessage(FormatText("获取模型参数 %s 的数值错误", name.c_str()));
            return -1;
        }
        const int result = parameter->GetObject(DataItem::newValue, object, nullptr);
        // The object handed out gets an extra reference for the caller to release. This depends on
        // the pointer, not on result, and a null object is left alone.
        if (object != nullptr)
            object->AddRef();
        return result;
    }
    case 'O': {
        std::string name;
        if (dataItem->GetString(parseritem::propertyName, name) != 0)
        {
            SetErrorMessage("控制格式中没有提供模型属性名称");
            return -1;
        }
        object = GetObjectProperty(name);
        return object != nullptr ? 0 : -1;
    }
    case 'S':
        return -1;
    default:
        return CalcCommonObjectItem(*this, sourceKind, runningFlow, dataItem, object, flowParameters, localVariables);
    }
}

// Always returns -1, so a caller can report and leave in one statement. The format must have
// exactly one %s, because the name is the only argument supplied.
std::int32_t CPageParser::CallOutputFailure(const char *format, const std::string &name)
{
    SetErrorMessage(FormatText(format, name.c_str()));
    return -1;
}

// Stores one returned value of a call in the target its kind selects. The value is the output's
// fieldValue child and may be missing, so each kind has to test it before use.
std::int32_t CPageParser::SetOutputParameter(char targetKind, CExtendData *output, CExtendData *flowParameters,
                                             CExtendData *localVariables)
{
    if (output == nullptr)
        return -1;
    const std::string name = output->GetString(DataItem::paramName);
    const RefPtr<CExtendData> value = AdoptRef(output->FindChild(DataItem::fieldValue));
    switch (targetKind)
    {
    case '2': {
        const std::string id = output->GetString(DataItem::RUID);
        if (id.empty())
            return CallOutputFailure("输出参数 %s 对应的html元素属性值必须设置html元素的ID", name);
        CHtmlDocument document;
        CHtmlElement element;
        // The order matters: the element is searched for only once the document was obtained, and
        // either failure gives the same message.
        if (GetDisplayDocument(document) != 0 || document.GetElementByID(id, element) != 0)
            return CallOutputFailure("找不到输出参数 %s 中定义的html元素", name);
        std::string attribute;
        if (output->GetString(DataItem::attributeName, attribute) != 0)
            return CallOutputFailure("没有定义输出参数 %s 对应的html元素的属性名", name);
        // Checked after the target has been resolved, so a badly defined target is reported ahead
        // of a missing value.
        if (!value)
            return CallOutputFailure("输出参数 %s 没有返回值", name);
        return element.SetAttributeValue(attribute, value->AsText());
    }
    case 'D': {
        std::string target = name;
        // The output's own name is the fallback target: an output "total" without a fieldName
        // entry is stored in the parameter "total".
        output->GetString(DataItem::fieldName, target, name);
        if (target.empty())
            return CallOutputFailure("没有定义输出参数 %s 对应的模型参数名", name);
        // For a model parameter a missing value is no error; it empties the parameter.
        if (!value)
            return SetParameterValue(target, std::string());
        // Sections and object pointers are handed over as objects, everything else as text.
        if (value->GetBaseType() == BaseType::Section || value->GetBaseType() == BaseType::BasePtr)
        {
            CBase *object = nullptr;
            value->GetObjectValue(object, nullptr);
            return SetParameterObject(target, object);
        }
        std::string text;
        value->GetText(text);
        return SetParameterValue(target, text);
    }
    case 'O': {
        std::string target = name;
        output->GetString(parseritem::propertyName, target, name);
        if (target.empty())
            return CallOutputFailure("没有定义输出参数 %s 对应的模型属性名", name);
        if (!value)
            return SetParameterValue(target, std::string());
        if (value->GetBaseType() == BaseType::Section || value->GetBaseType() == BaseType::BasePtr)
        {
            CBase *object = nullptr;
            value->GetObjectValue(object, nullptr);
            return SetObjectProperty(target, object, 0);
        }
        return SetProperty(target, value->AsText(), 0);
    }
    case 'P': {
        std::string target = name;
        output->GetString(DataItem::fieldName, target, name);
        if (target.empty())
            return CallOutputFailure("没有定义输出参数 %s 对应的模型数据名", name);
        // Unlike a model parameter, a record field is not emptied by a missing value; the call
        // fails and the field stays as it was.
        if (!value)
            return CallOutputFailure("输出参数 %s 没有返回值", name);
        return SetRecordFieldValue(target, value->AsText());
    }
    default:
        return CParser::SetOutputParameter(targetKind, output, flowParameters, localVariables);
    }
}

// Only assignments to model parameters are handled here; other targets go to CParser with the
// arguments unchanged.
std::int32_t CPageParser::ExecuteAssignment(CBase *caller, char targetKind, const std::string &valueText,
                                            std::int32_t statementNumber, CExtendData *flow,
                                            CExtendData *flowParameters, CExtendData *localVariables)
{
    if (targetKind != 'D')
        return CParser::ExecuteAssignment(caller, targetKind, valueText, statementNumber, flow, flowParameters,
                                          localVariables);
    // A null flow becomes a null statement, so the check below covers a missing flow, a missing
    // statement and a missing target name with one message.
    const RefPtr<CExtendData> statement = AdoptRef(flow != nullptr ? flow->GetChildAt(statementNumber) : nullptr);
    std::string target;
    if (!statement || statement->GetStringByPath(target, kStatementParameter, DataItem::paramName, -1) != 0)
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句赋值操作没有要设置的参数名称", statementNumber));
        return -1;
    }
    return SetParameterValue(target, valueText);
}

// Names are compared without regard to case and the first match wins. The returned pointer carries
// no reference of its own: the local references end with the method, so the definition must stay
// alive while the result is used.
CExtendData *CPageParser::FindOutputDefinition(const std::string &name, CExtendData *definition)
{
    if (definition == nullptr)
        return nullptr;
    const RefPtr<CExtendData> outputs = AdoptRef(definition->FindChild(parseritem::OutputSection));
    if (!outputs)
        return nullptr;
    CExtendDataArray parameters;
    outputs->CollectChildren(parseritem::ParameterSection, parameters);
    for (const RefPtr<CExtendData> &parameter : parameters)
        if (EqualsNoCase(parameter->GetString(DataItem::paramName), name))
            return parameter.Get();
    return nullptr;
}

// Returns 0 with the filter, where an empty filter means no condition, 100 when the requested row
// yields no value, and -1 on failure. BuildSqlCondition's own code is passed through.
std::int32_t CPageParser::GetRecordFilter(std::string &filter)
{
    filter.clear();
    std::string openType;
    std::string rtiRUID;
    GetParameterValue("openType", openType);
    GetParameterValue("rtiRUID", rtiRUID);
    // Both values are needed for the stored-row path; with openType "r" but an empty rtiRUID the
    // control format decides instead.
    if (EqualsNoCase(openType, "R") && !rtiRUID.empty())
    {
        CServerDataSource source(GetDesktopRegKey(), GetDesktopID());
        // A source without a system URL takes over the parser's, which has to happen before the
        // query is sent.
        if (source.GetSystemURL().empty())
            source.SetWebSite(source.GetWebSiteRegKey(), GetSystemURL());
        std::string sql;
        // A CThrow raised while the literal is built is turned into the parser's error and -1, so
        // it does not leave this method.
        try
        {
            sql = "SELECT PARAMS FROM SYSTEM_RTIS3 WHERE RUID=" + SqlLiteral('C', rtiRUID);
        }
        catch (const CThrow &failure)
        {
            SetError(failure);
            return -1;
        }
        std::string value;
        const std::int32_t result = source.ExecuteScalar(sql, value, "system");
        std::string text;
        source.TakeErrorMessage(text);
        // Only -1 together with a message counts as a query error. A -1 with empty text falls
        // through to the next check and ends as 100.
        if (result == -1 && !text.empty())
        {
            SetErrorMessage(text);
            return -1;
        }
        // A reply without a value (and without an error) is the page's "no such row".
        if (result != 0 || value.empty())
        {
            SetErrorMessage(FormatText("不存在要打开的即时消息（%s）", rtiRUID.c_str()));
            return 100;
        }
        filter = value;
        return 0;
    }
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return -1;
    const RefPtr<CExtendData> condition = AdoptRef(format->FindChild(kFilterSection));
    // A format without a filter section is valid: the filter stays empty from the clear at the top
    // and the result is 0.
    if (!condition)
        return 0;
    return BuildSqlCondition(condition.Get(), filter, nullptr, nullptr, nullptr, nullptr);
}
