#pragma once

// The reader's pictures and style sheets live in a static library, whose resources the linker keeps
// only when something refers to them: every user of a resource path calls this first (it is cheap).
void initReaderResources();
