/*
 * Builds the section tree of one script call: a root marked as the parameter section holds an
 * input section and, once an output is asked for, an output section, with one entry per parameter.
 * The adding methods return the record itself, so a test can chain them, hand Get() to the call
 * and then read the first output back.
 */
#pragma once

// A script call's record for tests: input parameters (texts or objects) and output parameters whose
// values the test reads back after the call.

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"

#include <string>

namespace testsupport
{
class CallRecord
{
public:
    CallRecord() : m_root(MakeRef<CExtendDataSection>())
    {
        m_root->SetID(callparam::kParameterSection);
        m_inputs = m_root->AddSection(callparam::kInputSection);
    }
    CallRecord &Text(const std::string &text)
    {
        m_inputs->AddSection(callparam::kParameterSection)->SetString(callparam::kFieldValue, text);
        return *this;
    }
    CallRecord &Object(CBase *object)
    {
        m_inputs->AddSection(callparam::kParameterSection)->SetObject(callparam::kFieldValue, object);
        return *this;
    }
    // A parameter entry without a value.
    CallRecord &Empty()
    {
        m_inputs->AddSection(callparam::kParameterSection);
        return *this;
    }
    CallRecord &Output()
    {
        // Made on the first call only, so a record without outputs has no output section and both
        // readers return their empty result.
        if (m_outputs == nullptr)
            m_outputs = m_root->AddSection(callparam::kOutputSection);
        m_outputs->AddSection(callparam::kParameterSection);
        return *this;
    }
    CExtendData *Get() { return m_root.Get(); }
    CBase *OutputObject()
    {
        CBase *object = nullptr;
        if (m_outputs != nullptr)
            if (RefPtr<CExtendData> first = AdoptRef(m_outputs->GetChildAt(0)))
                first->GetObject(callparam::kFieldValue, object, nullptr);
        return object;
    }
    std::string OutputText()
    {
        if (m_outputs == nullptr)
            return std::string();
        // AdoptRef takes over the reference GetChildAt returns; outputs after the first are not
        // read.
        RefPtr<CExtendData> first = AdoptRef(m_outputs->GetChildAt(0));
        return first ? first->GetString(callparam::kFieldValue) : std::string();
    }

private:
    RefPtr<CExtendDataSection> m_root;
    // Borrowed from the tree that m_root keeps alive.
    CExtendData *m_inputs = nullptr;
    CExtendData *m_outputs = nullptr;
};
} // namespace testsupport
