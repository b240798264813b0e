// The data-item kinds that every page object answers: call parameters, local variables and property paths
// through them, method calls, registry values, file contents, database scalars, stored procedures, server
// pages, own properties and constants. Kinds the parser owns go to the parser. The page's parser reads the
// same kinds through the same code, though it is no page object.

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlExpressionItems.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlSystemValues.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "Platform/PlatformFile.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
using namespace htmlitem;

// The local variable through which a called method hands its answer back to MethodCall.
constexpr char kTempResult[] = "_tempResult_";
constexpr int kMethodCallStatement = 40;
constexpr int kLocalVariableTarget = 72;

// Kind 'T' is left out on purpose of this list's users: the object and data-item readers send it
// to the parser themselves, while the text reader treats it as a constant.
bool IsParserKind(char kind)
{
    return kind == '2' || kind == 'D' || kind == 'O' || kind == 'P' || kind == 'Q' || kind == 'S';
}

// Gives at least one part, even for an empty text, so parts[0] can be read without a check. Empty
// parts are kept: "a..b" gives "a", "" and "b".
std::vector<std::string> SplitAtDots(const std::string &text)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;)
    {
        const auto dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return parts;
        start = dot + 1;
    }
}

// The ParameterSection of that name among the collection's direct children, else among the inputs of a
// call's parameter collection.
CExtendData *FindParameter(CExtendData *parameters, const std::string &name)
{
    if (parameters == nullptr)
        return nullptr;
    for (int index = 0; index < parameters->GetChildCount(); ++index)
    {
        // The reference from GetChildAt is dropped on return, so the result is borrowed and lives
        // as long as the collection holds it. Names are compared without regard to case.
        RefPtr<CExtendData> child = AdoptRef(parameters->GetChildAt(index));
        if (child && child->GetID() == kParameterSection && EqualsNoCase(child->GetString(kParamName), name))
            return child.Get();
    }
    return FindCallParameter(name, parameters);
}

// The value item of a variable or parameter (borrowed), or null.
CExtendData *ValueOf(CExtendData *holder)
{
    if (holder == nullptr)
        return nullptr;
    // The holder keeps the value alive after this reference is dropped. Callers that remove the
    // holder must copy what they need first.
    RefPtr<CExtendData> value = AdoptRef(holder->FindChild(kFieldValue));
    return value.Get();
}

// Null stands for both a missing value and a value without an object. Callers that pass the object
// on add a reference of their own.
CBase *ObjectIn(CExtendData *value)
{
    CBase *object = nullptr;
    if (value != nullptr)
        value->GetObjectValue(object, nullptr);
    return object;
}

// Writes root only on a match. Other names, HKEY_USERS among them, give false, which Registry
// reports as an unknown root key.
bool RootKeyOf(const std::string &name, HKEY &root)
{
    if (EqualsNoCase(name, "HKEY_CLASSES_ROOT"))
        root = HKEY_CLASSES_ROOT;
    else if (EqualsNoCase(name, "HKEY_CURRENT_USER"))
        root = HKEY_CURRENT_USER;
    else if (EqualsNoCase(name, "HKEY_LOCAL_MACHINE"))
        root = HKEY_LOCAL_MACHINE;
    else if (EqualsNoCase(name, "HKEY_CURRENT_CONFIG"))
        root = platform::RegistryRoot::CurrentConfig;
    else
        return false;
    return true;
}
} // namespace

// Helpers that need the object's own rights (error text, expressions).
class CHtmlItemRules
{
public:
    // Made for one evaluation and holds plain pointers to the flow, its parameters and its
    // variables, so it must not outlive the call it serves. The variables may be null; MethodCall
    // then makes a collection of its own.
    CHtmlItemRules(CBase &object, CBase *runningFlow, CExtendData *flowParameters, CExtendData *localVariables)
        : m_object(object), m_flow(runningFlow), m_parameters(flowParameters), m_variables(localVariables)
    {
    }

    // Returns Failure so that a rule can report and leave in one statement.
    std::int32_t Fail(const std::string &message)
    {
        m_object.SetErrorMessage(message);
        return CBase::Failure;
    }

    // The text of a child expression section; -1 when it fails.
    std::int32_t Expression(CExtendData *item, int sectionID, std::string &text, bool &present)
    {
        // An absent section is a success with empty text, and present tells it apart from an
        // expression that came out empty. Whether that is an error is the caller's decision.
        text.clear();
        RefPtr<CExtendData> section = AdoptRef(item->FindChild(sectionID));
        present = static_cast<bool>(section);
        if (!section)
            return CBase::Success;
        std::int32_t type = 0;
        return m_object.EvaluateExpression(section.Get(), m_flow, text, type, m_parameters, m_variables);
    }

