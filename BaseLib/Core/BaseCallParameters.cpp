// Parameter collections built from a statement's definitions: values taken from the running flow, its
// local variables, or computed by this object's expression evaluation.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Throw.h"

#include <cstdint>
#include <cstdlib>

namespace
{

// These are item ids too: the sections a definition can hold, and the fields where computed values
// and type marks are stored.
constexpr int kExpressionSection = 23030;
constexpr int kFieldValue = 3015;
constexpr int kValueMode = 3027;
constexpr int kParameterType = 3040;
constexpr int kInt1Data = 101;
constexpr int kInt4Data = 102;
constexpr int kRecordSetSection = 23004;
constexpr int kSql = 3001;
constexpr int kFormSection = 85350;
constexpr int kServerPageSection = 20199;
constexpr int kFunctionSection = 85120;
constexpr int kUrlSection = 20020;
constexpr int kCallParameterSection = 25009;
constexpr int kWorkitemSection = 20203;
constexpr int kTargetSection = 22002;
constexpr int kRootSection = 20015;

// Gives the found child a guard that releases its reference on scope exit. The item itself must
// not be null, while the result has to be tested.
RefPtr<CExtendData> Child(CExtendData *item, int id)
{
    return AdoptRef(item->FindChild(id));
}

// Clones first, so that later changes to the target's item do not reach the definition it came
// from. The source must not be null.
void AddCopy(CExtendData *target, CExtendData *source)
{
    const RefPtr<CExtendData> copy = AdoptRef(source->Clone());
    target->AddChild(copy.Get());
}

// Puts the parameter's name in front of the reason the evaluation left in self, stores the joined
// text back and throws it with code -1. BuildCallParameters catches it and turns it into a null
// result.
[[noreturn]] void ThrowParameterError(CBase &self, const std::string &name)
{
    const std::string reason = "计算参数 （" + name + "） 的取值时出现错误：" + self.GetErrorMessage();
    self.SetErrorMessage(reason);
    throw CThrow(-1, reason);
}

// An instant message: its receivers must be given; the texts of its body and parameters are computed
// where they can be.
void CalcMessageValue(CBase &self, const std::string &name, CExtendData *definition, CExtendData *parameter,
                      CExtendData *flowParameters, CExtendData *localVariables, CBase *runningFlow)
{
    // The value type is only a required output argument here; message texts are stored as strings
    // whatever it says.
    auto evaluate = [&](CExtendData *expression, std::string &text) {
        std::int32_t type = 7;
        return self.EvaluateExpression(expression, runningFlow, text, type, flowParameters, localVariables);
    };
    // The chain of guards lets a missing work item and a missing receiver section end in the same
    // exception below.
    const RefPtr<CExtendData> workItem = Child(definition, kWorkitemSection);
    const RefPtr<CExtendData> copy = workItem ? AdoptRef(workItem->Clone()) : RefPtr<CExtendData>();
    if (copy)
        parameter->AddChild(copy.Get());
    const RefPtr<CExtendData> receivers = copy ? Child(copy.Get(), kTargetSection) : RefPtr<CExtendData>();
    if (!receivers)
        throw CThrow(-1, "即时消息参数中没有提供接收人");
    std::string text;
    // Receivers are mandatory, so a failed evaluation throws here, whereas fillText lets a failure
    // pass.
    if (evaluate(receivers.Get(), text) == CBase::Failure)
        ThrowParameterError(self, name);
    receivers->SetString(kFieldValue, text);
    // The text is written into the expression section itself, which stays in the copy. If the
    // evaluation fails, the expression is left as it was.
    auto fillText = [&](CExtendData *owner) {
        const RefPtr<CExtendData> expression = Child(owner, kExpressionSection);
        std::string value;
        if (expression && evaluate(expression.Get(), value) == CBase::Success)
            expression->SetString(kFieldValue, value);
    };
    fillText(copy.Get());
    const RefPtr<CExtendData> list = Child(copy.Get(), callparam::kParameterSection);
    const RefPtr<CExtendData> inputs = list ? Child(list.Get(), callparam::kInputSection) : RefPtr<CExtendData>();
    // Testing inputs in the loop condition covers messages that have no parameter list or no input
    // section.
    for (int index = 0; inputs && index < inputs->GetChildCount(); ++index)
    {
        const RefPtr<CExtendData> inner = AdoptRef(inputs->GetChildAt(index));
        if (inner && inner->GetID() == callparam::kParameterSection)
            fillText(inner.Get());
    }
}

} // namespace

