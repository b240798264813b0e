// Change propagation: the parameters and record fields whose expressions read what changed are evaluated
// again until nothing changes (a bounded number of passes), applied with their old values recorded for a
// rollback, and reported to the parent page of a sub-window page.
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlDOM/ChangedControlItem.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "Platform/AsciiCase.h"

namespace
{
// Entries with this id pair a control id (ctrlID) with an item name (stringData).
// ExpressionDependsOn reads them to see what changed, and NotifyParentOfOutputs builds them to
// tell a parent page about this page's outputs, so both sides have to keep the same layout.
constexpr int kControlDataSection = 70002;
constexpr int kFilterSection = 23014;

// Names compare without case, matching the pending tables, whose keys are lower-cased. The name
// lists grow across passes and may hold a name twice, which does not alter the answer.
bool Contains(const std::vector<std::string> &names, const std::string &name)
{
    for (const std::string &entry : names)
        if (EqualsNoCase(entry, name))
            return true;
    return false;
}

// Values of these two base types are held as objects and have to travel through GetObject and
// SetObject; the rest are handled as text. Each copy of a parameter value in this propagation
// chooses its path by this test.
bool IsObjectType(int baseType)
{
    return baseType == BaseType::BasePtr || baseType == BaseType::Section;
}

RefPtr<CExtendData> NewSection(int id)
{
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(id);
    return section;
}

// The fieldName texts of a name list's FieldValueSection entries; none for a null list.
std::vector<std::string> FieldNames(CExtendData *list)
{
    std::vector<std::string> names;
    if (list == nullptr)
        return names;
    CExtendDataArray entries;
    list->CollectChildren(DataItem::FieldValueSection, entries);
    for (const RefPtr<CExtendData> &entry : entries)
        names.push_back(entry->GetString(DataItem::fieldName));
    return names;
}

// Copies the value item of one id from a section into another item id of a target.
void CopyValue(CExtendData *from, int fromID, CExtendData *to, int toID, bool asObject)
{
    if (asObject)
    {
        // Starts as null, so a source that leaves it untouched hands null to SetObject instead of
        // an undefined pointer.
        CBase *object = nullptr;
        from->GetObject(fromID, object, nullptr);
        to->SetObject(toID, object);
    }
    else
        to->SetString(toID, from->GetString(fromID));
}
} // namespace

// Walks the expression tree depth first and stops at the first match. The test looks at the
// children of the given node, not at the node itself, and a null expression depends on nothing.
// Plain items are skipped, since only a section can hold a reference or further nesting.
bool CPageParser::ExpressionDependsOn(CExtendData *expression, CExtendData *changed,
                                      const std::vector<std::string> &parameters,
                                      const std::vector<std::string> &fields)
{
    if (expression == nullptr)
        return false;
    CExtendDataArray children;
    expression->CollectAllChildren(children);
    for (const RefPtr<CExtendData> &child : children)
    {
        if (!child->IsSection())
            continue;
        if (child->GetID() == DataItem::FieldProperty)
        {
            char kind = '0';
            child->GetChar(DataItem::parameterType, kind, '0');
            // Kind 'D' names a page parameter and kind 'P' a record field, each checked against
            // its own list, so a parameter and a field that share a name are not mixed up.
            if (kind == 'D' && Contains(parameters, child->GetString(DataItem::paramName)))
                return true;
            if (kind == 'P' && Contains(fields, child->GetString(DataItem::fieldName)))
                return true;
            // Control items are tested whatever the kind is. A null list means that no control
            // changed and only the two name lists count, as when a caller starts from changed
            // parameters or fields.
            if (changed != nullptr)
            {
                CExtendDataArray items;
                changed->CollectChildren(kControlDataSection, items);
                for (const RefPtr<CExtendData> &item : items)
                    if (ReadsChangedControlItem(child.Get(), item.Get()))
                        return true;
            }
        }
        // A reference may itself contain nested sections, so the descent also goes into a
        // FieldProperty section that did not match.
        if (ExpressionDependsOn(child.Get(), changed, parameters, fields))
            return true;
    }
    return false;
}

