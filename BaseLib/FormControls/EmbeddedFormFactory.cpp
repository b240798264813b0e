/*
 * Keeps the single factory that makes the parsers of embedded forms; while none is set, asking for
 * a parser gives null.
 */
#include "BaseLib/FormControls/EmbeddedFormFactory.h"

#include "BaseLib/Core/LayerHook.h"

namespace
{
LayerHook<EmbeddedFormParserFactory> g_factory;
} // namespace

EmbeddedFormParserFactory SetEmbeddedFormParserFactory(EmbeddedFormParserFactory factory)
{
    return g_factory.Set(factory);
}

CParser *CreateEmbeddedFormParser(CHtmlFormCtrl *form)
{
    const EmbeddedFormParserFactory factory = g_factory.Get();
    return factory != nullptr ? factory(form) : nullptr;
}