    // The text of an item, else of a section's expression; present tells whether either exists.
    std::int32_t ItemOrExpression(CExtendData *item, int itemID, int sectionID, std::string &text, bool &present)
    {
        // The fixed item wins over the expression; the section is not evaluated when the item is
        // there.
        if (item->GetString(itemID, text) != -1)
        {
            present = true;
            return CBase::Success;
        }
        return Expression(item, sectionID, text, present);
    }

    // Walks "variable.part.part"; the last part is read as text (object == false) or as an object.
    std::int32_t PropertyPath(const std::string &path, bool needTwoParts, bool lastAsObject, std::string &text,
                              CBase *&object)
    {
        // For "a.b.c" the variable a supplies the first object, the loop fetches b from it as an
        // object, and c is read from b at the end as text or as an object. An object handed out
        // carries a reference that the caller must release.
        const std::vector<std::string> parts = SplitAtDots(path);
        // Kind 'M' needs a property after the variable, so a bare "a" is a format error there.
        if (needTwoParts && parts.size() < 2)
            return Fail(FormatText("调用局部变量方法（%s）的格式错误", path.c_str()));
        CExtendData *variable = FindLocalVariable(m_variables, parts[0]);
        if (variable == nullptr)
            return Fail(FormatText("不存在局部变量（%s）", parts[0].c_str()));
        CExtendData *value = ValueOf(variable);
        if (value == nullptr)
            return Fail(FormatText("没有给局部变量（%s）赋值", parts[0].c_str()));
        // Text and numbers have no properties, so the walk ends here with a message of its own,
        // apart from the one for a variable without a value.
        if (value->GetBaseType() != BaseType::BasePtr)
            return Fail(FormatText("局部变量（%s）的数值不是对象数据，不能调用方法", parts[0].c_str()));
        // The walk holds the object it stands on, because the next step replaces it and a
        // property's owner may have no other reference.
        RefPtr<CBase> current = KeepRef(ObjectIn(value));
        if (!current)
            return Fail(FormatText("没有给局部变量（%s）赋值", parts[0].c_str()));
        std::string walked = parts[0];
        for (std::size_t index = 1; index + 1 < parts.size(); ++index)
        {
            // Grown along with the walk for the message alone: if b is missing in "a.b.c", the
            // text names "a.b" and not the whole path.
            walked = FormatText("%s.%s", walked.c_str(), parts[index].c_str());
            RefPtr<CBase> next = AdoptRef(current->GetObjectProperty(parts[index]));
            if (!next)
                return Fail(FormatText("没有给局部变量（%s）赋值或者不是对象型数据不存在属性和方法", walked.c_str()));
            current = next;
        }
        if (parts.size() == 1)
        {
            if (!lastAsObject)
                return CBase::Failure;
            object = current.Detach();
            return CBase::Success;
        }
        if (lastAsObject)
        {
            // The reference that comes with the property is passed straight to the caller, so it
            // is not adopted here.
            object = current->GetObjectProperty(parts.back());
            if (object == nullptr)
            {
                std::string message;
                // The reason lies on the object that was asked. It is moved to the object that
                // evaluates the expression, where the other rules leave their messages too.
                current->TakeErrorMessage(message);
                m_object.SetErrorMessage(message);
                return CBase::Failure;
            }
            return CBase::Success;
        }
        if (current->GetProperty(parts.back(), text) == CBase::Failure)
        {
            std::string message;
            current->TakeErrorMessage(message);
            m_object.SetErrorMessage(message);
            return CBase::Failure;
        }
        return CBase::Success;
    }

