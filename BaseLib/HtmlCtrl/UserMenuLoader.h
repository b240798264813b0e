#pragma once

// The loader a control's drop-down context menu runs before it pops up: it completes the menu definition
// for the page's user. The control base owns the hook; the drop-down menu controls register theirs. A
// failure throws CThrow. Null (the default) leaves the definition as it stands.

class CExtendData;
class CParser;

using UserMenuLoader = void (*)(CParser *parser, CExtendData *menuDefinition);
void SetUserMenuLoader(UserMenuLoader loader);
