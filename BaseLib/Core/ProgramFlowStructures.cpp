// The control structures of program flows: If, multi-branch, While, For and ForEach over a record reader.

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FlowRecordReader.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/ProgramFlow.h"
#include "BaseLib/Core/ProgramFlowCompiled.h"
#include "BaseLib/Core/ProgramFlowItems.h"

#include <cstdlib>
#include <string>

using namespace flowitem;

namespace
{

// The count of a For loop: a decimal integer at the start of the text, blanks and a sign allowed.
bool ReadCount(const std::string &text, long long &count)
{
    const char *start = text.c_str();
    char *end = nullptr;
    count = std::strtoll(start, &end, 10);
    return end != start && (end[-1] >= '0' && end[-1] <= '9');
}

// A failed evaluation leaves its message on the context; the owner reports it.
void MoveContextMessage(CBase *context, CBase *owner)
{
    // When both pointers name one object the message already sits where it will be reported, so
    // nothing is moved.
    if (context != nullptr && owner != nullptr && context != owner)
    {
        std::string text;
        context->TakeErrorMessage(text);
        owner->SetErrorMessage(text);
    }
}

} // namespace

// The caller's result stays untouched when the condition does not hold or there is no body; only a
// failed test or a body that ran changes it.
void CProgramFlow::RunIf(const flowform::Item &structure, std::int32_t &result)
{
    // Starting from 1 makes a structure without a condition run its body, since only -1 skips it
    // below.
    std::int32_t truth = 1;
    if (structure.condition)
    {
        if (flowform::Test(m_context, structure.condition.get(), truth, m_callParameters.Get(), m_localVariables.Get(),
                           this, GetCache()->Cells()) == Failure)
        {
            MoveContextMessage(m_context, m_owner);
            result = flow::kFailed;
            return;
        }
    }
    if (truth == -1)
        return;
    if (structure.body)
        result = RunNestedBody(structure.body.Get());
}

void CProgramFlow::RunBranch(CExtendData *structure, std::int32_t &result)
{
    // AdoptRef takes over the count of one that new gives, so the nested flow is released when
    // this method returns unless something else has taken a reference by then.
    const RefPtr<CBranchFlow> branch =
        AdoptRef(new CBranchFlow(m_owner, m_context, structure, m_callParameters.Get(), m_localVariables.Get(), this));
    result = branch->Execute();
    TakeNestedResult(branch.Get(), result);
}

void CProgramFlow::RunWhile(const flowform::Item &structure, std::int32_t &result)
{
    result = 0;
    // Without a body the condition is not even tested and the result is 0.
    if (!structure.body)
        return;
    const RefPtr<CWhileFlow> loop =
        AdoptRef(new CWhileFlow(m_owner, m_context, structure.condition, structure.body.Get(), m_callParameters.Get(),
                                m_localVariables.Get(), this));
    result = loop->Execute();
    TakeNestedResult(loop.Get(), result);
}

void CProgramFlow::RunFor(CExtendData *structure, std::int32_t &result)
{
    result = 0;
    // The expression is evaluated once, before the first pass, so a body that changes the
    // variables in it does not change the number of passes.
    const RefPtr<CExtendData> expression = AdoptRef(structure->FindChild(kExpressionSection));
    if (!expression)
    {
        ReportError(result, "For循环必须设置循环次数的表达式");
        return;
    }
    std::string text;
    std::int32_t type = 7;
    std::int32_t evaluated = Failure;
    {
        // The context's evaluator reads the variables themselves, so cells still holding newer
        // values must be written back first. The block ends the guard right after the call, which
        // restores the run count before the error handling and the passes.
        const flowform::VariableCells::OutsideCall outside(GetCache()->Cells());
        evaluated = m_context->EvaluateExpression(expression.Get(), this, text, type, m_callParameters.Get(),
                                                  m_localVariables.Get());
    }
    if (evaluated == Failure)
    {
        MoveContextMessage(m_context, m_owner);
        result = flow::kFailed;
        return;
    }
    long long count = 0;
    // Parsing stops at the first character that cannot belong to the integer: "3.7" gives 3
    // passes, while an empty text or "abc" is reported as not numeric.
    if (!ReadCount(text, count))
    {
        ReportError(result, "循环次数不是数值");
        return;
    }
    const RefPtr<CExtendData> body = AdoptRef(structure->FindChild(kProgramFlowSection));
    if (!body)
        return;
    // A zero or negative count runs no pass and leaves the result at 0; otherwise the result is
    // that of the last pass run.
    for (long long pass = 0; pass < count; ++pass)
    {
        result = RunNestedBody(body.Get());
        if (result == flow::kFailed)
            break;
    }
}

