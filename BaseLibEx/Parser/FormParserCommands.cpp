// The form's script commands (new, save, delete, permission set-up), its start-up, the question asked
// when a changed embedded form is left, and the form's SELECT text.
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLibEx/Parser/FormParser.h"

#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HttpClient/TempTrans.h"
#include "BaseLibEx/Parser/FormParserShared.h"

#include <QCoreApplication>
#include <QThread>

using namespace formparser;

namespace
{
// The form's commands show and store values through the page's controls, which live on the page's thread.
bool OnPageThread()
{
    // Without an application object there is no page thread to compare with, and the answer is
    // false, so the commands are refused then as well.
    QCoreApplication *application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}
} // namespace

// Checks the thread for the seven form commands before any of them runs, then dispatches by name
// without regard to case. Names it does not know go on to CFormatViewParser, with no thread check
// here. A new command that touches controls belongs in the list below as well as in the dispatch.
std::int32_t CFormParser::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                       CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                       CBase *runningFlow)
{
    const char *const commands[] = {"NewForm",
                                    "SaveForm",
                                    "DeleteForm",
                                    "SetupRecordCtrlPermission",
                                    "SetupRecordRWPermission",
                                    "SetupRecordReadPermission",
                                    "SetupRecordDownPermission"};
    for (const char *command : commands)
        if (EqualsNoCase(methodName, command) && !OnPageThread())
        {
            SetErrorMessage("表单命令只能在页面的线程上执行：" + methodName);
            return -1;
        }
    if (EqualsNoCase(methodName, "NewForm"))
        return NewForm(parameters, flowParameters, localVariables, runningFlow);
    if (EqualsNoCase(methodName, "SaveForm"))
        return SaveForm(caller, flowParameters, localVariables, flag, runningFlow);
    if (EqualsNoCase(methodName, "DeleteForm"))
        return DeleteForm();
    // The position in this array is the permission type handed to SetupRecordPermission:
    // "SetupRecordReadPermission" stands at index 2 and calls it with 2. Reordering the names
    // would open the rules of another type, and the loop bound must match the array's length.
    const char *const setups[] = {"SetupRecordCtrlPermission", "SetupRecordRWPermission", "SetupRecordReadPermission",
                                  "SetupRecordDownPermission"};
    for (int type = 0; type < 4; ++type)
        if (EqualsNoCase(methodName, setups[type]))
            return SetupRecordPermission(type);
    return CFormatViewParser::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                           runningFlow);
}

// The mode is reset before the base class starts up, so code run from there finds 'E' and not the
// letter of an earlier run.
void CFormParser::Initialize()
{
    m_mode = 'E';
    CFormatViewParser::Initialize();
}

// Loads the record, then creates the controls, then shows the values, so that UpdateControls finds
// both sides ready. The first call names CPageParser directly and so bypasses whatever
// CFormatViewParser would do at this point.
void CFormParser::InitParameters()
{
    CPageParser::InitParameters();
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return;
    // A form already entering a new record must not have its fields replaced by a stored one.
    if (m_mode != 'N')
    {
        // Load type 'C' leaves the form without a record at start-up; any other letter loads one,
        // and so does a format that states none, through the default 'A'.
        char loadType = 'A';
        if (const RefPtr<CExtendData> section = AdoptRef(format->FindChild(DataItem::DataDictionarySection)))
            section->GetChar(kLoadType, loadType, 'A');
        if (loadType != 'C')
            LoadForm();
    }
    // Controls are made once: a window that already has some keeps them, and one of type 'P' gets
    // none here.
    if (GetControlCount() == 0 && GetWndType() != 'P')
    {
        // A format lists its controls as the entries of a ControlSection; formats written for a plain
        // window put them straight into the format, and both are read.
        CExtendDataArray sections;
        format->CollectChildren(kControlSection, sections);
        for (const RefPtr<CExtendData> &section : sections)
        {
            CExtendDataArray entries;
            section->CollectChildren(kControlSection, entries);
            // A section with no nested entries is taken as a control itself. One section holding
            // three entries and three flat sections therefore both lead to three candidates.
            if (entries.empty())
                entries.push_back(section);
            for (const RefPtr<CExtendData> &item : entries)
            {
                std::string id;
                int type = 0;
                // An entry must give both an ID and a type; one that lacks either is passed over
                // without an error.
                if (item->GetString(DataItem::ctrlID, id) == 0 && item->GetInt(DataItem::ctrlType, type, 0) == 0)
                    CreateControl(item.Get());
            }
        }
    }
    UpdateControls(0);
}

// The result of LoadForm is dropped, so a filter that matches no record, or several, does not make
// the filter change itself fail.
std::int32_t CFormParser::OnFilterChanged()
{
    LoadForm();
    return 0;
}