// Writes the mode, the number and the value type first, then lets the mode decide which part of
// the definition becomes the value. The holder must already contain a section, because it is
// dereferenced at once. Failures that must stop the call are thrown, not returned.
void CBase::CalcParameterValue(char mode, CExtendData *definition, CExtendData *flowParameters,
                               CExtendData *localVariables, RefPtr<CExtendData> &holder, CBase *runningFlow)
{
    CExtendData *parameter = holder.Get();
    parameter->AddEmptyItem(kValueMode)->SetInt1Value(static_cast<signed char>(mode));
    int number = -1;
    definition->GetInt(kInt4Data, number, -1);
    parameter->AddInt4Item(kInt4Data, number);
    int valueType = 7;
    // For mode 'C' this type picks the kind of evaluation: 'F' yields an object, '<' a section,
    // and the rest go through text. It stays 7 when the definition gives none.
    definition->GetCharAsInt(kInt1Data, valueType, 7);
    parameter->AddEmptyItem(kInt1Data)->SetInt1Value(static_cast<signed char>(valueType));
    std::string name;
    definition->GetString(callparam::kParamName, name);
    auto evaluate = [&](CExtendData *expression, std::string &text, std::int32_t &type) {
        return EvaluateExpression(expression, runningFlow, text, type, flowParameters, localVariables);
    };
    switch (mode)
    {
    case 'C': {
        const RefPtr<CExtendData> expression = Child(definition, kExpressionSection);
        // Without an expression the constant is copied; with neither, the parameter is left
        // without a value item and no error is raised.
        if (!expression)
        {
            if (const RefPtr<CExtendData> constant = Child(definition, kFieldValue))
                AddCopy(parameter, constant.Get());
            return;
        }
        if (valueType == 'F')
        {
            CBase *object = nullptr;
            const std::int32_t answer =
                EvaluateObjectExpression(expression.Get(), runningFlow, object, flowParameters, localVariables);
            // The reference is adopted before the answer is tested, so it is also released when
            // the next statement throws.
            const RefPtr<CBase> received = AdoptRef(object);
            if (answer == Failure)
                ThrowParameterError(*this, name);
            parameter->AddObjectItem(kFieldValue, received.Get());
            return;
        }
        if (valueType == '<')
        {
            // The expression writes into a temporary section. Its result is used only if it is
            // exactly one item and that item is a section; two items, or a single plain value,
            // leave the parameter without a value.
            const RefPtr<CExtendData> content = NewExtendDataSection(kRootSection);
            if (EvaluateExpressionToSection(expression.Get(), runningFlow, content.Get(), flowParameters,
                                            localVariables) == Failure)
                ThrowParameterError(*this, name);
            if (content->GetChildCount() == 1)
            {
                const RefPtr<CExtendData> only = AdoptRef(content->GetChildAt(0));
                if (only->IsSection())
                    parameter->AddObjectItem(kFieldValue, only.Get());
            }
            return;
        }
        std::string text;
        std::int32_t type = 7;
        if (evaluate(expression.Get(), text, type) == Failure)
            ThrowParameterError(*this, name);
        char *end = nullptr;
        // With type 4, "42" is stored as an integer, while "42a" stays text because parsing stops
        // before the end. The empty test is needed because strtol leaves end at the terminator for
        // an empty string, which would otherwise pass as 0. The range test matters where long is
        // wider than 32 bits.
        const long value = std::strtol(text.c_str(), &end, 10);
        if (type == 4 && !text.empty() && *end == '\0' && value >= INT32_MIN && value <= INT32_MAX)
            parameter->AddInt4Item(kFieldValue, static_cast<int>(value));
        else
            parameter->AddStringItem(kFieldValue, text.c_str(), static_cast<int>(text.size()));
        // The expression travels along with its computed text; the object and section branches
        // above return without adding it.
        AddCopy(parameter, expression.Get());
        return;
    }
    case 'B':
    case 'J':
    case 'O': {
        // The three modes differ in the section they take, and 'O' also in how it treats
        // expressions; the rest of the work is shared.
        const int structureID = mode == 'B' ? kFormSection : (mode == 'J' ? kServerPageSection : kFunctionSection);
        const RefPtr<CExtendData> structure = Child(definition, structureID);
        if (!structure)
            return;
        // The copy is what gets filled in below, so the statement's definition keeps its
        // expressions and can be evaluated again on the next run.
        const RefPtr<CExtendData> copy = AdoptRef(structure.Get()->Clone());
        parameter->AddChild(copy.Get());
        const RefPtr<CExtendData> list = Child(copy.Get(), callparam::kParameterSection);
        const RefPtr<CExtendData> inputs = list ? Child(list.Get(), callparam::kInputSection) : RefPtr<CExtendData>();
        if (!inputs)
            return;
        for (int index = 0; index < inputs.Get()->GetChildCount(); ++index)
        {
            const RefPtr<CExtendData> inner = AdoptRef(inputs.Get()->GetChildAt(index));
            std::string innerName;
            char innerMode = 0;
            // The tests run left to right, so the null check protects the later ones. Only named
            // inner parameters with an explicit mode 'C' are computed; a missing mode does not
            // count as 'C' here.
            if (!inner || inner.Get()->GetID() != callparam::kParameterSection ||
                inner.Get()->GetString(callparam::kParamName, innerName) == -1 ||
                inner.Get()->GetChar(kValueMode, innerMode, 0) == -1 || innerMode != 'C')
                continue;
            const RefPtr<CExtendData> expression = Child(inner.Get(), kExpressionSection);
            if (!expression)
                continue;
            // Removed before it is evaluated, which works because the guard still holds a
            // reference. If the evaluation then fails, the inner parameter has neither expression
            // nor value. The removal affects inner and not inputs, so the loop index stays valid.
            if (mode == 'O')
                inner.Get()->RemoveChild(expression.Get());
            std::string text;
            std::int32_t type = 7;
            // A failure here skips only this inner value, unlike the parameter's own expression in
            // mode 'C', which throws.
            if (evaluate(expression.Get(), text, type) == Success)
                inner.Get()->AddStringItem(kFieldValue, text.c_str(), static_cast<int>(text.size()));
        }
        return;
    }
    case 'K': {
        const RefPtr<CExtendData> url = Child(definition, kUrlSection);
        if (!url)
            return;
        const RefPtr<CExtendData> copy = AdoptRef(url.Get()->Clone());
        parameter->AddChild(copy.Get());
        // The parameters sit directly under the URL section, not in a nested input list, so other
        // children are filtered out by their id.
        for (int index = 0; index < copy.Get()->GetChildCount(); ++index)
        {
            const RefPtr<CExtendData> inner = AdoptRef(copy.Get()->GetChildAt(index));
            if (!inner || inner.Get()->GetID() != kCallParameterSection)
                continue;
            const RefPtr<CExtendData> expression = Child(inner.Get(), kExpressionSection);
            std::string text;
            std::int32_t type = 7;
            if (expression && evaluate(expression.Get(), text, type) == Success)
                inner.Get()->SetString(kFieldValue, text);
        }
        return;
    }
    case 'Q': {
        const RefPtr<CExtendData> recordSet = Child(definition, kRecordSetSection);
        if (!recordSet)
            return;
        const RefPtr<CExtendData> copy = AdoptRef(recordSet.Get()->Clone());
        parameter->AddChild(copy.Get());
        // The expression computes the query text, which is stored under kSql in the copy. On
        // failure the copy keeps whatever it had there.
        const RefPtr<CExtendData> expression = Child(copy.Get(), kExpressionSection);
        std::string text;
        std::int32_t type = 7;
        if (expression && evaluate(expression.Get(), text, type) == Success)
            copy.Get()->SetString(kSql, text);
        return;
    }
    case 'W':
        CalcMessageValue(*this, name, definition, parameter, flowParameters, localVariables, runningFlow);
        return;
    default:
        // An unknown mode passes the definition itself on and drops the prepared section, so
        // callers must read holder again and not keep the earlier pointer. KeepRef is needed
        // because the definition list still owns its own reference.
        holder = KeepRef(definition);
        return;
    }
}

