// Copies of a section's children. They are made through the binary form of extend data: the children are
// written to a block and read back, so a copy holds exactly what a stored or transmitted tree would.
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/ExtendDataShape.h"
#include "BaseLib/Core/Throw.h"

namespace
{
// The source's children read back from their binary form, each with a reference.
void CopyChildren(CExtendDataSection *source, CExtendDataArray &copies)
{
    source->CalcSize();
    const std::vector<unsigned char> bytes = SerializeChildren(source);
    try
    {
        ParseVersioned(bytes.data(), bytes.size(), copies);
    }
    catch (...)
    {
        copies.clear();
        throw;
    }
}
} // namespace

CExtendDataSection *CExtendDataSection::CloneSection()
{
    CExtendDataArray copies;
    CopyChildren(this, copies);
    auto *copy = new CExtendDataSection;
    copy->SetID(m_id);
    // The direct children carry no parent link; their own children keep theirs.
    copy->AdoptChildren(copies);
    return copy;
}

std::int32_t CExtendDataSection::AssignSection(CExtendDataSection *source)
{
    // The copy is complete before the old children go, so a failure leaves this section as it was, and a
    // source inside this section is read before it can be released.
    CExtendDataArray copies;
    try
    {
        CopyChildren(source, copies);
    }
    catch (const CThrow &failure)
    {
        SetErrorMessage(failure.GetErrorText());
        return -1;
    }
    CExtendDataArray removed;
    {
        std::lock_guard lock(m_lock);
        removed.swap(m_children);
        NoteExtendDataShapeChange();
    }
    for (const auto &child : removed)
    {
        if (child->GetParent() == this)
            child->SetParent(nullptr);
    }
    removed.clear();
    AdoptChildren(copies);
    return 0;
}
