#pragma once

// CHtmlElementCollection, script class "htmlElementCollection": a list of elements handed out by the
// page (descendants, children, descendants with a tag).

#include "BaseLib/Core/Base.h"
#include "BaseLib/HtmlDOM/DomBinding.h"

#include <string>

class CHtmlElement;

class CHtmlElementCollection : public CBase
{
public:
    static CClassRecord *s_classRecord;
    static void RegisterRuntimeClass();

    CClassRecord *GetRuntimeClass() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t GetProperty(const std::string &name, std::string &value) override;

    int Attach(const DomRef *object);
    // Binds a code made for this collection.
    int Take(const DomRef &fresh);
    void ReleaseInterfaces() { m_collection.Release(); }
    const DomRef *GetCollection() const { return m_collection.Get(); }

    int GetLength(int &count);
    int GetItem(int index, CHtmlElement &element);
    int GetTags(const std::string &tag, CHtmlElementCollection &collection);
    int GetItemByName(const std::string &name, CHtmlElement &element);

private:
    CDomBinding m_collection;
};