    // Runs a one-statement flow that calls the item's method and leaves its answer in "_tempResult_".
    // form: 'T' text, 'O' object, 'B' bytes.
    std::int32_t MethodCall(CExtendData *item, char form, std::string &text, CBase *&object,
                            std::vector<unsigned char> &block)
    {
        const std::string method = item->GetString(kMethodName);
        char letter = 0;
        item->GetChar(kCharData, letter, 0);
        const std::string ruid = item->GetString(kMethodRUID);
        std::string outputName;
        // The item names the method's output that is wanted; this path leads to that name in its
        // output definitions.
        const int outputPath[] = {kOutputSection, kParamName};
        item->GetStringByIdPath(outputName, outputPath);

        // The call is made to look like an ordinary flow with a single statement, so that running
        // it takes the same route as a method call written in a flow.
        auto flow = MakeRef<CExtendDataSection>();
        flow->SetID(kProgramFlowSection);
        CExtendDataSection *statement = flow->AddSection(kStatementSection);
        statement->AddInt4Item(kStatementType, kMethodCallStatement);
        statement->AddStringItem(kMethodName, method.c_str());
        // The letter and the identifier are passed on as a pair; with one of them missing neither
        // is written, and the statement goes by the method name.
        if (letter != 0 && !ruid.empty())
        {
            statement->AddCharItem(kCharData, letter);
            statement->AddStringItem(kMethodRUID, ruid.c_str());
        }
        // The call reads its output definitions from inside its parameter definitions, so the one output
        // that carries the value back goes there.
        CExtendDataSection *definitions = statement->AddSection(kParameterSection);
        if (RefPtr<CExtendData> parameters = AdoptRef(item->FindChild(kParameterSection)))
            definitions->Assign(parameters.Get());
        // The item's own outputs are taken out one at a time until none is found. They would
        // otherwise be written to their own targets besides the one added below.
        while (RefPtr<CExtendData> itemOutputs = AdoptRef(definitions->FindChild(kOutputSection)))
            definitions->RemoveChild(itemOutputs.Get());
        CExtendDataSection *output = definitions->AddSection(kOutputSection);
        CExtendDataSection *target = output->AddSection(kParameterSection);
        // Maps the wanted output onto the temporary variable: the parameter name says which output
        // to read, the field name says where it goes.
        target->AddStringItem(kParamName, outputName.c_str());
        target->AddInt4Item(kDsType, kLocalVariableTarget);
        target->AddStringItem(kFieldName, kTempResult);
        // Objects and bytes both travel as pointer values; text is the default and needs no type.
        if (form != 'T')
            target->AddInt4Item(kInt1Data, BaseType::BasePtr);

        // The caller's variables serve as the context, so the called method's parameter
        // expressions can use them. Without any, a collection for this call alone takes their
        // place.
        RefPtr<CExtendData> context = KeepRef(m_variables);
        if (!context)
        {
            context = MakeRef<CExtendDataSection>();
            context->SetID(kParameterSection);
        }
        CExtendDataSection *scope = context->AddSection(kParameterSection);
        // Holds the new scope to the end of the function, so the pointer given to RemoveChild
        // stays valid whatever the flow did to the context.
        RefPtr<CExtendData> scopeHeld = KeepRef(static_cast<CExtendData *>(scope));
        // The call's output lands in "_tempResult_": an outer scope's variable of that name, else one
        // declared in the new scope.
        if (FindLocalVariable(context.Get(), kTempResult) == nullptr)
        {
            // The variable starts out empty on each of the four branches, so a method that writes
            // no output yields empty text or no object and not the answer of an earlier call.
            if (form == 'T')
                AddCallParameterText(scope, kTempResult, std::string());
            else
                AddCallParameterObject(scope, kTempResult, 'C', nullptr);
        }
        else if (form == 'T')
            SetLocalVariableText(context.Get(), kTempResult, std::string());
        else
            SetLocalVariableObject(context.Get(), kTempResult, 'C', nullptr);
        const std::int32_t ran = m_object.RunProgramFlowWithParameters(&m_object, flow.Get(), m_parameters,
                                                                       context.Get(), m_flow);
        std::int32_t result = CBase::Failure;
        if (ran == 0)
        {
            // Looked up and read before the scope is removed, since the value may live in that
            // scope.
            CExtendData *value = ValueOf(FindLocalVariable(context.Get(), kTempResult));
            if (form == 'T')
            {
                if (value != nullptr)
                    value->GetText(text);
            }
            else if (form == 'O')
            {
                // The reference is taken now because removing the scope may drop the variable's
                // own. A method that ran but gave no object still counts as success, with object
                // left null.
                object = ObjectIn(value);
                if (object != nullptr)
                    object->AddRef();
            }
            else if (value != nullptr && value->GetValueData() != nullptr)
            {
                // Copied out for the same reason: the bytes belong to the value, not to this call.
                block.assign(value->GetValueData(), value->GetValueData() + value->GetValueLength());
            }
            result = CBase::Success;
        }
        // Done after failure as well as success; otherwise each call would leave one more scope in
        // the caller's variables.
        context->RemoveChild(scope);
        return result;
    }

