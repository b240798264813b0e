#pragma once

// The rule that turns a server page's parsed reply block into a call result. With errorMessage (40)
// present, even empty, the page failed: the result is resultCode (249) or -1, and the error text and code
// (40, 41) go to the target. Without it the result is resultCode, or 0. A resultCode that is neither
// Int4 nor Real8 counts as absent.

#include <cstdint>

class CBase;
class CExtendData;

std::int32_t ApplyReplyResult(CExtendData *reply, CBase &target);