// One pass over a work list. Each entry whose expression reads something in the lists or in the
// changed control items is evaluated again, its new value stored in the entry and its name added
// to changedNames. Returns 1 when a text or object value changed, otherwise 0. An expression that
// fails to evaluate leaves its entry's value as it was and does not end the pass.
std::int32_t CPageParser::RecalcDependentValues(CExtendData *work, const std::vector<std::string> &parameters,
                                                const std::vector<std::string> &fields, CExtendData *changed,
                                                std::vector<std::string> &changedNames, bool parameterList)
{
    if (work == nullptr)
        return 0;
    int noted = 0;
    CExtendDataArray children;
    work->CollectAllChildren(children);
    for (const RefPtr<CExtendData> &child : children)
    {
        // FindChild hands over a reference, which AdoptRef takes so that it is released on each
        // way out of the iteration.
        const RefPtr<CExtendData> expression = AdoptRef(child->FindChild(DataItem::ExpressionSection));
        if (!expression || !ExpressionDependsOn(expression.Get(), changed, parameters, fields))
            continue;
        int baseType = BaseType::String;
        child->GetCharAsInt(DataItem::int1Data, baseType, BaseType::String);
        const std::string name = child->GetString(DataItem::fieldName);
        if (baseType == BaseType::BasePtr)
        {
            CBase *object = nullptr;
            if (EvaluateObjectExpression(expression.Get(), nullptr, object, nullptr, nullptr) != 0)
                continue;
            CBase *current = nullptr;
            child->GetObject(DataItem::fieldValue, current, nullptr);
            // Objects are compared by identity, not by content: a different object counts as a
            // change even if it holds the same data.
            if (object != current)
            {
                child->SetObject(DataItem::fieldValue, object);
                changedNames.push_back(name);
                noted = 1;
            }
            // The evaluation gave this function a reference of its own, which is dropped once the
            // entry has been set. The pointer read from the entry above is only borrowed and must
            // not be released.
            if (object != nullptr)
                object->Release();
            continue;
        }
        if (baseType == BaseType::Section)
        {
            // The result goes into a new section on each pass and is not noted as a change.
            // Comparing it by identity would differ every time, so a dependent section value would
            // keep the caller's loop going up to its pass limit.
            RefPtr<CExtendData> section = NewSection(DataItem::RootSection);
            if (EvaluateExpressionToSection(expression.Get(), nullptr, section.Get(), nullptr, nullptr) == 0)
                child->SetObject(DataItem::fieldValue, section.Get());
            continue;
        }
        std::string text;
        std::int32_t type = 0;
        // Both 0 and 1 come with a usable text; other results leave the entry alone.
        const std::int32_t result = EvaluateExpression(expression.Get(), nullptr, text, type, nullptr, nullptr);
        if (result != 0 && result != 1)
            continue;
        if (text != child->GetString(DataItem::fieldValue))
        {
            // The text goes into the entry and also into the pending table under its lower-case
            // name. Expressions evaluated later, even in this same pass, then read the new value
            // although the page's stored one is still unchanged.
            child->SetString(DataItem::fieldValue, text);
            (parameterList ? m_pendingParameters : m_pendingFields)[platform::LowerAscii(name)] = text;
            changedNames.push_back(name);
            noted = 1;
        }
    }
    return noted;
}