// The ID is read from the master table section within the format's dictionary section; a missing
// or empty ID ends here and GetDataDict is not asked.
CDataDict *CFormParser::GetMasterDataDict()
{
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return nullptr;
    std::string id;
    if (format->GetStringByPath(id, DataItem::DataDictionarySection, DataItem::MasterTableSection,
                                DataItem::formatID) != 0 ||
        id.empty())
        return nullptr;
    return GetDataDict(id, 0);
}

// Gives each record field a starting text from the first source that applies: the caller's record,
// the default value in the field's definition, or the field's own expression. If the caller names
// just City, City takes the caller's expression while the other fields take their defaults. No
// stored record is read and nothing is sent; the row is written when SaveForm finds mode 'N'.
std::int32_t CFormParser::NewForm(CExtendData *callRecord, CExtendData *flowParameters, CExtendData *localVariables,
                                  CBase *runningFlow)
{
    m_mode = 'N';
    CExtendDataArray given;
    if (CExtendData *first = GetCallParameter(0, callRecord))
    {
        CBase *object = nullptr;
        first->GetObject(DataItem::fieldValue, object, nullptr);
        auto *holder = dynamic_cast<CExtendData *>(object);
        // The first call parameter may carry the record as an object in its value or be the holder
        // itself; both forms are accepted.
        CExtendData *source = holder != nullptr ? holder : first;
        if (const RefPtr<CExtendData> record = AdoptRef(source->FindChild(DataItem::RecordValue)))
            record->CollectByPath(given, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
    }
    for (const NamedValue &entry : GetRecordFields())
    {
        CExtendData *field = entry.second.Get();
        RefPtr<CExtendData> expression;
        bool named = false;
        for (const RefPtr<CExtendData> &candidate : given)
        {
            const std::string name = candidate->GetString(DataItem::fieldName);
            if (!name.empty() && EqualsNoCase(name, entry.first))
            {
                expression = AdoptRef(candidate->FindChild(DataItem::ExpressionSection));
                // Being named is enough: a field the caller lists without an expression is emptied
                // and does not fall back to its default.
                named = true;
                break;
            }
        }
        if (!named)
        {
            const RefPtr<CExtendData> definition = AdoptRef(field->FindChild(DataItem::FieldValueSection));
            if (definition)
                expression = AdoptRef(definition->FindChild(DataItem::DefaultValueSection));
            if (!expression)
                expression = AdoptRef(field->FindChild(DataItem::ExpressionSection));
        }
        std::string text;
        if (expression)
        {
            std::int32_t type = 0;
            // An expression that fails leaves its field empty, and the remaining fields are still
            // filled.
            if (EvaluateExpression(expression.Get(), runningFlow, text, type, flowParameters, localVariables) == -1)
                text.clear();
        }
        // The shown, the new and the old value all start from the same text, so nothing of the
        // previous record remains in any of them.
        for (int id : {static_cast<int>(DataItem::fieldValue), static_cast<int>(DataItem::newValue),
                       static_cast<int>(DataItem::oldValue)})
            field->SetString(id, text);
    }
    UpdateControls(0);
    return 0;
}

std::vector<RefPtr<CHtmlCtrl>> CFormParser::GetFormControls()
{
    std::vector<RefPtr<CHtmlCtrl>> controls;
    for (int index = 0; index < GetControlCount(); ++index)
        controls.push_back(KeepRef(GetControlAt(index)));
    return controls;
}

// Has the controls write their content back, then inserts or updates according to the mode. In
// mode 'E' there is no record, so nothing is sent and the result is 0. After a successful insert
// the mode turns from 'N' to 'R', so the next save updates the row and does not insert it twice;
// after a failure the mode stays and the same kind of save can be repeated.
std::int32_t CFormParser::SaveForm(CBase *caller, CExtendData *flowParameters, CExtendData *localVariables,
                                   std::int32_t flag, CBase *runningFlow)
{
    // GetFormControls is virtual, so an embedded form hands over its own controls here. The
    // returned list holds references, which keep the controls alive while their SaveContent runs.
    for (const RefPtr<CHtmlCtrl> &control : GetFormControls())
    {
        if (control->InvokeMethod(caller, "SaveContent", nullptr, flowParameters, localVariables, flag, runningFlow) ==
            -1)
        {
            // One control that cannot store its content stops the save before anything is sent,
            // and its message becomes the form's.
            std::string message;
            control->TakeErrorMessage(message);
            SetErrorMessage(message);
            return -1;
        }
    }
    std::int32_t result = 0;
    if (m_mode == 'N')
        result = SaveNewForm();
    else if (m_mode == 'R')
        result = SaveExistingForm();
    if (result == 0 && m_mode != 'E')
        m_mode = 'R';
    return result;
}

// Deletes the master row and the related rows in the order in which the format lists its tables; a
// format that lists none deletes just the master row. The result starts as failure and turns to 0
// only when the server has accepted a delete, so a format whose tables are all skipped reports -1.
std::int32_t CFormParser::DeleteForm()
{
    // A new record has no stored row to delete, so the command drops the entry by loading the
    // stored record again.
    if (m_mode == 'N')
        return LoadForm();
    CDataDict *master = GetMasterDataDict();
    CExtendData *format = GetCtrlFormat();
    if (master == nullptr || format == nullptr)
        return -1;
    // Without a key the server would be asked to delete every row: nothing is sent then.
    std::string condition;
    // Both tests are needed, because KeyCondition also succeeds with an empty text when the
    // dictionary yields no usable key.
    if (KeyCondition(master, *this, false, condition) != 0 || condition.empty())
    {
        SetErrorMessage("表单记录没有主键值，不能删除");
        return -1;
    }
    CExtendDataArray tables;
    CollectTables(format, tables);
    std::int32_t result = -1;
    std::string failure;
    const auto deleteMaster = [&]() {
        RefPtr<CExtendDataSection> request = MakeRef<CExtendDataSection>();
        request->SetID(DataItem::RootSection);
        request->AddStringItem(DataItem::dataDictionaryID, master->GetName().c_str());
        request->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
        RefPtr<CExtendDataSection> reply;
        if (SendForm(kDeleteFormPage, request.Get(), reply) == -1)
        {
            failure = GetErrorMessage();
            return;
        }
        // The event is built and given its key while the record fields still hold their values;
        // the loop below empties them, and only then are the listeners told and the controls
        // refreshed.
        const RefPtr<CExtendData> event = NewRecordEvent(master);
        AddPrimaryKey(master, event.Get(), false);
        for (const NamedValue &entry : GetRecordFields())
            entry.second->SetString(DataItem::fieldValue, std::string());
        OnRecordDeleted(kChangeHere, this, this, event.Get());
        UpdateControls(0);
        result = 0;
    };
    if (tables.empty())
        deleteMaster();
    for (const RefPtr<CExtendData> &table : tables)
    {
        const std::string ruid = table->GetString(DataItem::RUID);
        if (EqualsNoCase(ruid, kMasterTable))
        {
            deleteMaster();
            continue;
        }
        const std::string dictionaryID = table->GetString(DataItem::dataDictionaryID);
        CDataDict *relation = GetDataDict(dictionaryID, 0);
        // A table is left alone when its dictionary cannot be had or when the master dictionary
        // defines no relation under this RUID, since no condition could be built for it.
        if (relation == nullptr || master->FindRelationTable(ruid) == nullptr)
            continue;
        std::string relationCondition;
        // An empty condition would address the whole related table, so it is treated like a failed
        // one and the loop moves on to the next table.
        if (RelationCondition(master, relation, ruid, relationCondition) != 0 || relationCondition.empty())
        {
            failure = "关联表记录没有关联字段的值，不能删除";
            continue;
        }
        RefPtr<CExtendDataSection> request = MakeRef<CExtendDataSection>();
        request->SetID(DataItem::RootSection);
        request->AddStringItem(DataItem::dataDictionaryID, dictionaryID.c_str());
        request->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, relationCondition.c_str());
        RefPtr<CExtendDataSection> reply;
        if (SendForm(kDeleteFormPage, request.Get(), reply) == -1)
            failure = GetErrorMessage();
        else
            result = 0;
    }
    if (!failure.empty())
        SetErrorMessage(failure);
    return result;
}

