#pragma once

// The parser of a page shown in a browser host window (type 10), and the two parser classes registered
// below it: the column-setup window's parser (40000) and the format-view parser (50000).

#include "BaseLib/ClientProgram/PageParser.h"

class CWindowParser : public CPageParser
{
public:
    static const CParserTypeRecord *s_parserType;
    static CParser *Create();

    const CParserTypeRecord *GetParserType() override { return s_parserType; }
    std::int32_t ExecSystemOperation(CBase *caller, std::int32_t operation, CExtendData *callParameters,
                                     CExtendData *statement, CExtendData *flowParameters, std::int32_t flag) override;
};

class CColumnSetupParser : public CWindowParser
{
public:
    static const CParserTypeRecord *s_parserType;
    static CParser *Create();
    const CParserTypeRecord *GetParserType() override { return s_parserType; }
};

class CFormatViewParser : public CWindowParser
{
public:
    static const CParserTypeRecord *s_parserType;
    static CParser *Create();
    const CParserTypeRecord *GetParserType() override { return s_parserType; }
};

// Registers the window, column-setup and format-view parser classes (once per process).
void RegisterWindowParserClasses();