// Works on copies of the values that have an expression, so the page's own parameters and fields
// stay untouched until the caller applies the result. Returns 0 with the net changes, where a list
// stays null if nothing in it changed, or -1 with both lists null when the values do not settle.
std::int32_t CPageParser::CollectDependentChanges(RefPtr<CExtendData> &recordChanges,
                                                  RefPtr<CExtendData> &parameterChanges, CExtendData *changedParameters,
                                                  CExtendData *changedFields, CExtendData *changed)
{
    recordChanges.Reset();
    parameterChanges.Reset();
    RefPtr<CExtendData> fieldWork = NewSection(DataItem::FieldValueSection);
    for (const NamedValue &entry : m_recordFields)
    {
        const RefPtr<CExtendData> expression = AdoptRef(entry.second->FindChild(DataItem::ExpressionSection));
        if (!expression)
            continue;
        CExtendData *child = fieldWork->AddSection(DataItem::FieldValueSection);
        child->SetString(DataItem::fieldName, entry.first);
        child->SetString(DataItem::fieldValue, entry.second->GetString(DataItem::newValue));
        // The starting value is kept beside the working one. The working value may change in
        // several passes, while this one stays fixed for the final comparison and for the caller's
        // rollback.
        child->SetString(DataItem::oldValue, entry.second->GetString(DataItem::newValue));
        child->AddChild(expression.Get());
    }
    RefPtr<CExtendData> parameterWork = NewSection(DataItem::FieldValueSection);
    for (const NamedValue &entry : m_parameters)
    {
        const RefPtr<CExtendData> expression = AdoptRef(entry.second->FindChild(DataItem::ExpressionSection));
        if (!expression)
            continue;
        CExtendData *child = parameterWork->AddSection(DataItem::FieldValueSection);
        int baseType = BaseType::String;
        // The base type is carried over only when the parameter has one; an entry without it is
        // read as a string by the later steps. It has to be known before the values are copied,
        // because it decides between object and text.
        if (entry.second->GetCharAsInt(DataItem::int1Data, baseType, BaseType::String) == 0)
            SetInt1Item(child, DataItem::int1Data, baseType);
        child->SetString(DataItem::fieldName, entry.first);
        CopyValue(entry.second.Get(), DataItem::newValue, child, DataItem::fieldValue, IsObjectType(baseType));
        CopyValue(entry.second.Get(), DataItem::newValue, child, DataItem::oldValue, IsObjectType(baseType));
        child->AddChild(expression.Get());
    }

    // Values found in one pass are read by the next through the pending table, and what changed in one
    // pass is what the next pass tests against.
    m_pendingParameters.clear();
    m_pendingFields.clear();
    m_collecting = true;
    std::vector<std::string> parameterNames = FieldNames(changedParameters);
    std::vector<std::string> fieldNames = FieldNames(changedFields);
    std::int32_t result = 0;
    int pass = 0;
    for (;; ++pass)
    {
        // Passes 0 to 63 may run, and the last of them has to find nothing new. This ends cycles
        // such as A = B + 1 with B = A + 1, which would grow for ever.
        if (pass == kMaxDependencyPasses)
        {
            SetErrorMessage("相关数据的计算没有稳定的结果");
            result = -1;
            break;
        }
        std::vector<std::string> fieldsNow;
        std::vector<std::string> parametersNow;
        // Example: control C changes, field A reads C and parameter B is A + 1. Pass 0 turns A
        // from 1 to 3 and notes it, but B is not yet seen as dependent. Pass 1 finds A still 3 and
        // turns B from 2 to 4. Pass 2 finds no change and the loop ends.
        const std::int32_t c1 =
            RecalcDependentValues(fieldWork.Get(), parameterNames, fieldNames, changed, fieldsNow, false);
        const std::int32_t c2 =
            RecalcDependentValues(parameterWork.Get(), parameterNames, fieldNames, changed, parametersNow, true);
        if (c1 == -1 || c2 == -1)
        {
            result = -1;
            break;
        }
        if (c1 == 0 && c2 == 0)
            break;
        // The names are added only after both lists were worked through, and earlier names stay
        // in. A value that changed once is therefore tested against in every later pass, so its
        // dependents are evaluated again until they hold still.
        fieldNames.insert(fieldNames.end(), fieldsNow.begin(), fieldsNow.end());
        parameterNames.insert(parameterNames.end(), parametersNow.begin(), parametersNow.end());
    }
    // Collecting ends before the result is looked at, so success and failure both leave
    // expressions reading the stored values again.
    m_collecting = false;
    m_pendingParameters.clear();
    m_pendingFields.clear();
    if (result == -1)
        return -1;

    CExtendDataArray fieldChildren;
    fieldWork->CollectAllChildren(fieldChildren);
    for (const RefPtr<CExtendData> &child : fieldChildren)
    {
        // Only the net effect counts: a field that went from 1 to 3 and back to 1 during the
        // passes is not reported.
        if (child->GetString(DataItem::fieldValue) == child->GetString(DataItem::oldValue))
            continue;
        if (!recordChanges)
            recordChanges = NewSection(DataItem::FieldValueSection);
        CExtendData *entry = recordChanges->AddSection(DataItem::FieldValueSection);
        entry->SetString(DataItem::fieldName, child->GetString(DataItem::fieldName));
        entry->SetString(DataItem::fieldValue, child->GetString(DataItem::fieldValue));
        entry->SetString(DataItem::oldValue, child->GetString(DataItem::oldValue));
    }
    CExtendDataArray parameterChildren;
    parameterWork->CollectAllChildren(parameterChildren);
    for (const RefPtr<CExtendData> &child : parameterChildren)
    {
        if (child->GetString(DataItem::fieldValue) == child->GetString(DataItem::oldValue))
            continue;
        if (!parameterChanges)
            parameterChanges = NewSection(DataItem::FieldValueSection);
        int baseType = BaseType::String;
        child->GetCharAsInt(DataItem::int1Data, baseType, BaseType::String);
        CExtendData *entry = parameterChanges->AddSection(DataItem::FieldValueSection);
        SetInt1Item(entry, DataItem::int1Data, baseType);
        entry->SetString(DataItem::fieldName, child->GetString(DataItem::fieldName));
        CopyValue(child.Get(), DataItem::fieldValue, entry, DataItem::fieldValue, IsObjectType(baseType));
        CopyValue(child.Get(), DataItem::oldValue, entry, DataItem::oldValue, IsObjectType(baseType));
    }
    return 0;
}