// Builds the condition for the related rows from the master's field values. If the relation ties
// column OrderID to the form field ID and that field's literal is 15, the text is "OrderID=15";
// several pairs are joined with AND. Columns the related dictionary does not know are passed over,
// so the result can be 0 with an empty condition and the caller has to test for that.
std::int32_t CFormParser::RelationCondition(CDataDict *master, CDataDict *relation, const std::string &ruid,
                                            std::string &condition)
{
    condition.clear();
    CExtendData *definition = master->FindRelationTable(ruid);
    if (definition == nullptr)
        return -1;
    CExtendDataArray properties;
    CollectFieldProperties(definition, properties);
    for (const RefPtr<CExtendData> &property : properties)
    {
        const std::string column = property->GetString(DataItem::relationField);
        const char type = FieldTypeOf(relation, column);
        if (type == 0)
            continue;
        std::string value;
        GetRecordFieldValue(property->GetString(DataItem::fieldName), value);
        // A value that cannot be written as a literal of the column's type fails the whole
        // condition, because leaving the column out would match more rows.
        if (!ToLiteral(type, value))
            return -1;
        condition += (condition.empty() ? "" : " AND ") + column + "=" + value;
    }
    return 0;
}

std::int32_t CFormParser::OnLeaveForm()
{
    // The active control gives up the focus first so that its pending input reaches the record;
    // otherwise the test below could miss the last edit.
    if (CHtmlCtrl *active = GetActiveControl())
        active->SetFocus(0);
    if (IsRecordModified() == 0)
        return 0;
    // 'A' saves without asking, 'C' saves if the user agrees, and any other letter, including the
    // default 'N', lets the user leave with the changes unsaved and returns 0.
    char respond = 'N';
    if (CExtendData *format = GetCtrlFormat())
        if (const RefPtr<CExtendData> section = AdoptRef(format->FindChild(DataItem::DataDictionarySection)))
            section->GetChar(kRespondChange, respond, 'N');
    // The save goes through the virtual InvokeMethod, so an embedded form first collects what was
    // typed into its controls. A result of -1 reaches ConfirmLeaveForm, which then refuses to
    // leave.
    if (respond == 'A')
        return InvokeMethod(this, "SaveForm", nullptr, nullptr, nullptr, 0, nullptr);
    if (respond == 'C' && Confirm("保单内容发生变化，是否保存？") != 0)
        return InvokeMethod(this, "SaveForm", nullptr, nullptr, nullptr, 0, nullptr);
    return 0;
}