// Goes through the definitions in order and takes each parameter from the flow's call parameters,
// from its local variables or from CalcParameterValue. Null definitions also give a null result,
// but with error code 0, so callers need the code to tell this from a failure.
CExtendData *CBase::BuildCallParameters(CExtendData *definitions, CExtendData *flowParameters,
                                        CExtendData *localVariables, std::int32_t &errorCode, CBase *runningFlow)
{
    errorCode = 0;
    if (definitions == nullptr)
        return nullptr;
    RefPtr<CExtendData> collection = NewExtendDataSection(callparam::kParameterSection);
    CExtendData *inputs = collection.Get()->AddSection(callparam::kInputSection);
    const RefPtr<CExtendData> definitionList = Child(definitions, callparam::kInputSection);
    for (int index = 0; definitionList && index < definitionList.Get()->GetChildCount(); ++index)
    {
        const RefPtr<CExtendData> definition = AdoptRef(definitionList.Get()->GetChildAt(index));
        if (!definition || definition.Get()->GetID() != callparam::kParameterSection)
            continue;
        std::string name;
        definition.Get()->GetString(callparam::kParamName, name);
        // This character says where the value comes from and is separate from the mode read
        // further down: 'C' means a call parameter here but a computed value there. Without one,
        // 'D' leads to the computation.
        char source = 'D';
        definition.Get()->GetChar(kParameterType, source, 'D');
        if (source == 'C')
        {
            // A name that is not found is skipped without an error, so the result can hold fewer
            // parameters than there are definitions. The same goes for local variables below.
            if (CExtendData *shared = FindCallParameter(name, flowParameters))
                inputs->AddChild(shared);
            continue;
        }
        if (source == 'L')
        {
            if (CExtendData *local = FindParameterSection(name, localVariables))
                inputs->AddChild(local);
            continue;
        }
        try
        {
            RefPtr<CExtendData> holder = NewExtendDataSection(callparam::kParameterSection);
            char mode = 'C';
            definition.Get()->GetChar(kValueMode, mode, 'C');
            CalcParameterValue(mode, definition.Get(), flowParameters, localVariables, holder, runningFlow);
            // The holder is read only after the calculation, since that may have replaced its
            // item. The name is written last; for an unknown mode it goes to the definition, which
            // already carries the same name.
            inputs->AddChild(holder.Get());
            holder.Get()->SetString(callparam::kParamName, name);
        }
        catch (const CThrow &error)
        {
            // Only code -1 ends the build, and the partly filled collection is then released by
            // its guard. Another code lets the loop go on and stays in errorCode unless a later
            // failure overwrites it.
            errorCode = error.GetErrorCode();
            SetErrorMessage(error.GetErrorText());
        }
        if (errorCode == -1)
            return nullptr;
    }
    if (const RefPtr<CExtendData> outputs = Child(definitions, callparam::kOutputSection))
    {
        // Output definitions are copied only if they contain at least one parameter, so an empty
        // output section leaves no trace in the collection.
        if (const RefPtr<CExtendData> first = Child(outputs.Get(), callparam::kParameterSection))
            AddCopy(collection.Get(), outputs.Get());
    }
    // Detach gives up the guard's reference without releasing it, and the caller takes it over.
    return collection.Detach();
}
