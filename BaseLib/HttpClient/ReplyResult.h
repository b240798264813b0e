#pragma once

// The rule that turns a server page's parsed reply block into a call result. With errorMessage (40)
// present, even empty, the page failed: the result is resultCode (249) or -1, and the error text and code
// (40, 41) go to the target. Without it the result is resultCode, or 0. A resultCode that is neither
// Int4 nor Real8, or one without a value, counts as absent.

#include <cstdint>

class CBase;
class CExtendData;

std::int32_t ApplyReplyResult(CExtendData *reply, CBase &target);
// The page's own code: resultCode (249) as the rule reads it, 0 without one, 1 without a reply. Calls over
// CServerClient::SendRequest answer 0 for every page code but -1; callers that want the code read it here.
std::int32_t GetReplyPageCode(CExtendData *reply);
