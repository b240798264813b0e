#pragma once

// The model class of a page: a definition shared by many pages that lists controls with their methods
// and operations, and operations of the page itself, each with the program flow that carries it out. It
// is downloaded from the model-class server page, by class RUID or by template and format RUID, and then
// looked up by method RUID, control type or method name (texts compared without case, first match).

#include <cstdint>
#include <string>

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlDOM/PageModel.h"

class CExtendData;
class CParser;

class CModelClass : public CPageModel
{
public:
    explicit CModelClass(CParser *parser) : m_parser(parser) {}
    ~CModelClass() override;

    // 0 when a model format was loaded, -1 otherwise. A RUID of 8 characters or fewer asks nothing. A
    // URL on the system address is fetched as it is; any other URL, or one whose fetch fails, stands for
    // the class named by its file name.
    std::int32_t LoadByClassRUID(const std::string &classRUID);
    // 0 when loaded; -1 otherwise, with the server's errorMessage as error text when it sent one.
    std::int32_t LoadByTemplet(const std::string &templetRUID, const std::string &formatRUID);

    // Borrowed entries of the model format (valid while it is held); null when absent or not loaded.
    CExtendData *GetModelFormat() const { return m_format.Get(); }
    CExtendData *FindOperationFlow(const std::string &methodRUID);
    CExtendData *FindOperation(const std::string &methodRUID) override;
    CExtendData *FindControlByType(int ctrlType);
    CExtendData *FindControlByEncapsulatedType(const std::string &typeID);
    CExtendData *FindControlMethod(int ctrlType, const std::string &methodName);
    CExtendData *FindControlMethodByEncapsulatedType(const std::string &typeID, const std::string &methodName);

    // Where the copy of the last record fetched from the server pages is written (the user's cache folder).
    static std::string CopyFilePath();

private:
    // The record the URL yields, or null.
    RefPtr<CExtendData> Fetch(const std::string &url);
    std::string SystemURL();
    void Keep(const RefPtr<CExtendData> &format);

    CParser *m_parser = nullptr;
    RefPtr<CExtendData> m_format;
};

// The model class of a page, made and loaded the way a parser does when it first needs one: through the
// control format's model template (ModelTempletSection) with the format's own id, else through its
// ModelClassSection RUID. The caller's reference; the object is empty when nothing could be loaded.
CModelClass *LoadPageModelClass(CParser *parser, CExtendData *ctrlFormat);
