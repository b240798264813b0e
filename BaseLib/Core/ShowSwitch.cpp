#include "BaseLib/Core/ShowSwitch.h"

#include <atomic>

namespace
{
std::atomic<ShowSwitchFactory> g_factory{nullptr};
} // namespace

void SetShowSwitchFactory(ShowSwitchFactory factory)
{
    g_factory = factory;
}

CShowSwitch *NewShowSwitch(CBase *owner)
{
    const ShowSwitchFactory factory = g_factory;
    return factory != nullptr ? factory(owner) : nullptr;
}
