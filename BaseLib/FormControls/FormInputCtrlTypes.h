#pragma once

// The form input controls' types: date input, check box, radio group, image button, the button and combo
// box under second numbers, text area, row and column resize bars and step progress. The plain control (20)
// is one of the basic types.
void RegisterFormInputCtrlTypes();
