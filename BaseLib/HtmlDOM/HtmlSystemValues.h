#pragma once

// The fixed system values (kind 'A') and the numbered system functions with parameters (kind 'J') of
// expression items. Each answers 0 with the text, or -1 with the message (if any) in the object's error
// text.

#include <cstdint>
#include <string>

class CBase;
class CExtendData;

std::int32_t CalcSystemValue(CBase &object, CExtendData *item, std::string &text);
std::int32_t CalcSystemFunction(CBase &object, CBase *runningFlow, CExtendData *item, std::string &text,
                                CExtendData *flowParameters, CExtendData *localVariables);

// The date parts as the system values write them ("2020-03-05" and "2020-03-05 08:07:06").
std::string FormatSystemDate(int year, int month, int day);