// Starts from changed control items alone, hence the two null name lists. The recalculated values
// are applied first, then the parent is told, and last a data reload may be queued. Returns -1
// when the values do not settle, with nothing applied; otherwise the parent notification's result.
std::int32_t CPageParser::OnParametersChanged(CParser *source, CBase *other, CExtendData *changed,
                                              CTransaction *transaction, std::int32_t kind)
{
    RefPtr<CExtendData> recordChanges;
    RefPtr<CExtendData> parameterChanges;
    if (CollectDependentChanges(recordChanges, parameterChanges, nullptr, nullptr, changed) == -1)
        return -1;
    if (recordChanges)
    {
        RefPtr<CExtendData> rollback = NewSection(DataItem::FieldValueSection);
        CExtendDataArray children;
        recordChanges->CollectAllChildren(children);
        for (const RefPtr<CExtendData> &child : children)
        {
            const std::string name = child->GetString(DataItem::fieldName);
            CExtendData *entry = rollback->AddSection(DataItem::FieldValueSection);
            entry->SetString(DataItem::fieldName, name);
            // In a rollback entry fieldValue holds the value from before the change, because
            // RestoreValues writes back exactly that item. For a field going from 1 to 3, the
            // entry carries 1.
            entry->SetString(DataItem::fieldValue, child->GetString(DataItem::oldValue));
            if (CExtendData *field = FindRecordField(name))
            {
                // Both items take the computed value, so newValue and oldValue are equal
                // afterwards and the recalculation leaves no difference between them.
                field->SetString(DataItem::newValue, child->GetString(DataItem::fieldValue));
                field->SetString(DataItem::oldValue, child->GetString(DataItem::fieldValue));
            }
        }
        if (transaction != nullptr)
            transaction->AddRollbackOperation(this, rollback.Get(), kRestoreRecordFields);
    }
    if (parameterChanges)
    {
        RefPtr<CExtendData> rollback = NewSection(DataItem::FieldValueSection);
        CExtendDataArray children;
        parameterChanges->CollectAllChildren(children);
        for (const RefPtr<CExtendData> &child : children)
        {
            const std::string name = child->GetString(DataItem::fieldName);
            int baseType = BaseType::String;
            child->GetCharAsInt(DataItem::int1Data, baseType, BaseType::String);
            const bool asObject = IsObjectType(baseType);
            CExtendData *entry = rollback->AddSection(DataItem::FieldValueSection);
            entry->SetString(DataItem::fieldName, name);
            SetInt1Item(entry, DataItem::int1Data, baseType);
            CopyValue(child.Get(), DataItem::oldValue, entry, DataItem::fieldValue, asObject);
            // A parameter keeps its value under three ids. They are written together here and in
            // RestoreValues, so a new value and its undoing both reach all three.
            if (CExtendData *parameter = FindParameter(name))
                for (int id : {static_cast<int>(DataItem::fieldValue), static_cast<int>(DataItem::newValue),
                               static_cast<int>(DataItem::oldValue)})
                    CopyValue(child.Get(), DataItem::fieldValue, parameter, id, asObject);
        }
        // Registered before the parent is notified, so that if a page further up fails, whoever
        // owns the transaction can still undo the values already applied here. Without a
        // transaction the changes simply stay.
        if (transaction != nullptr)
            transaction->AddRollbackOperation(this, rollback.Get(), kRestoreParameters);
    }
    const std::int32_t result =
        NotifyParentOfOutputs(source, other, parameterChanges.Get(), recordChanges.Get(), changed, transaction, kind);
    // A reload is only queued on a transaction and only after the parent accepted the change.
    if (result != 0 || transaction == nullptr)
        return result;
    std::string openType;
    std::string rtiRUID;
    GetParameterValue("openType", openType);
    GetParameterValue("rtiRUID", rtiRUID);
    // A page opened with openType "R" (in either case) and a non-empty rtiRUID does not reload its
    // data when its filter's inputs change.
    const bool instantMessage = EqualsNoCase(openType, "R") && !rtiRUID.empty();
    CExtendData *format = GetCtrlFormat();
    if (instantMessage || format == nullptr)
        return result;
    const RefPtr<CExtendData> filter = AdoptRef(format->FindChild(kFilterSection));
    if (filter && ExpressionDependsOn(filter.Get(), changed, {}, {}))
    {
        std::string condition;
        // The condition text itself is not used further; building it shows that the filter
        // evaluates and yields something. The reload waits for the commit, when it comes back
        // through ExecOperation as kReloadData, so a change that is rolled back does not reload.
        if (BuildSqlCondition(filter.Get(), condition, nullptr, nullptr, nullptr, nullptr) == 0 && !condition.empty())
            transaction->AddCommitOperation(this, nullptr, kReloadData);
    }
    return result;
}

