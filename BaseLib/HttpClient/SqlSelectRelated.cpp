// The list's answers about related records, its sort-order dialog and its function call section.
#include <array>
#include <map>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/SqlSelect.h"
#include "BaseLib/HttpClient/TableLink.h"
#include "Platform/AsciiCase.h"

namespace
{
// Answers whether records of a linked table fall under the list's current condition, lets the user
// choose sort levels, and builds the call section of a configured function. Both questions about
// links go through LinkQuery, which extends the list's statement with a condition on the link's
// join fields; they use the condition left by the last GetText or BuildRequest, so one of these
// has to run first. The sort dialog writes its result back into the format's master order section,
// where the next GetText picks it up. The function call is built from the format alone and leaves
// the format unchanged.
constexpr int kFunctionSection = 85120;
constexpr int kParameterSection = 85010;
constexpr int kInputSection = 85015;
constexpr int kOutputSection = 85016;
const char kNoOrderFields[] = "没有设置记录集的排序字段！";
} // namespace

// Needs a non-empty m_conditionText, because the text is put straight behind WHERE; both callers
// return before this call when it is empty.
bool CSqlSelect::LinkQuery(CTableLink *link, bool addJoins, std::string &query)
{
    query.clear();
    if (link == nullptr || !m_format || m_dataDict == nullptr || OwnerParser() == nullptr)
        return false;
    // The list's statement and the relations' join texts are the designer's: taken as written. Names that
    // come with the link or the relations are checked before they join them.
    if (!IsSqlName(link->GetTableName(), *this))
        return false;
    std::string base;
    m_format->GetStringByPath(base, DataItem::ExpressionSection, DataItem::SQL, -1);
    // The stored SQL text comes first here and the expression is the fallback, the reverse of
    // GetText.
    if (base.empty())
    {
        if (const RefPtr<CExtendData> expression =
                AdoptRef(m_format->FindItemByPath(DataItem::ExpressionSection, DataItem::ExpressionSection, -1)))
            Evaluate(expression.Get(), base);
    }
    if (base.empty())
        return false;

    std::vector<std::string> aliases;
    // When the link points at the list's own table, the table name itself serves as the first
    // alias.
    if (EqualsNoCase(link->GetTableName(), m_dataDict->GetTableName()))
        aliases.push_back(link->GetTableName());
    // The search for joins below is done in upper case on both sides, so the spelling in the
    // statement does not matter. Only this copy is changed; the query is built from base.
    std::string upper = platform::UpperAscii(base);
    CExtendDataArray relations;
    if (CExtendData *format = m_dataDict->GetFormat())
        format->CollectByPath(relations, DataItem::RelationTableSection, DataItem::RelationTableSection, -1);
    // One table can be joined several times under different aliases, so the loop goes on after a
    // match and collects each alias.
    for (const RefPtr<CExtendData> &relation : relations)
    {
        if (!EqualsNoCase(relation->GetString(DataItem::tableName), link->GetTableName()))
            continue;
        const std::string alias = relation->GetString(DataItem::RUID);
        if (!IsSqlName(alias, *this))
            return false;
        // For the table Customer and the alias r1 the searched text is " JOIN CUSTOMER R1 ON ".
        // The blanks around the names keep r1 from matching r10.
        const std::string join =
            platform::UpperAscii(FormatText(" JOIN %s %s ON ", link->GetTableName().c_str(), alias.c_str()));
        if (upper.find(join) != std::string::npos)
        {
            aliases.push_back(alias);
            continue;
        }
        // An alias that the statement does not join cannot be used in a condition, so without
        // addJoins the relation is left out.
        if (!addJoins)
            continue;
        std::string joinText;
        relation->GetStringByPath(joinText, DataItem::FieldProperty, DataItem::SQL, -1);
        if (!joinText.empty())
        {
            base = FormatText("%s %s", base.c_str(), joinText.c_str());
            // Renewed after each added join, so a later relation finds what this one brought in.
            upper = platform::UpperAscii(base);
        }
        aliases.push_back(alias);
    }

    std::string linkCondition;
    for (int i = 0; i < link->GetJoinFieldCount(); ++i)
    {
        std::string field;
        std::string value;
        link->GetJoinField(i, field, value);
        CExtendData *definition = m_dataDict->FindFieldRecord(field, 0);
        // Join fields unknown to the list's dictionary add no condition.
        if (definition == nullptr)
            continue;
        if (!IsSqlName(field, *this))
            return false;
        char type = 'C';
        definition->GetChar(DataItem::fieldType, type, 'C');
        // A value that is no literal of its field's type never reaches the statement.
        if (CExtendData::FormatSqlValue(type, value) != 0)
            return false;
        std::string piece;
        // The field may match under one alias or another, so the aliases are joined with OR. With
        // the aliases T and r1, the field ID and the value 5 this gives "T.ID=5 OR r1.ID=5".
        for (const std::string &alias : aliases)
        {
            piece = piece.empty() ? FormatText("%s.%s=%s", alias.c_str(), field.c_str(), value.c_str())
                                  : FormatText("%s OR %s.%s=%s", piece.c_str(), alias.c_str(), field.c_str(),
                                               value.c_str());
        }
        // Without an alias there is nothing to compare; skipping keeps an empty "()" out of the
        // statement.
        if (piece.empty())
            continue;
        // Each join field must match, so the fields are joined with AND, and the parentheses hold
        // the OR parts of a field together.
        linkCondition = linkCondition.empty() ? FormatText("(%s)", piece.c_str())
                                              : FormatText("%s AND (%s)", linkCondition.c_str(), piece.c_str());
    }
    query = linkCondition.empty()
                ? FormatText("%s WHERE %s", base.c_str(), m_conditionText.c_str())
                : FormatText("%s WHERE (%s) AND (%s)", base.c_str(), m_conditionText.c_str(), linkCondition.c_str());
    return true;
}

