// Taking texts apart for flows: file paths, texts scanned by a pattern of separators and value slots,
// and IPv4 addresses in a form that compares in address order.
#include <atomic>
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilyTextFunctions.h"
#include "BaseLib/ClientProgram/ParserFamilyTextSupport.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/HtmlDOM/UniqueID.h"

namespace textfamily
{
namespace
{
// "R", the time to hundredths of a second and a counter, so names made in one call never meet.
std::string NewUniqueName()
{
    // The counter is atomic and shared by the whole process, so two threads drawing names at the
    // same moment still get different numbers.
    static std::atomic<unsigned> counter{0};
    const std::string stamp = CreateUniqueID().substr(0, 17);
    // The modulus keeps the counter at five digits: after 99999 comes 00000, and then the time
    // stamp in front tells the new name from the old one.
    return stamp + FormatText("%05u", (counter++ % 100000u));
}

// The output parameters of the call record, handed on after the visitor filled them.
template <typename Fill> std::int32_t FillOutputs(const FamilyCall &call, Fill &&fill)
{
    // A call with no record or no output section has nowhere to put a result, and that counts as
    // success: fill is never called and 0 is returned.
    if (call.callRecord == nullptr)
        return 0;
    const RefPtr<CExtendData> outputs = AdoptRef(call.callRecord->FindChild(parseritem::OutputSection));
    if (!outputs)
        return 0;
    CExtendDataArray children;
    outputs->CollectChildren(parseritem::ParameterSection, children);
    for (const RefPtr<CExtendData> &child : children)
        fill(child.Get());
    // Handing on comes after the loop because it works on the whole section, so every parameter
    // must have its value by then.
    call.parser.SetOutputParameters(outputs.Get(), call.flowParameters, call.localVariables);
    return 0;
}

// The pattern may be a child of the second parameter or sit in its object value, either as the
// expression section itself or as a holder of one. The child wins. A borrowed node goes through
// KeepRef and a FindChild result through AdoptRef, so each path returns one owned reference.
RefPtr<CExtendData> PatternOf(const FamilyCall &call)
{
    CExtendData *parameter = Param(call, 1);
    if (parameter == nullptr)
        return {};
    RefPtr<CExtendData> expression = AdoptRef(parameter->FindChild(DataItem::ExpressionSection));
    if (expression)
        return expression;
    if (CExtendData *held = ParamNode(call, 1))
        return held->GetID() == DataItem::ExpressionSection
                   ? KeepRef(held)
                   : AdoptRef(held->FindChild(DataItem::ExpressionSection));
    return {};
}

// The output parameter of a value slot; null for a type letter that is no slot.
CExtendData *AddSlot(CExtendData *outputs, CExtendData *item, char type)
{
    // Zero means that the slot's fieldName is not set. The letters 'T' and 'a' leave it at zero
    // and copy stringData instead, and 'T' also copies ctrlID.
    int nameID = 0;
    switch (type)
    {
    case 'H':
    case 'D':
        nameID = DataItem::paramName;
        break;
    case 'C':
        nameID = DataItem::stringData;
        break;
    case 'P':
        nameID = DataItem::fieldName;
        break;
    case 'T':
    case 'a':
        break;
    default:
        // Leaving before AddSection keeps an unknown letter from adding an empty parameter to the
        // outputs.
        return nullptr;
    }
    CExtendData *slot = outputs->AddSection(parseritem::ParameterSection);
    slot->SetString(DataItem::paramName, NewUniqueName());
    slot->SetInt(DataItem::dsType, static_cast<unsigned char>(type));
    if (nameID != 0)
        slot->SetString(DataItem::fieldName, item->GetString(nameID));
    else
    {
        if (type == 'T')
            slot->SetString(DataItem::ctrlID, item->GetString(DataItem::ctrlID));
        slot->SetString(DataItem::stringData, item->GetString(DataItem::stringData));
    }
    return slot;
}
} // namespace

std::int32_t ParseFilePath(FamilyCall &call)
{
    const std::string path = ParamText(call, 0);
    if (path.empty())
        return Fail(call, "没有设置要解析的文件路径");
    std::string folder;
    std::string fullName;
    std::string extension;
    GetFileDirectory(path, folder);
    GetFileName(path, fullName);
    // A name without a dot ends here with -1, and no message is set at this point. The test also
    // guarantees that rfind below finds a dot.
    if (fullName.find('.') == std::string::npos || GetFileExtension(fullName, extension) != 0)
        return -1;
    // The cut is at the last dot, so "report.v2.txt" gives "report.v2".
    const std::string baseName = fullName.substr(0, fullName.rfind('.'));
    // Each output chooses its part by its own paramName, so the order of the outputs does not
    // matter. One with another name keeps the value it had.
    return FillOutputs(call, [&](CExtendData *output) {
        const std::string name = output->GetString(DataItem::paramName);
        if (name == "路径名称")
            output->SetString(DataItem::fieldValue, folder);
        else if (name == "全文件名称")
            output->SetString(DataItem::fieldValue, fullName);
        else if (name == "文件名")
            output->SetString(DataItem::fieldValue, baseName);
        else if (name == "文件扩展名")
            output->SetString(DataItem::fieldValue, extension);
    });
}

// Walks the pattern with a cursor into the source; a slot waits in pending until the next literal
// shows where its text ends. With the source "id=42;ok" and the items "id=", slot, ";", slot, the
// cursor moves to 3, ";" is found at 5, the first slot gets "42", the cursor moves to 6 and the
// last slot gets "ok".
std::int32_t SScanf(FamilyCall &call)
{
    const std::string source = ParamText(call, 0);
    if (!HasParam(call, 1))
        return 0;
    CExtendDataArray items;
    if (const RefPtr<CExtendData> pattern = PatternOf(call))
        pattern->CollectChildren(DataItem::FieldProperty, items);
    auto outputs = MakeRef<CExtendDataSection>();
    outputs->SetID(parseritem::OutputSection);
    std::size_t cursor = 0;
    std::size_t end = 0;
    CExtendData *pending = nullptr;
    // The slot's part: from the cursor up to the end mark, empty when the mark is not past the cursor.
    const auto give = [&](CExtendData *slot) {
        slot->SetString(DataItem::fieldValue, end > cursor ? source.substr(cursor, end - cursor) : std::string());
    };
    for (const RefPtr<CExtendData> &item : items)
    {
        char type = '0';
        item->GetChar(DataItem::parameterType, type, '0');
        if (type != '0')
        {
            // An unknown letter leaves the waiting slot as it was. A second slot with no literal
            // in between takes the first one's place, and the first stays without a value.
            if (CExtendData *slot = AddSlot(outputs.Get(), item.Get(), type))
                pending = slot;
            continue;
        }
        const std::string literal = item->GetString(DataItem::fieldValue);
        if (literal.empty())
            continue;
        const std::size_t found = cursor <= source.size() ? source.find(literal, cursor) : std::string::npos;
        // A literal that is not found ends the scan, so slots later in the pattern are not added
        // to the outputs.
        if (found == std::string::npos)
            break;
        // With no slot waiting, the literal only moves the cursor. The search is not tied to the
        // cursor, so text in front of the literal is skipped as well.
        if (pending == nullptr)
        {
            cursor = found + literal.size();
            continue;
        }
        end = found;
        give(pending);
        cursor = end + literal.size();
        pending = nullptr;
    }
    // The slot still waiting has no literal after it, or one that was not found, and takes the
    // rest of the source.
    if (pending != nullptr)
    {
        if (end > cursor)
            give(pending);
        else
            pending->SetString(DataItem::fieldValue, cursor < source.size() ? source.substr(cursor) : std::string());
    }
    call.parser.SetOutputParameters(outputs.Get(), call.flowParameters, call.localVariables);
    return 0;
}

std::int32_t ConvertIPToComparable(FamilyCall &call)
{
    const std::string address = ParamText(call, 0);
    // The splitter is called with a leading :: because the flow function textfamily::SplitString
    // would otherwise hide the global one.
    std::vector<std::string> parts;
    ::SplitString(address.data(), static_cast<int>(address.size()), '.', parts);
    if (parts.size() != 4)
        return Fail(call, FormatText("要转换为便于比较形式的IP（%s）格式不正确", address.c_str()));
    for (std::string &part : parts)
        while (part.size() < 3)
            part = "0" + part;
    const std::string comparable =
        FormatText("%s.%s.%s.%s", parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str());
    return FillOutputs(call, [&](CExtendData *output) { output->SetString(DataItem::fieldValue, comparable); });
}
} // namespace textfamily
