#pragma once

// The handler types of page objects, apart from the classes that use them, so that code naming a handler
// needs no page object's definition.

#include <cstdint>

class CBase;
class CExtendData;
class CHtmlBase;
class CHtmlEventObj;

// A member operation of a page object's class that handles an element event.
using HtmlEventHandler = void (CHtmlBase::*)(CHtmlEventObj *event, CBase *extra);
// A plain function that handles an element event, with its caller's data.
using HtmlEventCallback = void (*)(CHtmlEventObj *event, void *data);
// A member of a target that handles a numbered message of a control.
using ControlMessageHandler = std::int32_t (CBase::*)(CBase *target, CExtendData *argument);