    std::int32_t Registry(CExtendData *item, std::string &text)
    {
        std::string rootName;
        bool present = false;
        // Root, subkey and value name can each be a fixed text or an expression, and they are
        // worked out in that order, so the first one lacking decides the message.
        if (ItemOrExpression(item, kDataSourceID, kDataSourceProperty, rootName, present) == CBase::Failure)
            return CBase::Failure;
        if (!present)
            return Fail("没有提供根键名称，不能获取注册表键值");
        HKEY root{};
        if (!RootKeyOf(rootName, root))
            return Fail(FormatText("设置不认识的根键名称：%s", rootName.c_str()));
        std::string subKey;
        if (ItemOrExpression(item, kTableName, kTablePropertySection, subKey, present) == CBase::Failure)
            return CBase::Failure;
        // Tests presence and not emptiness: a subkey that is given but comes out empty goes on to
        // the read.
        if (!present)
            return Fail("没有提供子键名称，不能获取注册表键值");
        std::string valueName;
        if (ItemOrExpression(item, kFieldName, kFieldProperty, valueName, present) == CBase::Failure)
            return CBase::Failure;
        // An empty name is refused even when it was given, so the unnamed default value of a key
        // cannot be read through this kind.
        if (valueName.empty())
            return Fail("没有提供键值名称，不能获取注册表键值");
        // Prepared early because a refusal by the access policy and a failed read give the same
        // text.
        const std::string failed =
            FormatText("读取注册表键值（%s\\%s\\%s）错误", rootName.c_str(), subKey.c_str(), valueName.c_str());
        // The policy is asked before the registry is touched, with the root name as written in the
        // item and not the key it was resolved to.
        if (!CLocalAccessPolicy::Global().AllowsRegistryKey(rootName, subKey))
            return Fail(failed);
        if (ReadRegistryString(root, subKey, valueName, text) != 0)
        {
            text.clear();
            return Fail(failed);
        }
        return CBase::Success;
    }

    std::int32_t FileContent(CExtendData *item, std::string &text)
    {
        std::string path;
        bool present = false;
        if (Expression(item, kExpressionSection, path, present) == CBase::Failure)
            return CBase::Failure;
        // A missing section and an expression with an empty result both end here, which is why
        // present is not looked at.
        if (path.empty())
            return Fail("没有提供要获取内容的全路径名称文件名");
        int error = 0;
        // The order counts: a path the policy refuses is not opened. Both failures give the same
        // message, and the error number of the read is not passed on.
        if (!CLocalAccessPolicy::Global().AllowsFile(path) ||
            !platform::ReadWholeFile(platform::FilePath::Ansi(path), text, error))
        {
            text.clear();
            return Fail(FormatText("打开文件 %s 错误", path.c_str()));
        }
        return CBase::Success;
    }

    std::int32_t Scalar(CExtendData *item, std::string &text)
    {
        // The parser supplies the desktop's registry key and ID for the data source, so an object
        // without a parser cannot ask the server.
        CParser *parser = m_object.GetParser();
        if (parser == nullptr)
            return Fail("从数据库表取值的表达式数据项必须提供解析器");
        std::string sql;
        bool present = false;
        if (Expression(item, kExpressionSection, sql, present) == CBase::Failure)
            return CBase::Failure;
        if (sql.empty())
            return Fail("从数据库表取值的表达式数据项必须提供SQL语句");
        // An item without the letter counts as 'S'. Another letter fails without a message, after
        // the SQL expression has already been evaluated.
        char letter = 'S';
        item->GetChar(kCharData, letter, 'S');
        if (letter != 'S' && letter != 's')
            return CBase::Failure;
        auto source = MakeRef<CServerDataSource>(parser->GetDesktopRegKey(), parser->GetDesktopID(),
                                                 item->GetString(kServerName));
        // The source is released on return, so its error text is moved to the evaluating object
        // first.
        if (source->ExecuteScalar(sql, text, item->GetString(kDataSourceID)) == CBase::Failure)
            return Fail(source->GetErrorMessage());
        return CBase::Success;
    }

