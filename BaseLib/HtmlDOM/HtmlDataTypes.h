#pragma once

// Registrations of the form side's script data types (RegisterHtmlDataTypes runs them all in order).
// The drop-down list's registers nothing.

// Start-up registration of the form side's data types, in their fixed order.
void RegisterHtmlDataTypes();

void RegisterParserType();
void RegisterWindowParserType();
void RegisterHtmlCtrlType();
void RegisterHtmlButtonCtrlType();
void RegisterHtmlEditCtrlType();
void RegisterHtmlComboBoxCtrlType();
void RegisterHtmlSelectCtrlType();
void RegisterHtmlTreeCtrlType();
void RegisterHtmlDataGridCtrlType();
