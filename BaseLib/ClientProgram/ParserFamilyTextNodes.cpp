// Control-format nodes for flows: one attribute read or set, a node found (or made) by a text path, a
// node's children replaced by a copy of another's, a flow run for every item along a path, and a node
// attached to a parent.
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilyTextFunctions.h"
#include "BaseLib/ClientProgram/ParserFamilyTextSupport.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Throw.h"

namespace textfamily
{
namespace
{
// An attribute id as a number or a dictionary name (Section.item); -1 when it names no item.
int AttributeID(const std::string &text)
{
    if (text.empty())
        return -1;
    std::int32_t id = -1;
    // A number is tried first and isn't looked up in the dictionary, so "12" gives 12 whether or
    // not such an item is defined. Other text must be a known name.
    if (!ReadNumber(text, id))
    {
        DataItemInfo info;
        if (LookupItemDefinition(text, info) != 0)
            return -1;
        id = info.m_id;
    }
    // Negative ids are folded into -1, so callers need a single test: "-5" gives -1.
    return id < 0 ? -1 : id;
}

// Tests the node (parameter 0) and the path (parameter 1) as three of the functions do.
struct NodeAndPathMessages
{
    // Callers fill these by position in a braced list, so the order of the fields must match the
    // order of the texts there. It is also the order in which NodeAndPath makes its tests.
    const char *nodeMissing;
    const char *nodeNull;
    const char *pathMissing;
    const char *pathEmpty;
};

// Returns the node with the path filled in, or null once Fail has been called with the matching
// message, so a caller just returns -1. The pointer is borrowed from the parameter and must not be
// released.
CExtendData *NodeAndPath(const FamilyCall &call, const NodeAndPathMessages &messages, std::string &path)
{
    if (!HasParam(call, 0))
        return Fail(call, messages.nodeMissing), nullptr;
    CExtendData *node = ParamNode(call, 0);
    if (node == nullptr)
        return Fail(call, messages.nodeNull), nullptr;
    if (!HasParam(call, 1))
        return Fail(call, messages.pathMissing), nullptr;
    path = ParamText(call, 1);
    if (path.empty())
        return Fail(call, messages.pathEmpty), nullptr;
    return node;
}
} // namespace

std::int32_t GetCtrlFmtAttrValue(FamilyCall &call)
{
    if (!HasParam(call, 0))
        return Fail(call, "得到控制格式属性值必须提供控制格式节点参数");
    CExtendData *node = ParamNode(call, 0);
    if (node == nullptr)
        return Fail(call, "得到控制格式属性值必须提供存在控制格式节点");
    if (!HasParam(call, 1))
        return Fail(call, "得到控制格式属性值必须提供控制格式属性ID");
    // The attribute is resolved before the node is read, so a name that can't be resolved never
    // reaches GetString as a negative id.
    const int id = AttributeID(ParamText(call, 1));
    if (id < 0)
        return Fail(call, "得到控制格式属性值必须提供存在的属性ID");
    DeliverText(call, node->GetString(id));
    return 0;
}

std::int32_t SetCtrlFmtAttrValue(FamilyCall &call)
{
    if (!HasParam(call, 0))
        return Fail(call, "设置控制格式属性值必须提供控制格式节点参数");
    CExtendData *node = ParamNode(call, 0);
    if (node == nullptr)
        return Fail(call, "设置控制格式属性值必须提供存在控制格式节点");
    // A missing parameter and an id that can't be resolved both become -1 and share one message.
    const int id = HasParam(call, 1) ? AttributeID(ParamText(call, 1)) : -1;
    if (id < 0)
        return Fail(call, "设置控制格式属性值必须提供存在的属性ID");
    if (!HasParam(call, 2))
        return Fail(call, "设置控制格式属性值必须提供控制格式属性值");
    // Setting a value can throw; the catch turns that into an ordinary failure carrying the
    // exception's text, instead of letting it leave the function.
    try
    {
        node->SetString(id, ParamText(call, 2));
    }
    catch (const CThrow &failure)
    {
        return Fail(call, failure.GetErrorText());
    }
    return 0;
}

std::int32_t SelectCtrlFmtNode(FamilyCall &call)
{
    std::string path;
    CExtendData *node = NodeAndPath(call,
                                    {"获取控制格式节点必须提供控制格式节点参数", "获取控制格式节点必须提供存在控制格式节点",
                                     "获取控制格式节点必须提供节点路径参数", "获取控制格式节点必须提供节点路径"},
                                    path);
    if (node == nullptr)
        return -1;
    // Creation along the path is on unless the third parameter says otherwise, so a flow that only
    // wants to look must pass 0.
    std::int32_t create = 1;
    if (HasParam(call, 2))
        ReadNumber(ParamText(call, 2), create);
    RefPtr<CExtendData> found;
    try
    {
        int createFlag = create;
        // The search hands back a counted reference, which AdoptRef takes over; it is then
        // released on every way out.
        found = AdoptRef(node->FindByTextPath(path, createFlag));
    }
    catch (const CThrow &failure)
    {
        return Fail(call, failure.GetErrorText());
    }
    // A result that isn't a section is delivered as null while the function still returns 0, so a
    // flow must test the delivered object, not just the return value.
    DeliverObject(call, found && found->IsSection() ? found.Get() : nullptr);
    return 0;
}

std::int32_t ReplaceCtrlFmtNodeChildren(FamilyCall &call)
{
    // Parameter 0 is the source and parameter 1 the target. Only the target is tested here; the
    // source goes to Assign as it is, and Assign's result is returned.
    CExtendData *target = ParamNode(call, 1);
    if (target == nullptr)
        return Fail(call, "替换控制格式节点的子节点必须提供目的节点");
    return target->Assign(ParamNode(call, 0));
}

// Visits the items a path selects, passing each one to the flow through the output parameters of
// the call record. A path that selects 3 items gives 3 runs; one that selects none gives success
// with no run.
std::int32_t ForeachExtendDataCollection(FamilyCall &call)
{
    std::string path;
    CExtendData *node = NodeAndPath(call,
                                    {"访问控制格式数组必须提供控制格式节点参数", "访问控制格式数组必须提供存在控制格式节点",
                                     "访问控制格式数组必须提供节点路径参数", "访问控制格式数组必须提供节点路径"},
                                    path);
    if (node == nullptr)
        return -1;
    const RefPtr<CExtendData> flow = ParamFlow(call, 2);
    // Without a call record there are no output parameters to fill, but the flow is still run once
    // for each item.
    const RefPtr<CExtendData> outputs =
        call.callRecord != nullptr ? AdoptRef(call.callRecord->FindChild(parseritem::OutputSection))
                                   : RefPtr<CExtendData>();
    CExtendDataArray parameters;
    if (outputs)
        outputs->CollectChildren(parseritem::ParameterSection, parameters);
    auto items = MakeRef<CExtendDataCollection>();
    // The items are gathered once, before the first run, so nodes that the flow adds along the
    // path are not visited in this call.
    node->GetItemsByTextPath(path, *items);
    for (int index = 0; index < items->GetCount(); ++index)
    {
        CExtendData *item = items->GetAt(index);
        // Order matters within a turn: the item is put into the output parameters, these are
        // passed on to the flow's parameters and variables, and only then does the flow run, so it
        // sees the current item and not the previous one.
        for (const RefPtr<CExtendData> &parameter : parameters)
            parameter->SetObject(DataItem::fieldValue, item);
        if (outputs)
            call.parser.SetOutputParameters(outputs.Get(), call.flowParameters, call.localVariables);
        // A failing run leaves its text with the parser and does not end the visit.
        if (flow)
            call.parser.RunProgramFlowWithParameters(FlowRunner(call), flow.Get(), call.flowParameters,
                                                     call.localVariables, call.runningFlow);
    }
    return 0;
}

// Attaches the node of parameter 1 below the parent of parameter 0 when both exist, then delivers
// the node. Without a parent it is delivered unattached.
std::int32_t CreateCtrlFmtNode(FamilyCall &call)
{
    CExtendData *parent = ParamNode(call, 0);
    CExtendData *node = ParamNode(call, 1);
    if (parent != nullptr && node != nullptr)
    {
        // A node put below itself would make the tree a loop.
        for (CExtendData *above = parent; above != nullptr; above = above->GetParent())
            if (above == node)
                return Fail(call, "不能把控制格式节点加入到它自己的下级节点中");
        parent->AddChild(node);
    }
    DeliverObject(call, node);
    return 0;
}
} // namespace textfamily