// Gives 1 when the linked record is found under the list's condition. A question that cannot be
// asked and a failed query both count as 0.
int CSqlSelect::IsLinkedRecordInCondition(CTableLink *link)
{
    if (!m_format || m_dataDict == nullptr || OwnerParser() == nullptr)
        return 0;
    // A list without a condition excludes nothing, so no query is needed.
    if (m_conditionText.empty())
        return 1;
    std::string query;
    if (!LinkQuery(link, false, query))
        return 0;
    CParser *parser = OwnerParser();
    auto source = MakeRef<CServerDataSource>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    // A temporary set takes the rows, so the records held by the list itself are not replaced.
    auto found = MakeRef<CRecordSet3>();
    if (source->SelectRecordSet(found.Get(), query, 0, 1, m_dataDict->GetDataSourceID()) == 0 &&
        found->GetRecordCount() > 0)
        return 1;
    return 0;
}

// Fills the caller's set with the records of the link that fall under the list's condition, adding
// the joins the statement lacks. It gives 1 only when the list has no condition, and then the set
// is left as it was; after a query the result is 0, and a failure shows in the error message.
int CSqlSelect::SelectRelatedRecords(CTableLink *link, CRecordSet3 *recordSet)
{
    if (link == nullptr || recordSet == nullptr || IsRelatedDict(link->GetDataDictName()) == 0 || !m_format ||
        m_dataDict == nullptr || OwnerParser() == nullptr)
        return 0;
    if (m_conditionText.empty())
        return 1;
    std::string query;
    if (!LinkQuery(link, true, query))
        return 0;
    CParser *parser = OwnerParser();
    auto source = MakeRef<CServerDataSource>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    if (source->SelectRecordSet(recordSet, query, 0, 1, m_dataDict->GetDataSourceID()) != 0)
        SetErrorMessage(source->GetErrorMessage());
    return 0;
}

