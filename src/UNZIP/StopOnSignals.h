#pragma once
// While an extraction runs, Ctrl+C and SIGTERM ask it to stop, which removes
// the file it was writing, instead of ending the process with a partial file
// left. Afterwards the process ends as the signal would have ended it.

class StopOnSignals {
public:
  StopOnSignals();
  ~StopOnSignals(); // the handlers before, then the signal that came, if one did
  StopOnSignals(const StopOnSignals &) = delete;
  StopOnSignals &operator=(const StopOnSignals &) = delete;

  static bool Requested();
};
