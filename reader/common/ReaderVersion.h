#pragma once

// The version the reader reports (--version, the about box, the update check).
inline constexpr const char *kReaderVersion = "1.8.2";
