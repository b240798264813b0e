#pragma once

// The data-item kinds every object of a page answers (HtmlExpressionItems.cpp): page objects through
// CHtmlBase, and the page's parser, which is no page object, for the kinds it does not own. The kinds a
// parser owns go to the object's parser; asked of the parser itself they answer -1.

#include <cstdint>
#include <string>

class CBase;
class CExtendData;

std::int32_t CalcCommonExpressionItem(CBase &object, char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                      std::string &text, std::int32_t &valueType, CExtendData *flowParameters,
                                      CExtendData *localVariables);
// The object answered has one reference for the caller.
std::int32_t CalcCommonObjectItem(CBase &owner, char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                  CBase *&object, CExtendData *flowParameters, CExtendData *localVariables);