// Tells the parent page that a sub-window's outputs may have changed. The parent is called only
// for window letters 'S' and 's' and only when there are parameter changes; otherwise the answer
// is 0, which callers take as success. The status update runs before these tests and so happens in
// every case.
std::int32_t CPageParser::NotifyParentOfOutputs(CParser *, CBase *other, CExtendData *parameterChanges, CExtendData *,
                                                CExtendData *, CTransaction *transaction, std::int32_t kind)
{
    // Status sections follow every change of the page's values.
    SetStatusFlag('W');
    ICtrlParser *parent = CtrlParserOf(GetParentParser());
    const char type = GetWndType();
    if (parent == nullptr || parameterChanges == nullptr || (type != 'S' && type != 's'))
        return 0;
    std::string subWindow;
    GetParameterValue("SubWndID", subWindow);
    CExtendDataArray outputs;
    if (CExtendData *format = GetCtrlFormat())
        format->CollectByPath(outputs, parseritem::ParameterSection, parseritem::OutputSection,
                              parseritem::ParameterSection, -1);
    RefPtr<CExtendData> items;
    if (!subWindow.empty() && !outputs.empty())
    {
        items = NewSection(DataItem::RootSection);
        // Every output parameter the format defines is listed, not just the changed ones. With
        // SubWndID "W1" and outputs Total and Count, the parent gets the pairs W1/Total and
        // W1/Count, and its expressions that read those items are evaluated again.
        for (const RefPtr<CExtendData> &definition : outputs)
        {
            CExtendData *item = items->AddSection(kControlDataSection);
            item->SetString(DataItem::ctrlID, subWindow);
            item->SetString(DataItem::stringData, definition->GetString(DataItem::paramName));
        }
    }
    // This page becomes the source for the parent, which runs its own propagation in the same
    // transaction and may go on to its own parent. The item list is null when SubWndID is empty or
    // no outputs are defined, and the parent is called even then.
    return parent->OnParametersChanged(this, other, items.Get(), transaction, kind);
}

// Entry point for a change without a caller's transaction: it makes one, and the parent's answer
// decides between commit and rollback. A change that this page itself caused is passed on only
// with kind kChangeHere, which keeps it from circling back. A page without parameters has nothing
// to report.
void CPageParser::OnDataChanged(std::int32_t kind, CParser *source, CBase *other, CExtendData *changed)
{
    if ((kind != kChangeHere && (source == this || other == this)) || m_parameters.empty())
        return;
    // Created with no reference: the holder takes the first.
    RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    if (NotifyParentOfOutputs(source, other, changed, nullptr, nullptr, transaction.Get(), kind) == 0)
        transaction->Commit();
    else
        transaction->Rollback();
}

