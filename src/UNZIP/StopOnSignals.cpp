#include "UNZIP/StopOnSignals.h"

#include <csignal>
#include <signal.h>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void RequestStop(int signal) { stopSignal = signal; }

struct sigaction oldInt = {}, oldTerm = {};

} // namespace

StopOnSignals::StopOnSignals() {
  stopSignal = 0;
  struct sigaction action = {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &oldInt);
  ::sigaction(SIGTERM, &action, &oldTerm);
  // A signal the process was told to ignore (a background job's Ctrl+C) stays ignored.
  if (oldInt.sa_handler == SIG_IGN)
    ::sigaction(SIGINT, &oldInt, nullptr);
  if (oldTerm.sa_handler == SIG_IGN)
    ::sigaction(SIGTERM, &oldTerm, nullptr);
}

StopOnSignals::~StopOnSignals() {
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  if (stopSignal)
    ::raise(stopSignal);
}

bool StopOnSignals::Requested() { return stopSignal != 0; }
