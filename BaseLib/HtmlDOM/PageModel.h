#pragma once

// The model class of a page as the controls on the page see it: the operations they run by RUID. The page
// parsers above load the model class (CModelClass) and hand it out through ICtrlParser.

#include "BaseLib/Core/Base.h"

#include <string>

class CExtendData;

class CPageModel : public CBase
{
public:
    // Borrowed from the model format (valid while the model is held); null when absent or not loaded.
    virtual CExtendData *FindOperation(const std::string &methodRUID) = 0;
};