// Undoes what OnParametersChanged applied, from the entries it recorded. It writes the values
// directly and notifies nobody; a parent page that took part recorded its own entries in the same
// transaction. Names that no longer exist on the page are skipped.
void CPageParser::RestoreValues(CExtendData *rollback, bool parameters)
{
    if (rollback == nullptr)
        return;
    CExtendDataArray children;
    rollback->CollectAllChildren(children);
    for (const RefPtr<CExtendData> &child : children)
    {
        const std::string name = child->GetString(DataItem::fieldName);
        if (!parameters)
        {
            if (CExtendData *field = FindRecordField(name))
            {
                field->SetString(DataItem::newValue, child->GetString(DataItem::fieldValue));
                field->SetString(DataItem::oldValue, child->GetString(DataItem::fieldValue));
            }
            continue;
        }
        int baseType = BaseType::String;
        child->GetCharAsInt(DataItem::int1Data, baseType, BaseType::String);
        if (CExtendData *parameter = FindParameter(name))
            for (int id : {static_cast<int>(DataItem::fieldValue), static_cast<int>(DataItem::newValue),
                           static_cast<int>(DataItem::oldValue)})
                CopyValue(child.Get(), DataItem::fieldValue, parameter, id, IsObjectType(baseType));
    }
}

// Carries out the operations that OnParametersChanged queued on a transaction, plus assignment
// between two extend data items. Numbers not handled here go to the base class.
std::int32_t CPageParser::ExecOperation(CExtendData *operand, std::int32_t operation)
{
    switch (operation)
    {
    case kRestoreRecordFields:
        RestoreValues(operand, false);
        return 0;
    case kRestoreParameters:
        RestoreValues(operand, true);
        return 0;
    case kReloadData:
        return OnFilterChanged();
    case CHtmlBase::kAssignSecondToFirst: {
        if (operand == nullptr || !operand->IsSection() || operand->GetChildCount() < 2)
            return -1;
        // The first child is the target and the second the value. Both come with a reference that
        // is adopted, and the count check above guarantees that both exist.
        const RefPtr<CExtendData> first = AdoptRef(operand->GetChildAt(0));
        const RefPtr<CExtendData> second = AdoptRef(operand->GetChildAt(1));
        return first->Assign(second.Get());
    }
    default:
        return CParser::ExecOperation(operand, operation);
    }
}

namespace
{
// Decides whether a record event goes up. An event from the parent never does, one of kind
// kChangeHere always does, and any other kind only if this page is neither its source nor its
// other party, so that a page does not send on an event that it started.
bool ForwardsRecordEvent(CPageParser *parser, std::int32_t kind, CParser *source, CBase *other)
{
    return kind != CPageParser::kChangeFromParent &&
           (kind == CPageParser::kChangeHere || (source != parser && other != parser));
}
} // namespace

std::int32_t CPageParser::OnRecordUpdated(std::int32_t kind, CParser *source, CBase *other, CExtendData *record)
{
    ICtrlParser *parent = CtrlParserOf(GetParentParser());
    if (parent == nullptr || !ForwardsRecordEvent(this, kind, source, other))
        return 0;
    Trace("向父解析器发送记录修改事件", std::string(), __LINE__);
    // The kind and source go up unchanged, unlike in NotifyParentOfOutputs, so each page on the
    // way judges the event by where it began. The parent's result is returned; 0 also stands for
    // an event that was not forwarded.
    const std::int32_t result = parent->OnRecordUpdated(kind, source, other, record);
    Trace("向父解析器发送记录修改事件", "完毕", __LINE__);
    return result;
}

std::int32_t CPageParser::OnRecordInserted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record)
{
    ICtrlParser *parent = CtrlParserOf(GetParentParser());
    if (parent == nullptr || !ForwardsRecordEvent(this, kind, source, other))
        return 0;
    // Insertions follow the same forwarding rule as updates, without the trace lines.
    return parent->OnRecordInserted(kind, source, other, record);
}

std::int32_t CPageParser::OnRecordDeleted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record)
{
    ICtrlParser *parent = CtrlParserOf(GetParentParser());
    if (parent == nullptr || !ForwardsRecordEvent(this, kind, source, other))
        return 0;
    return parent->OnRecordDeleted(kind, source, other, record);
}
