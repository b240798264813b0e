/*
 * Makes and registers the three window parser classes, and handles the popup-menu operation for
 * them. The menu comes as the first call parameter and its items as a section below it; either one
 * missing gives -1 with an error text, and other operations go on to the page parser.
 */
#include "BaseLib/ClientProgram/WindowParser.h"

#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"

namespace
{
constexpr std::int32_t kPopupMenu = 66001;
constexpr int kMenuSection = 86009;
} // namespace

CParser *CWindowParser::Create()
{
    return new CWindowParser();
}

CParser *CColumnSetupParser::Create()
{
    return new CColumnSetupParser();
}

CParser *CFormatViewParser::Create()
{
    return new CFormatViewParser();
}

std::int32_t CWindowParser::ExecSystemOperation(CBase *caller, std::int32_t operation, CExtendData *callParameters,
                                                CExtendData *statement, CExtendData *flowParameters,
                                                CExtendData *localVariables)
{
    if (operation != kPopupMenu)
        return CPageParser::ExecSystemOperation(caller, operation, callParameters, statement, flowParameters,
                                                localVariables);
    CExtendData *menu = GetCallParameter(0, callParameters);
    if (menu == nullptr)
    {
        SetErrorMessage("弹出菜单必须提供名称为contextMenu的菜单参数");
        return -1;
    }
    const RefPtr<CExtendData> items = AdoptRef(menu->FindChild(kMenuSection));
    if (!items)
    {
        SetErrorMessage("弹出菜单必须提供菜单项参数");
        return -1;
    }
    return TrackPopupMenu(caller, items.Get());
}

void RegisterWindowParserClasses()
{
    // -1 ends the parent chain here. The next two name 10 as parent, so MatchParserType for 40000
    // or 50000 asked about 10 gives 0. A repeated call changes nothing, since the first record of
    // a type is kept.
    RegisterParserClass(parsertype::kWindowParser, -1, &CWindowParser::Create);
    RegisterParserClass(parsertype::kColumnSetupParser, parsertype::kWindowParser, &CColumnSetupParser::Create);
    RegisterParserClass(parsertype::kFormatViewParser, parsertype::kWindowParser, &CFormatViewParser::Create);
}
