#pragma once

// The data dictionary of a form format, loaded from the format's XML on the web server: the format id,
// data source, table, fields (FieldProperty 23009) and primary key fields.

#include <cstdint>
#include <string>
#include <vector>

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/RefPtr.h"

class CFormDataDict : public CDataDict
{
public:
    // 0, or -1 with the reason in the error text.
    std::int32_t LoadFromURL(const std::string &url);
    const std::string &GetErrorMessage() const { return m_error; }

    CExtendData *FindFieldRecord(const std::string &fieldName, int flag) override;
    std::string GetName() override;
    std::string GetTableName() override;
    std::string GetDataSourceID() override;
    void GetPrimaryKeyFields(std::vector<std::string> &names) override;
    CExtendData *GetFormat() override { return m_format.Get(); }
    int GetFieldCount();

private:
    RefPtr<CExtendData> m_format;
    std::string m_error;
};