// Gives 0 when the new order is stored, 2 when the dialog was not confirmed and -1 when it could
// not be shown or stored. The format is changed only after a confirmed dialog.
std::int32_t CSqlSelect::ShowSortDialog(CExtendData *chosen)
{
    const RefPtr<CExtendData> order =
        m_format ? AdoptRef(m_format->FindItemByPath(DataItem::MasterTableSection, DataItem::OrderSection, -1))
                 : RefPtr<CExtendData>();
    CParser *parser = OwnerParser();
    if (!order || m_dataDict == nullptr || parser == nullptr)
    {
        SetErrorMessage(kNoOrderFields);
        return -1;
    }
    // An entry's field and direction; false when an expression of it cannot be evaluated.
    const auto read = [this](CExtendData *entry, std::string &name, std::string &type) {
        // A missing expression is no failure: its text stays empty, and an empty direction counts
        // as ascending below.
        const RefPtr<CExtendData> typeExpression = AdoptRef(entry->FindChild(DataItem::OrderSection));
        const RefPtr<CExtendData> nameExpression = AdoptRef(entry->FindChild(DataItem::FieldProperty));
        return !(typeExpression && Evaluate(typeExpression.Get(), type) != 0) &&
               !(nameExpression && Evaluate(nameExpression.Get(), name) != 0);
    };
    std::string orderFields = order->GetString(DataItem::fieldName);
    // A list of sortable fields saved by an earlier dialog is used as it is; only the first time
    // is it built from the entries.
    const bool building = orderFields.empty();
    CExtendDataArray entries;
    order->CollectChildren(DataItem::FieldProperty, entries);
    // The levels shown are the sort the person confirmed when there is one, levels left empty included,
    // though the query sorts by the format's other fields after it.
    CExtendDataArray levels;
    if (chosen != nullptr)
        chosen->CollectChildren(DataItem::FieldProperty, levels);
    else
        levels = entries;
    std::array<std::string, 3> fields;
    std::array<std::string, 3> types = {"0", "0", "0"};
    std::size_t taken = 0;
    for (const RefPtr<CExtendData> &entry : levels)
    {
        std::string type;
        std::string name;
        // A level that cannot be evaluated ends the list, so the levels after it are not shown
        // either.
        if (!read(entry.Get(), name, type))
            break;
        // Fields unknown to the dictionary take no slot. The levels a with "D", an unknown field
        // and b with "A" give the fields a, b, empty and the types 1, 0, 0.
        if (m_dataDict->FindFieldRecord(name, 0) == nullptr || taken == fields.size())
            continue;
        fields[taken] = name;
        types[taken] = EqualsNoCase(type, "D") ? "1" : "0";
        ++taken;
    }
    for (const RefPtr<CExtendData> &entry : entries)
    {
        std::string type;
        std::string name;
        // With a saved list the loop ends at its first entry and leaves orderFields alone.
        if (!building || !read(entry.Get(), name, type))
            break;
        CExtendData *definition = m_dataDict->FindFieldRecord(name, 0);
        if (definition == nullptr)
            continue;
        const std::string external = definition->GetString(DataItem::externalName);
        // Each field goes in as its name and its external name: "a|Name、b|Date".
        orderFields = orderFields.empty() ? FormatText("%s|%s", name.c_str(), external.c_str())
                                          : FormatText("%s、%s|%s", orderFields.c_str(), name.c_str(), external.c_str());
    }
    if (orderFields.empty())
    {
        SetErrorMessage(kNoOrderFields);
        return -1;
    }
    const std::string url =
        FormatText("%s/format/release/format1/system_order_wnd.htm?desktopID=%s&orderFields=%s&primaryField=%s"
                   "&primaryOrderType=%s&secondaryField=%s&secondaryOrderType=%s&thirdField=%s&thirdOrderType=%s"
                   "&wndType=D&desktopRegKey=%s",
                   SystemAddress(parser->GetSystemURL()).c_str(), parser->GetDesktopID().c_str(), orderFields.c_str(),
                   fields[0].c_str(), types[0].c_str(), fields[1].c_str(), types[1].c_str(), fields[2].c_str(),
                   types[2].c_str(), parser->GetDesktopRegKey().c_str());
    std::map<std::string, std::string> returned;
    if (parser->ShowWebPageDialog(url, "dialogWidth:400px;dialogHeight:260px", returned) != 1)
        return 2;

    CExtendDataSection *section = order->AsSection();
    if (section == nullptr)
        return -1;
    // The old levels are removed, which is why the list of sortable fields was read into
    // orderFields beforehand.
    while (section->GetChildCount() > 0)
        section->RemoveChildAt(0);
    for (const auto &[fieldKey, typeKey] : {std::pair{"primaryField", "primaryOrderType"},
                                           std::pair{"secondaryField", "secondaryOrderType"},
                                           std::pair{"thirdField", "thirdOrderType"}})
    {
        // A key the dialog did not return reads as empty text, so its level is skipped and the
        // later ones move up.
        const std::string field = returned[fieldKey];
        if (field.empty())
            continue;
        CExtendDataSection *entry = section->AddSection(DataItem::FieldProperty);
        // The names and directions are stored as nested expression sections because the reader
        // above, like the ordering in the format, evaluates them and does not read plain text.
        CExtendDataSection *name = entry->AddSection(DataItem::FieldProperty)->AddSection(DataItem::FieldProperty);
        name->AddCharItem(DataItem::parameterType, '0');
        name->AddStringItem(DataItem::fieldValue, field.c_str());
        CExtendDataSection *direction = entry->AddSection(DataItem::OrderSection)->AddSection(DataItem::FieldProperty);
        direction->AddCharItem(DataItem::parameterType, '0');
        // Turns the dialog's "1" back into "D", the reverse of the mapping made for the address.
        direction->AddStringItem(DataItem::fieldValue, returned[typeKey] == "1" ? "D" : "A");
    }
    // The section now holds at most three levels, so the full list is saved beside them; otherwise
    // the next dialog could offer only the fields chosen this time.
    section->SetString(DataItem::fieldName, orderFields);
    return 0;
}