    // 'Y' stored procedure, 'Z' server page.
    std::int32_t ServerCall(char kind, CExtendData *item, std::string &text)
    {
        // Also needed for the desktop's key and ID, but its absence is not reported with a message
        // as it is in Scalar.
        CParser *parser = m_object.GetParser();
        if (parser == nullptr)
            return CBase::Failure;
        auto inputs = MakeRef<CNameValueList>();
        auto outputs = MakeRef<CNameValueList>();
        CExtendDataArray entries;
        const int inputPath[] = {kInputSection, kParameterSection};
        // Gathers the parameter entries below the input section; the array holds references to
        // them while their expressions run.
        item->CollectByIdPath(entries, inputPath);
        for (const RefPtr<CExtendData> &held : entries)
        {
            CExtendData *entry = held.Get();
            std::string value;
            bool present = false;
            // All inputs are worked out before the server is contacted, so a failing expression
            // means that no procedure or page has run.
            if (Expression(entry, kExpressionSection, value, present) == CBase::Failure)
                return CBase::Failure;
            inputs->Add(entry->GetString(kParamName), value);
        }
        auto source = MakeRef<CServerDataSource>(parser->GetDesktopRegKey(), parser->GetDesktopID());
        // The two kinds differ in where the target's name is kept: a procedure is named by the
        // table name item and also takes a data source ID, a page is named by its URL.
        const std::int32_t called =
            kind == 'Y' ? source->ExecuteProcedure(item->GetString(kTableName), inputs.Get(), outputs.Get(),
                                                   item->GetString(kDataSourceID))
                        : source->CallPage(item->GetString(kUrl), inputs.Get(), outputs.Get());
        if (called == CBase::Failure)
            return Fail(source->GetErrorMessage());
        // The server may return several outputs; the expression has one value, so the item names
        // the output to take.
        std::string outputName;
        const int outputPath[] = {kOutputSection, kParamName};
        item->GetStringByIdPath(outputName, outputPath);
        text = outputs->GetValue(outputName);
        // Passes on the server call's own code, which may be something other than Success as long
        // as it is not Failure.
        return called;
    }

    std::int32_t LocalVariable(CExtendData *item, std::string &text)
    {
        const std::string name = item->GetString(kParamName);
        if (name.empty())
            return Fail("从局部变量取值的表达式项必须提供变量名称");
        // A dot turns the name into a path, so "row.Name" reads property Name of the object in
        // variable row. A variable whose own name holds a dot cannot be reached this way.
        if (name.find('.') != std::string::npos)
        {
            CBase *unused = nullptr;
            return PropertyPath(name, false, false, text, unused);
        }
        CExtendData *variable = FindLocalVariable(m_variables, name);
        if (variable == nullptr)
            return Fail(FormatText("没有找到名称为 %s 的局部变量", name.c_str()));
        CExtendData *value = ValueOf(variable);
        std::int32_t read = CBase::Failure;
        // The outcome is kept and not returned at once, because the variable's mode decides below
        // whether the plain text counts.
        if (value != nullptr)
            read = value->GetText(text) == -1 ? CBase::Failure : CBase::Success;
        // The mode chooses the reading: 'Q' has no text value, 'R' holds a record from which the
        // item names a field, and other modes give the plain text. A variable without the letter
        // counts as 'C'.
        char mode = 'C';
        variable->GetChar(kValueMode, mode, 'C');
        if (mode == 'Q')
            return CBase::Failure;
        if (mode != 'R')
            return read;
        // A null value passes through ObjectIn and the cast as null and is caught below together
        // with an object that is no record.
        CRecord3 *record = dynamic_cast<CRecord3 *>(ObjectIn(value));
        std::string field;
        const int fieldPath[] = {kParameterSection, kFieldName};
        item->GetStringByIdPath(field, fieldPath);
        if (record == nullptr || field.empty())
            return CBase::Failure;
        // Replaces whatever the plain read left in text. For a variable in mode 'R' and an item
        // naming field "price", the result is that field of the record.
        if (record->GetFieldValueByName(field, text) != 0)
        {
            text.clear();
            std::string message;
            record->TakeErrorMessage(message);
            m_object.SetErrorMessage(message);
            return CBase::Failure;
        }
        return CBase::Success;
    }

    std::int32_t VariableObject(CExtendData *item, CBase *&object)
    {
        const std::string name = item->GetString(kParamName);
        if (name.empty())
            return Fail("从局部变量取值的表达式项必须提供变量名称");
        if (name.find('.') != std::string::npos)
        {
            std::string unused;
            return PropertyPath(name, false, true, unused, object);
        }
        CExtendData *variable = FindLocalVariable(m_variables, name);
        if (variable == nullptr)
            return Fail(FormatText("没有找到名称为 %s 的局部变量", name.c_str()));
        object = ObjectIn(ValueOf(variable));
        if (object == nullptr)
            return CBase::Failure;
        // The object belongs to the variable, so the caller gets a reference of its own, as it
        // does from PropertyPath.
        object->AddRef();
        return CBase::Success;
    }

private:
    CBase &m_object;
    CBase *m_flow;
    CExtendData *m_parameters;
    CExtendData *m_variables;
};

