#pragma once
// Small system services: tick count, beep, version, default browser.

#include <QString>
#include <cstdint>

// Milliseconds since system start, wrapping after 49.7 days.
uint32_t TickCount();

// The default beep. Tests can count beeps instead of hearing them.
void Beep();
int BeepCount();

struct VersionInfo {
  int major, minor, release, build;
  QString FileVersion() const; // "1.0.0.0"
};
VersionInfo ProgramVersion();

// The desktop's default web browser: its program, empty when none is found.
// Tests may set it.
QString DefaultBrowser();
void SetDefaultBrowserOverride(const QString *program); // nullptr: ask the system
