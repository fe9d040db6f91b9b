#pragma once
#include <QString>

// Registers the Windows fonts that Debian ships outside fontconfig (Tahoma,
// MS Sans Serif from fonts-wine), so that "Tahoma is installed" holds as the
// program tests it. Call once after the application object exists.
void RegisterBundledFonts();

// True when a font family of that name is installed (fontconfig or registered).
bool IsFontInstalled(const QString &family);
