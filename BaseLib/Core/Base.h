#pragma once

// CBase, the root of every framework object: an automation object with its own reference count, an
// error code and text, a property list, and the framework's by-name methods and properties.

#include "BaseLib/Core/Automation.h"
#include "BaseLib/Core/RefPtr.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CBase;
class CClassRecord;
class CDataDict;
class CExtendData;
class CNameValueList;
class CParser;
class CProgressInfo;
class CThrow;

class CBase : public automation::IDispatch
{
public:
    // Results of framework operations. Failure is also thrown (as this type) to leave nested
    // operations at once; the catcher takes it as the result.
    enum ReturnValueType : std::int32_t
    {
        Failure = -1,
        Success = 0,
    };

    CBase();
    CBase(const CBase &) = delete;
    CBase &operator=(const CBase &) = delete;

    // Automation slots.
    automation::HRESULT QueryInterface(const automation::Guid &iid, void **object) override;
    std::int32_t AddRef() override;
    std::int32_t Release() override;
    automation::HRESULT GetTypeInfoCount(unsigned *count) override;
    automation::HRESULT GetTypeInfo(unsigned index, automation::LocaleId locale, void **typeInfo) override;
    automation::HRESULT GetIDsOfNames(const automation::Guid &iid, const char16_t *const *names, unsigned count,
                                      automation::LocaleId locale, automation::DispatchId *ids) override;
    automation::HRESULT Invoke(automation::DispatchId member, const automation::Guid &iid, automation::LocaleId locale,
                               std::uint16_t flags, automation::DispatchParameters *parameters,
                               automation::Variant *result, automation::ExceptionInfo *exception,
                               unsigned *argumentError) override;