// The result holds the address and a parameter section with an input and an output part. Both
// parts are made even when they stay empty. Null is given without an owner or a function section
// in the format.
CExtendDataSection *CSqlSelect::BuildFunctionCall()
{
    const RefPtr<CExtendData> function = m_format ? AdoptRef(m_format->FindChild(kFunctionSection)) : nullptr;
    if (!function || m_owner == nullptr)
        return nullptr;
    auto call = MakeRef<CExtendDataSection>();
    call->SetID(kFunctionSection);
    CExtendDataSection *parameters = call->AddSection(kParameterSection);
    CExtendDataSection *input = parameters->AddSection(kInputSection);
    CExtendDataSection *output = parameters->AddSection(kOutputSection);
    std::string url;
    if (function->GetString(DataItem::URL, url) != -1)
        call->AddStringItem(DataItem::URL, url.c_str());

    CExtendDataArray definitions;
    function->CollectByPath(definitions, kParameterSection, kInputSection, kParameterSection, -1);
    for (const RefPtr<CExtendData> &definition : definitions)
    {
        const RefPtr<CExtendData> field = AdoptRef(definition->FindChild(DataItem::FieldProperty));
        char kind = 0;
        // Input of kind 'a' is copied whole and its expression is not evaluated here; other input
        // is reduced to its name and its current value.
        if (field && field->GetChar(DataItem::parameterType, kind, 0) != -1 && kind == 'a')
        {
            // A clone is added, so the call does not share this section with the format.
            const RefPtr<CExtendData> copy = AdoptRef(definition->Clone());
            input->AddChild(copy.Get());
            continue;
        }
        CExtendDataSection *parameter = input->AddSection(kParameterSection);
        parameter->AddStringItem(DataItem::paramName, definition->GetString(DataItem::paramName).c_str());
        if (const RefPtr<CExtendData> expression = AdoptRef(definition->FindChild(DataItem::ExpressionSection)))
        {
            std::string value;
            // The result is ignored: an expression that fails sends an empty value, and the call
            // is still built.
            Evaluate(expression.Get(), value);
            parameter->AddStringItem(DataItem::fieldValue, value.c_str());
        }
    }
    CExtendDataArray results;
    function->CollectByPath(results, kParameterSection, kOutputSection, kParameterSection, -1);
    for (const RefPtr<CExtendData> &result : results)
    {
        // A result without a type counts as 97 and is copied; results of another type are left out
        // of the call.
        int kind = 97;
        result->GetInt(DataItem::dsType, kind, 97);
        if (kind != 97)
            continue;
        const RefPtr<CExtendData> copy = AdoptRef(result->Clone());
        output->AddChild(copy.Get());
    }
    // Hands the reference over to the caller, who has to release it.
    return call.Detach();
}