std::int32_t CHtmlBase::CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                           std::string &text, std::int32_t &valueType, CExtendData *flowParameters,
                                           CExtendData *localVariables)
{
    return CalcCommonExpressionItem(*this, sourceKind, runningFlow, dataItem, text, valueType, flowParameters,
                                    localVariables);
}

std::int32_t CHtmlBase::CalcObjectItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, CBase *&object,
                                       CExtendData *flowParameters, CExtendData *localVariables)
{
    return CalcCommonObjectItem(*this, sourceKind, runningFlow, dataItem, object, flowParameters, localVariables);
}

std::int32_t CalcCommonExpressionItem(CBase &object, char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                      std::string &text, std::int32_t &valueType, CExtendData *flowParameters,
                                      CExtendData *localVariables)
{
    text.clear();
    if (dataItem == nullptr)
        return CBase::Failure;
    // Settled before the switch, because there these letters would fall to the default and be read
    // as constants.
    if (IsParserKind(sourceKind))
    {
        CParser *parser = object.GetParser();
        // The parser uses this function too. When it is the evaluating object itself, sending the
        // kind back to it could go round without end, so the item fails instead.
        if (parser == nullptr || static_cast<CBase *>(parser) == &object)
            return CBase::Failure;
        return parser->CalcExpressionItem(sourceKind, runningFlow, dataItem, text, valueType, flowParameters,
                                          localVariables);
    }
    CHtmlItemRules rules(object, runningFlow, flowParameters, localVariables);
    // Of the kinds handled here only the constant sets valueType; for the others it keeps what the
    // caller put in, so callers need to give it a starting value.
    switch (sourceKind)
    {
    case 'A':
        return CalcSystemValue(object, dataItem, text);
    case 'J':
        return CalcSystemFunction(object, runningFlow, dataItem, text, flowParameters, localVariables);
    case 'C': {
        const std::string name = dataItem->GetString(kStringData);
        if (name.empty())
            return rules.Fail("从调用参数取值的表达式项必须提供参数名称");
        CExtendData *value = ValueOf(FindParameter(flowParameters, name));
        // A parameter that is not found, or has no value, fails without a message, unlike an item
        // that names no parameter.
        if (value == nullptr)
            return CBase::Failure;
        value->GetText(text);
        return CBase::Success;
    }
    case 'H':
        return rules.LocalVariable(dataItem, text);
    // Reads a path through a local variable and insists on at least one property, which kind 'H'
    // does not.
    case 'M': {
        CBase *unused = nullptr;
        return rules.PropertyPath(dataItem->GetString(kStringData), true, false, text, unused);
    }
    case 'L': {
        CBase *unused = nullptr;
        std::vector<unsigned char> none;
        return rules.MethodCall(dataItem, 'T', text, unused, none);
    }
    case 'V':
        return rules.Registry(dataItem, text);
    case 'W':
        return rules.FileContent(dataItem, text);
    case 'X':
        return rules.Scalar(dataItem, text);
    case 'Y':
    case 'Z':
        return rules.ServerCall(sourceKind, dataItem, text);
    case 'a': {
        std::string name;
        if (dataItem->GetString(kStringData, name) == -1)
            return rules.Fail("表达式中没有定义属性名称");
        // The name is taken relative to the object itself: "Parent.Name" is looked up as
        // "this.Parent.Name".
        return object.GetPropertyByPath(FormatText("%s.%s", "this", name.c_str()), text);
    }
    // Letters without a case of their own count as constants, so an unknown kind works as long as
    // the item carries a value.
    default: {
        RefPtr<CExtendData> value = AdoptRef(dataItem->FindChild(kFieldValue));
        if (!value)
        {
            const std::string message = "表达式的常数项必须提供内容";
            object.SetErrorMessage(message);
            // Only page objects can also report the error with its place and item. The parser is
            // not one, so for it the message alone is set.
            if (auto *pageObject = dynamic_cast<CHtmlBase *>(&object))
                pageObject->ReportError(message, "CHtmlBase::CalcExpressionItem", dataItem);
            return CBase::Failure;
        }
        value->GetText(text);
        // A constant without a stored type is given as Runtime.
        int letter = BaseType::Runtime;
        dataItem->GetInt(kInt1Data, letter, BaseType::Runtime);
        valueType = letter;
        return CBase::Success;
    }
    }
}