    // The framework's own slots.
    virtual CClassRecord *GetRuntimeClass();
    virtual std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                      CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                      CBase *runningFlow);
    virtual std::int32_t CallUserFunction(CBase *caller, const std::string &functionRUID, CExtendData *parameters,
                                          CBase *runningFlow);
    virtual std::int32_t SetOutputParameter(char targetKind, CExtendData *outputParameter, CExtendData *flowParameters,
                                            CExtendData *localVariables);
    // The four data-item calculators of the interpreter; the form side gives them their sources.
    virtual std::int32_t CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                            std::string &text, std::int32_t &valueType, CExtendData *flowParameters,
                                            CExtendData *localVariables);
    virtual std::int32_t CalcObjectItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, CBase *&object,
                                        CExtendData *flowParameters, CExtendData *localVariables);
    virtual std::int32_t CalcBinaryItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                        std::vector<unsigned char> &block, CExtendData *flowParameters,
                                        CExtendData *localVariables);
    virtual std::int32_t CalcExtendDataItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                            CExtendData *&item, CExtendData *flowParameters,
                                            CExtendData *localVariables);
    virtual CParser *GetParser();
    // Reserved hooks; nothing overrides them.
    virtual std::int32_t ReservedHook1(std::int32_t value);
    virtual std::int32_t ReservedHook2(std::int32_t value);
    virtual std::int32_t ReservedHook3(std::int32_t value);
    virtual std::int32_t ReservedHook4(std::int32_t value);
    virtual std::int32_t ReservedHook5(std::int32_t value);
    virtual std::int32_t ReservedHook6(std::int32_t value);
    virtual std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation);
    virtual std::int32_t SetProperty(const std::string &name, const std::string &value, std::int32_t flag);
    // A dotted name stores the object as a member of the object held by the first part.
    virtual std::int32_t SetObjectProperty(const std::string &name, CBase *object, std::int32_t flag);
    virtual std::int32_t GetProperty(const std::string &name, std::string &value);
    // Answers the object with a reference for the caller.
    virtual CBase *GetObjectProperty(const std::string &name);
    [[noreturn]] virtual void ThrowError();
    virtual ~CBase();
    // Program-flow statement handlers, chosen by statement type.
    virtual std::int32_t ExecuteAssignment(CBase *caller, char targetKind, const std::string &valueText,
                                           std::int32_t statementNumber, CExtendData *flow, CExtendData *flowParameters,
                                           CExtendData *localVariables);
    virtual std::int32_t ExecutePageMethodStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                                    CExtendData *flowParameters, CExtendData *localVariables);
    virtual std::int32_t ExecuteStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                          CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                          CBase *runningFlow);
    virtual std::int32_t ExecuteControlMethodStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                                       CExtendData *flowParameters, CExtendData *localVariables,
                                                       std::int32_t flag, CBase *runningFlow);
    virtual std::int32_t ExecuteControlOperationStatement(CBase *caller, std::int32_t statementNumber,
                                                          CExtendData *flow, CExtendData *flowParameters,
                                                          CExtendData *localVariables);

    // Expressions and conditions written as extend-data trees (BaseExpression.cpp): 0, or -1 with the
    // reason in the error text. A condition result is 0 for true and -1 for false.
    std::int32_t EvaluateExpression(CExtendData *expression, CBase *runningFlow, std::string &text,
                                    std::int32_t &valueType, CExtendData *flowParameters, CExtendData *localVariables);
    std::int32_t EvaluateCondition(CExtendData *condition, std::int32_t &result, CExtendData *flowParameters,
                                   CExtendData *localVariables, CBase *runningFlow);
    // Appends the items the expression yields to the target section.
    std::int32_t EvaluateExpressionToSection(CExtendData *expression, CBase *runningFlow, CExtendData *target,
                                             CExtendData *flowParameters, CExtendData *localVariables);
    // An expression of exactly one data item; the object has one reference for the caller (or is null).
    std::int32_t EvaluateObjectExpression(CExtendData *expression, CBase *runningFlow, CBase *&object,
                                          CExtendData *flowParameters, CExtendData *localVariables);
    std::int32_t EvaluateBinaryExpression(CExtendData *expression, CBase *runningFlow,
                                          std::vector<unsigned char> &block, CExtendData *flowParameters,
                                          CExtendData *localVariables);

    // The WHERE text of a filter section; values are escaped for the field's type, names checked.
    std::int32_t BuildSqlCondition(CExtendData *filter, std::string &sql, CExtendData *flowParameters,
                                   CExtendData *localVariables, CDataDict *dictionary, CBase *runningFlow);

    // A call's parameter collection from a statement's definitions (one reference for the caller), or null
    // with the error code -1 and the reason in the error text.
    CExtendData *BuildCallParameters(CExtendData *definitions, CExtendData *flowParameters, CExtendData *localVariables,
                                     std::int32_t &errorCode, CBase *runningFlow);
    // Fills the prepared parameter in the holder; the holder may be given another item instead.
    void CalcParameterValue(char mode, CExtendData *definition, CExtendData *flowParameters,
                            CExtendData *localVariables, RefPtr<CExtendData> &holder, CBase *runningFlow);

    // Program flows run from this object (BaseProgramFlows.cpp, BaseAssignments.cpp).
    std::int32_t SetOutputParameters(CExtendData *outputs, CExtendData *flowParameters, CExtendData *localVariables);
    std::int32_t CallModelFunction(const std::string &templateFormatID, const std::string &formatID,
                                   const std::string &functionName, CExtendData *parameters, CBase *runningFlow);
    std::int32_t RunProgramFlow(CBase *caller, CExtendData *flow, CExtendData *parameters, CBase *runningFlow);
    std::int32_t RunProgramFlowWithParameters(CBase *caller, CExtendData *flow, CExtendData *parameters,
                                              CExtendData *localVariables, CBase *runningFlow);
    // Borrowed; null without a parser or progress record.
    CProgressInfo *GetParserProgressInfo();

    // Calls a method with name/value lists for its inputs and outputs; the outputs receive the returned values.
    std::int32_t InvokeMethodWithLists(CBase *caller, const std::string &methodName, CNameValueList *inputs,
                                       CNameValueList *outputs, std::int32_t unused1, std::int32_t unused2,
                                       std::int32_t flag, CBase *runningFlow);

    void SetErrorCode(std::int32_t code) { m_errorCode = code; }
    std::int32_t TakeErrorCode();
    std::int32_t GetErrorCode() const { return m_errorCode; }
    void SetErrorMessage(const std::string &text) { m_errorMessage = text; }
    // Keeps a caught failure's code and text as this object's error.
    void SetError(const CThrow &failure);
    void TakeErrorMessage(std::string &text);
    const std::string &GetErrorMessage() const { return m_errorMessage; }
    const std::string &GetObjectName() const { return m_name; }
    void SetParser(CParser *parser) { m_parser = parser; }
    CNameValueList *GetPropertyList() const { return m_propertyList.Get(); }

    // Class registry kind tests (ClassRegistry.cpp).
    bool IsKindOf(const std::string &className);
    CBase *DynamicCast(const std::string &className);

    // Dotted paths: the first part names this object itself and is skipped.
    std::int32_t InvokeMethodByPath(CBase *caller, const std::string &path, CExtendData *parameters,
                                    CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                    CBase *runningFlow);
    std::int32_t GetPropertyByPath(const std::string &path, std::string &value);
    CBase *GetObjectByPath(const std::string &path);

    static void AppendText(std::string &text, const char *addition);
    static void AppendText(std::string &text, const std::string &addition);

protected:
    std::string m_name;

private:
    CNameValueList *PropertyList();

    std::int32_t m_errorCode = 0;
    CParser *m_parser = nullptr;
    std::string m_errorMessage;
    RefPtr<CNameValueList> m_propertyList;
    std::atomic<std::int32_t> m_referenceCount{1};
};