void CProgramFlow::RunForEach(CExtendData *structure, std::int32_t &result)
{
    const RefPtr<CExtendData> source = AdoptRef(structure->FindChild(kRecordSetSection));
    if (!source)
    {
        ReportError(result, "ForEach循环必须提供数组或对象集合的信息");
        return;
    }
    // 'H' is the one source kind accepted here, and the name read next is looked up among the
    // local variables.
    char sourceKind = 'H';
    source->GetChar(kParameterType, sourceKind, 'H');
    if (sourceKind != 'H')
    {
        ReportError(result, FormatText("ForEach循环中数组或对象集合的来源使用了不认识的类型%d", sourceKind));
        return;
    }
    const std::string name = source->GetString(kParamName);
    if (name.empty())
    {
        ReportError(result, "ForEach循环中没有提供数组或对象集合的局部变量名称");
        return;
    }
    CExtendData *variable = FindLocalVariable(m_localVariables.Get(), name);
    if (variable == nullptr)
    {
        ReportError(result, FormatText("ForEach循环中的数组或对象集合使用了没有定义的局部变量：%s", name.c_str()));
        return;
    }
    const RefPtr<CExtendData> element = AdoptRef(structure->FindChild(kElementSection));
    const std::string elementName = element ? element->GetString(kParamName) : std::string();
    char mode = 0;
    variable->GetChar(kValueMode, mode, 0);
    // A variable in another value mode ends the loop quietly: no error is reported and the result
    // is left as the caller set it.
    if (mode != 'S')
        return;
    CBase *held = nullptr;
    variable->GetObject(kFieldValue, held, nullptr);
    // The cast gives null both for an empty variable and for an object of another class, and the
    // check below reports either. The added reference keeps the reader alive through the loop even
    // if the body assigns something else to the variable.
    const RefPtr<CFlowRecordReader> reader = KeepRef(dynamic_cast<CFlowRecordReader *>(held));
    if (!reader)
    {
        ReportError(result, FormatText("ForEach循环中的记录阅读器（%s）不正确", name.c_str()));
        return;
    }
    const auto readFailed = [&] {
        std::string readerText;
        reader->TakeErrorMessage(readerText);
        ReportError(result, FormatText("ForEach循环中的从记录阅读器（%s）中读取记录错误：%s", name.c_str(),
                                       readerText.c_str()));
    };
    // The first record is read before the body is looked up, so a structure without a body still
    // moves the reader on by one and answers that read's result.
    std::int32_t read = reader->ReadNext();
    if (read == Failure)
    {
        readFailed();
        return;
    }
    // Later successful reads do not touch the result. With two records the reads give 0, 0 and
    // then a nonzero end value, and the result stays 0; with no records the end value itself is
    // the result.
    result = read;
    const RefPtr<CExtendData> body = AdoptRef(structure->FindChild(kProgramFlowSection));
    if (!body)
        return;
    // AddSection only lends the section, so a reference is kept to have it valid for RemoveChild
    // after the passes. The element variable lives in this section of its own, apart from the
    // existing variables.
    const RefPtr<CExtendData> scope = KeepRef<CExtendData>(m_localVariables->AddSection(callparam::kParameterSection));
    CBase *record = reader->GetCurrentRecordObject();
    AddCallParameterObject(scope.Get(), elementName, 'R', record);
    while (read == 0)
    {
        // A failing body ends the loop: its error is the flow's.
        const std::int32_t bodyResult = RunNestedBody(body.Get());
        if (bodyResult == flow::kFailed || bodyResult == flow::kShownFailure)
        {
            result = bodyResult;
            break;
        }
        read = reader->ReadNext();
        if (read == Failure)
        {
            readFailed();
            break;
        }
        // A reader that refills one record object needs no update, because the element variable
        // already points at it; only a different object is set again.
        if (reader->GetCurrentRecordObject() != record)
        {
            record = reader->GetCurrentRecordObject();
            SetLocalVariableObject(scope.Get(), elementName, 'R', record);
        }
    }
    // Each break above leads here, so the element variable is removed after a failed pass or read
    // too.
    m_localVariables->RemoveChild(scope.Get());
}

