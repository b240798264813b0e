#pragma once

// The registration list the loader calls once at start-up: the basic control types, then the
// registration of every form control family in start-up order. The sub-window control (210) and the
// drop-down menu (190, with its item types) are not in the list: a host that shows sub-windows or menus
// registers them itself (RegisterHtmlSubWndCtrlType, RegisterHtmlDropDownMenuCtrlType).

void RegisterAllCtrlTypes();
