#pragma once

// The rich-text control type (150).
void RegisterRichTextCtrlTypes();