CWhileFlow::CWhileFlow(CBase *owner, CBase *context, std::shared_ptr<const flowform::Condition> condition,
                       CExtendData *body, CExtendData *callParameters, CExtendData *localVariables,
                       CProgramFlow *parent)
    : CProgramFlow(owner, context, body, callParameters, localVariables, parent), m_condition(std::move(condition))
{
}

CWhileFlow::~CWhileFlow() = default;

// Repeats condition, items and restart until the condition stops holding or a pass fails or
// suspends. The run guard spans all passes, so a pass that ends does not bring the run count to 0
// and the cells carry over from pass to pass.
std::int32_t CWhileFlow::Execute()
{
    // The condition reads the cells of the passes.
    const flowform::VariableCells::Run run(GetCache()->Cells());
    std::int32_t result = 0;
    for (;;)
    {
        // A suspended flow is in the middle of a pass, whose condition was already tested. Testing
        // it again could abandon the remaining items, so the first turn goes straight to RunItems.
        if (GetState() != flow::kStateSuspended && m_condition)
        {
            std::int32_t truth = 0;
            if (flowform::Test(GetContext(), m_condition.get(), truth, GetCallParameters(), GetLocalVariables(), this,
                               GetCache()->Cells()) == Failure)
            {
                std::string text;
                GetContext()->TakeErrorMessage(text);
                GetOwner()->SetErrorMessage(text);
                SetErrorMessage(text);
                return flow::kFailed;
            }
            // Here 0 means the condition holds; any other value ends the loop with the last pass's
            // result, or 0 if none ran.
            if (truth != 0)
                break;
        }
        result = RunItems();
        // A pass that waits for an asynchronous call holds the loop where it is; the call's completion
        // resumes the pass and with it the loop.
        if (result == flow::kSuspended)
            return result;
        // The suspended case has to return before this line, since a restart would lose the
        // position at which the pass is to continue.
        Restart();
        if (result == flow::kFailed || result == flow::kShownFailure)
            break;
    }
    return result;
}

// The base gets no flow yet; Execute chooses one from the structure, which is kept referenced
// until then and beyond.
CBranchFlow::CBranchFlow(CBase *owner, CBase *context, CExtendData *structure, CExtendData *callParameters,
                         CExtendData *localVariables, CProgramFlow *parent)
    : CProgramFlow(owner, context, nullptr, callParameters, localVariables, parent), m_structure(KeepRef(structure))
{
}

CBranchFlow::~CBranchFlow() = default;

std::int32_t CBranchFlow::Execute()
{
    // The choice is made only on a fresh start. A resumed flow skips it and goes on with the
    // branch chosen earlier, even if the conditions would now come out differently.
    if (GetPosition() == 0 && GetState() == flow::kStateNew && !GetFlow())
    {
        const int count = m_structure->GetChildCount();
        for (int index = 0; index < count; ++index)
        {
            const RefPtr<CExtendData> entry = AdoptRef(m_structure->GetChildAt(index));
            if (!entry || entry->GetID() != kControlStructSection)
                continue;
            // 0 means the branch is taken, so an entry without a condition matches and serves as
            // the "else". If the first entry tests nonzero and the second has no condition, the
            // second runs and a third is not looked at.
            std::int32_t truth = 0;
            if (const RefPtr<CExtendData> condition = AdoptRef(entry->FindChild(kConditionSection)))
            {
                if (GetContext()->EvaluateCondition(condition.Get(), truth, GetCallParameters(), GetLocalVariables(),
                                                    this) == Failure)
                {
                    std::string text;
                    GetContext()->TakeErrorMessage(text);
                    GetOwner()->SetErrorMessage(text);
                    SetErrorMessage(text);
                    return flow::kFailed;
                }
            }
            if (truth == 0)
            {
                const RefPtr<CExtendData> body = AdoptRef(entry->FindChild(kProgramFlowSection));
                // An entry without a body still ends the search; it hands over a null flow rather
                // than letting a later entry match.
                SetFlow(body.Get());
                break;
            }
        }
    }
    return RunItems();
}
