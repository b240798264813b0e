#include "BaseLib/FormControls/EmbeddedFormFactory.h"

namespace
{
EmbeddedFormParserFactory g_factory = nullptr;
} // namespace

EmbeddedFormParserFactory SetEmbeddedFormParserFactory(EmbeddedFormParserFactory factory)
{
    const EmbeddedFormParserFactory before = g_factory;
    g_factory = factory;
    return before;
}

CParser *CreateEmbeddedFormParser(CHtmlFormCtrl *form)
{
    return g_factory != nullptr ? g_factory(form) : nullptr;
}
