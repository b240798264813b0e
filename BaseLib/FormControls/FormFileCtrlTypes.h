#pragma once

// The control types of files and pictures in form pages: attachments (62) and pictures (90, 91, 92).
void RegisterFormFileCtrlTypes();