std::int32_t CalcCommonObjectItem(CBase &owner, char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                  CBase *&object, CExtendData *flowParameters, CExtendData *localVariables)
{
    // Set first, so that the failures below leave the caller with null and nothing to release.
    object = nullptr;
    if (dataItem == nullptr)
        return CBase::Failure;
    // Kind 'O' is excluded and has no case below, so asking for it as an object fails here without
    // reaching the parser.
    if (IsParserKind(sourceKind) && sourceKind != 'O')
    {
        CParser *parser = owner.GetParser();
        if (parser == nullptr || static_cast<CBase *>(parser) == &owner)
            return CBase::Failure;
        return parser->CalcObjectItem(sourceKind, runningFlow, dataItem, object, flowParameters, localVariables);
    }
    CHtmlItemRules rules(owner, runningFlow, flowParameters, localVariables);
    switch (sourceKind)
    {
    // Not among the parser kinds, since as text it is a constant; as an object it is the parser's
    // to answer.
    case 'T': {
        CParser *parser = owner.GetParser();
        if (parser == nullptr || static_cast<CBase *>(parser) == &owner)
            return CBase::Failure;
        return parser->CalcObjectItem(sourceKind, runningFlow, dataItem, object, flowParameters, localVariables);
    }
    case 'A': {
        int number = -1;
        RefPtr<CExtendData> value = AdoptRef(dataItem->FindChild(kFieldValue));
        // Of the system values, 230 alone stands for an object, the owner's parser. Starting
        // number at -1 keeps an unread value from matching.
        if (!value || value->GetIntValue(number, -1) == -1 || number != 230 || owner.GetParser() == nullptr)
            return CBase::Failure;
        object = owner.GetParser();
        object->AddRef();
        return CBase::Success;
    }
    case 'C': {
        CExtendData *value = ValueOf(FindParameter(flowParameters, dataItem->GetString(kStringData)));
        // ObjectIn accepts null, so an unknown parameter, one without a value and one that holds
        // plain text end in the same failure.
        object = ObjectIn(value);
        if (object == nullptr)
            return CBase::Failure;
        object->AddRef();
        return CBase::Success;
    }
    case 'H':
        return rules.VariableObject(dataItem, object);
    // System functions yield no object, so this fails either way; the message is set only when the
    // item lacks the function's number.
    case 'J':
        if (ValueOf(dataItem) == nullptr)
            return rules.Fail("没有提供要调用的系统函数号");
        return CBase::Failure;
    case 'L': {
        std::string unused;
        std::vector<unsigned char> none;
        return rules.MethodCall(dataItem, 'O', unused, object, none);
    }
    case 'M': {
        std::string unused;
        return rules.PropertyPath(dataItem->GetString(kStringData), true, true, unused, object);
    }
    case 'a': {
        std::string name;
        if (dataItem->GetString(kStringData, name) == -1)
            return rules.Fail("表达式中没有定义当前对象名称");
        object = owner.GetObjectByPath(FormatText("%s.%s", "this", name.c_str()));
        return object != nullptr ? CBase::Success : CBase::Failure;
    }
    // Registry values, file contents, server results and constants have text only, so they fail
    // here without a message.
    default:
        return CBase::Failure;
    }
}

std::int32_t CHtmlBase::CalcExtendDataItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                           CExtendData *&item, CExtendData *flowParameters,
                                           CExtendData *localVariables)
{
    item = nullptr;
    if (dataItem == nullptr)
        return Failure;
    // Kind 'O' goes to the parser here along with 'T', although CalcCommonObjectItem turns it
    // down.
    if (IsParserKind(sourceKind) || sourceKind == 'T')
    {
        CParser *parser = GetParser();
        if (parser == nullptr || static_cast<CBase *>(parser) == this)
            return Failure;
        return parser->CalcExtendDataItem(sourceKind, runningFlow, dataItem, item, flowParameters, localVariables);
    }
    // In CalcCommonObjectItem this kind yields at most the parser, so it is refused before an
    // object is fetched.
    if (sourceKind == 'A')
        return Failure;
    CBase *object = nullptr;
    const std::int32_t result =
        CalcObjectItem(sourceKind, runningFlow, dataItem, object, flowParameters, localVariables);
    // A method call can succeed without giving an object. For a data item that is no result, so
    // the success is turned into a failure.
    if (object == nullptr)
        return result == Success ? Failure : result;
    item = dynamic_cast<CExtendData *>(object);
    if (item == nullptr)
    {
        // The object came with a reference for the caller. If it is not a data item nobody
        // receives it, so it is released here; otherwise the same reference goes out through item.
        object->Release();
        return Failure;
    }
    return result;
}

