#pragma once

// The script table every served frame receives (PageShim.js, compiled in by the build).
extern const char *const kPageShimSource;
