#include "BaseLib/Core/ClassRegistry.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"

#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

struct Registry
{
    std::mutex mutex;
    std::vector<std::unique_ptr<CClassRecord>> classes;
    // Records that FreeAllClasses took out of the table. Classes keep pointing at their records (and
    // objects of them may still be asked their kind), so a record is never freed while the process runs.
    std::vector<std::unique_ptr<CClassRecord>> retired;
};

// Made on first use and never destroyed, so registration works from any static initialiser and
// FreeAllClasses from any static destructor.
Registry &TheRegistry()
{
    static Registry *registry = new Registry;
    return *registry;
}

ClassRegistrar g_xmlClassRegistrar = nullptr;
ClassRegistrar g_htmlClassRegistrar = nullptr;

CClassRecord *FindLocked(const std::string &className)
{
    for (const auto &record : TheRegistry().classes)
        if (EqualsNoCase(record->GetClassName(), className))
            return record.get();
    return nullptr;
}

} // namespace

CClassRecord::CClassRecord(std::string className, ClassFactory factory)
    : m_className(std::move(className)), m_factory(factory)
{
}

CClassRecord *RegisterBaseClass(const std::string &className, ClassFactory factory)
{
    Registry &registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (CClassRecord *existing = FindLocked(className))
        return existing;
    registry.classes.push_back(std::make_unique<CClassRecord>(className, factory));
    return registry.classes.back().get();
}

CClassRecord *FindClass(const std::string &className)
{
    std::lock_guard lock(TheRegistry().mutex);
    return FindLocked(className);
}

CBase *CreateObjectByClassName(const std::string &className)
{
    CClassRecord *record = FindClass(className);
    if (record == nullptr || record->GetFactory() == nullptr)
        return nullptr;
    return record->GetFactory()();
}

void FreeAllClasses()
{
    Registry &registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::move(registry.classes.begin(), registry.classes.end(), std::back_inserter(registry.retired));
    registry.classes.clear();
}

void SetXmlClassRegistrar(ClassRegistrar registrar)
{
    g_xmlClassRegistrar = registrar;
}

void SetHtmlClassRegistrar(ClassRegistrar registrar)
{
    g_htmlClassRegistrar = registrar;
}

void RegisterAllClasses()
{
    // The order is fixed: a class's place here is its place in the registry.
    // 1. "xmlDocument" (base "Base"), from the XML library.
    if (g_xmlClassRegistrar != nullptr)
        g_xmlClassRegistrar();

    // 2-10. "htmlDocument", "htmlElement", "htmlElementCollection", "htmlDOMNode", "htmlFrameElement",
    // "htmlStyle", "htmlTable", "htmlTableRow", "htmlTableCell", from the browser-side library.
    if (g_htmlClassRegistrar != nullptr)
        g_htmlClassRegistrar();

    // 11-14. "extendDataCollection" (base "Base"), "extendDataSection" and "extendDataSimple" (base
    // "extendData"), "CExtendData" (base "Base").
    RegisterExtendDataClasses();
}

bool CBase::IsKindOf(const std::string &className)
{
    CClassRecord *record = GetRuntimeClass();
    // A chain of base names that loops back would never end; the registry has no more records than
    // steps a real chain can take.
    for (std::size_t steps = 0; record != nullptr; ++steps)
    {
        if (EqualsNoCase(record->GetClassName(), className) || EqualsNoCase(record->GetBaseClassName(), className))
            return true;
        {
            std::lock_guard lock(TheRegistry().mutex);
            if (steps >= TheRegistry().classes.size())
                return false;
        }
        record = FindClass(record->GetBaseClassName());
    }
    return false;
}

CBase *CBase::DynamicCast(const std::string &className)
{
    return IsKindOf(className) ? this : nullptr;
}