std::int32_t CHtmlBase::CalcBinaryItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                       std::vector<unsigned char> &block, CExtendData *flowParameters,
                                       CExtendData *localVariables)
{
    block.clear();
    if (dataItem == nullptr)
        return Failure;
    CHtmlItemRules rules(*this, runningFlow, flowParameters, localVariables);
    CExtendData *value = nullptr;
    switch (sourceKind)
    {
    case 'H': {
        const std::string name = dataItem->GetString(kParamName);
        if (name.empty())
            return rules.Fail("从局部变量取值的表达式项必须提供变量名称");
        // No property path is walked for bytes: a dotted name is looked up as it stands.
        CExtendData *variable = FindLocalVariable(localVariables, name);
        if (variable == nullptr)
            return rules.Fail(FormatText("没有找到名称为 %s 的局部变量", name.c_str()));
        value = ValueOf(variable);
        break;
    }
    case 'L': {
        std::string unused;
        CBase *none = nullptr;
        // Form 'B' makes the method's output travel as a pointer value whose raw bytes are copied
        // into block.
        return rules.MethodCall(dataItem, 'B', unused, none, block);
    }
    case 'J':
        if (ValueOf(dataItem) == nullptr)
            rules.Fail("没有提供要调用的系统函数号");
        return Failure;
    // File contents and database scalars are offered as text only, so no bytes are fetched for
    // them.
    case 'W':
    case 'X':
        return Failure;
    default:
        value = ValueOf(dataItem);
        break;
    }
    if (value != nullptr && value->GetValueData() != nullptr)
        block.assign(value->GetValueData(), value->GetValueData() + value->GetValueLength());
    return Failure;
}

std::int32_t CHtmlBase::EvaluateNestedSections(CExtendData *section, std::int32_t itemID, std::int32_t sectionID)
{
    // Keeps the first code that was not Success. Later sections are still evaluated after it, but
    // their texts are no longer stored.
    std::int32_t firstFailure = Success;
    // Depth first by an explicit stack of (holder, child section), so that a deep tree from a format cannot
    // exhaust the call stack.
    std::vector<std::pair<CExtendData *, RefPtr<CExtendData>>> pending;
    // Children are added in order and then only the newly added stretch is reversed, so the first
    // child lies on top. With children A and B, A is popped first, and its own children go above
    // B, which keeps the order of the tree. A null or plain item adds nothing.
    auto pushChildren = [&pending](CExtendData *holder) {
        const std::size_t first = pending.size();
        for (int index = 0; holder != nullptr && holder->IsSection() && index < holder->GetChildCount(); ++index)
        {
            RefPtr<CExtendData> child = AdoptRef(holder->GetChildAt(index));
            if (child && child->IsSection())
                pending.emplace_back(holder, child);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    };
    // Keeps the tree alive while expressions run, since the holders on the stack are plain
    // pointers into it.
    RefPtr<CExtendData> root = KeepRef(section);
    pushChildren(root.Get());
    while (!pending.empty())
    {
        // Moved out before the entry is popped, so the child stays held while its own children are
        // pushed and the vector may move its storage.
        auto [holder, child] = std::move(pending.back());
        pending.pop_back();
        if (child->GetID() == sectionID)
        {
            std::string text;
            std::int32_t type = 0;
            // Evaluated without a flow, parameters or local variables, so expressions that depend
            // on those find none here.
            const std::int32_t code = EvaluateExpression(child.Get(), nullptr, text, type, nullptr, nullptr);
            if (code != Success && firstFailure == Success)
                firstFailure = code;
            // The text goes into the section that contains the expression, beside it. Texts stored
            // before a failure stay in place. Adding an item to the holder does not disturb the
            // walk, because its child sections were collected earlier.
            if (firstFailure == Success)
                holder->SetString(itemID, text);
        }
        // An evaluated section is searched as well, so matching sections nested inside it are
        // worked out after it.
        pushChildren(child.Get());
    }
    return firstFailure;
}
