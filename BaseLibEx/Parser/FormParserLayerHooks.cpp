// What the form parsers lend the form controls: the parser of a form inside a form list, registered as a
// program that links them starts.

#include "BaseLibEx/Parser/EmbeddedFormParser.h"

namespace
{
CParser *MakeEmbeddedFormParser(CHtmlFormCtrl *form)
{
    return MakeRef<CEmbeddedFormParser>(form).Detach();
}

[[maybe_unused]] const bool g_embeddedFormParserRegistered = [] {
    SetEmbeddedFormParserFactory(&MakeEmbeddedFormParser);
    return true;
}();
} // namespace
