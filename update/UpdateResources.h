#pragma once

// The updater's pictures and style sheets live in a static library, whose resources the linker keeps only
// when something refers to them: every user of a ":/MainWindow/" or ":/QSS/" path calls this first.
void initUpdateResources();
