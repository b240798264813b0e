#pragma once

// The registration list the loader calls once at start-up: the basic control types, then the
// registration of every form control family in start-up order. The sub-window control (210) is not in
// the list: a host that shows sub-windows registers it itself (RegisterHtmlSubWndCtrlType).

void RegisterAllCtrlTypes();
