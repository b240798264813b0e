#pragma once

// The parser of a form page (type 10100, below the format-view parser): a page that edits one record.
// Its mode letter is 'E' after construction.

#include "BaseLib/ClientProgram/WindowParser.h"

class CFormParser : public CFormatViewParser
{
public:
    static const CParserTypeRecord *s_parserType;
    static CParser *Create();

    const CParserTypeRecord *GetParserType() override { return s_parserType; }
    char GetMode() const { return m_mode; }

private:
    char m_mode = 'E';
};

// Registers every parser class of the forms runtime and the parser component that makes them.
void RegisterFormParserClasses();