// Uses the SELECT text stored in the format, or else puts one together from the format's field
// names and the master table. The condition comes from the record's key when byKey is set and from
// the form's filter otherwise. Fields Name and City, table T and filter "ID=5" give "SELECT
// Name,City FROM T WHERE ID=5". An empty filter adds no WHERE, so the query then covers the whole
// table.
std::int32_t CFormParser::BuildSelectSQL(std::string &sql, int byKey)
{
    sql.clear();
    CExtendData *format = GetCtrlFormat();
    const RefPtr<CExtendData> section =
        AdoptRef(format != nullptr ? format->FindChild(DataItem::DataDictionarySection) : nullptr);
    if (!section)
        return -1;
    CDataDict *master = GetMasterDataDict();
    if (master == nullptr)
    {
        SetErrorMessage("表单设置了不存在的数据字典");
        return -1;
    }
    section->GetString(DataItem::SQL, sql);
    if (!sql.empty())
    {
        // The marker "_no_" and a SELECT with nothing between its two blanks are handed back
        // unchanged with result 0, so a caller must expect text that is not a runnable query.
        if (EqualsNoCase(sql, "_no_") || sql.rfind("SELECT  FROM", 0) == 0)
            return 0;
        std::string condition;
        if (byKey != 0)
        {
            if (KeyCondition(master, *this, false, condition) != 0)
            {
                SetErrorMessage("表单的主键值不符合字段的类型");
                return -1;
            }
        }
        else if (GetRecordFilter(condition) != 0)
            return -1;
        // The condition is put at the very end, so a stored text must not bring its own WHERE or
        // ORDER BY.
        if (!condition.empty())
            sql += " WHERE " + condition;
        return 0;
    }
    std::string fields;
    CExtendDataArray definitions;
    format->CollectByPath(definitions, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
    for (const RefPtr<CExtendData> &definition : definitions)
    {
        const std::string name = definition->GetString(DataItem::fieldName);
        // Definitions without a field name are left out, so no stray comma gets into the list.
        if (!name.empty())
            fields += (fields.empty() ? "" : ",") + name;
    }
    if (fields.empty())
    {
        SetErrorMessage("没有设置从数据表取值的字段名");
        return -1;
    }
    std::string condition;
    if (byKey != 0)
    {
        if (KeyCondition(master, *this, false, condition) != 0)
        {
            SetErrorMessage("表单的主键值不符合字段的类型");
            return -1;
        }
    }
    else if (GetRecordFilter(condition) != 0)
        return -1;
    sql = "SELECT " + fields + " FROM " + master->GetTableName();
    if (!condition.empty())
        sql += " WHERE " + condition;
    return 0;
}

// Sends one request through a client made for this call. Any page other than add and update ends
// up as a delete, so a new kind of page needs its own branch before the last one.
std::int32_t CFormParser::SendForm(int page, CExtendDataSection *request, RefPtr<CExtendDataSection> &reply)
{
    CTempTrans client(GetDesktopRegKey(), GetDesktopID());
    CExtendDataSection *answer = nullptr;
    std::int32_t result = -1;
    if (page == kAddFormPage)
        result = client.AddForm(request, answer);
    else if (page == kUpdateFormPage)
        result = client.UpdateForm(request, answer);
    else
        result = client.DeleteForm(request);
    // Takes over ownership of the answer, also when the call failed. A delete yields no answer, so
    // reply is null afterwards, whatever it held before.
    reply = AdoptRef(answer);
    if (result == -1)
    {
        // The reason is moved to the form because the client that holds it ends with this call;
        // DeleteForm reads it back through GetErrorMessage.
        std::string message;
        client.TakeErrorMessage(message);
        SetErrorMessage(message);
    }
    return result;
}
