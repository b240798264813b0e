#pragma once

// The reading view's pictures and style sheets live in the static reader library: every widget that
// names one calls this first (it is cheap).
void initReadingViewResources();
