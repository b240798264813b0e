#include "BaseLibEx/Parser/FormParser.h"

#include "BaseLib/ClientProgram/ParserComponent.h"

const CParserTypeRecord *CFormParser::s_parserType = nullptr;

CParser *CFormParser::Create()
{
    return new CFormParser();
}

void RegisterFormParserClasses()
{
    RegisterWindowParserClasses();
    CFormParser::s_parserType =
        RegisterParserClass(parsertype::kFormParser, parsertype::kFormatViewParser, &CFormParser::Create);
    RegisterParserComponent();
}
