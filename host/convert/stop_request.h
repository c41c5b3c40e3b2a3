// Stopping a run on SIGINT, SIGTERM, SIGHUP or SIGPIPE: the signals are
// blocked in every thread and taken by one watcher thread, which asks the jobs
// to stop; they remove their temporary outputs and the run reports what was
// done. Should the jobs not end in time (a stream that blocks), the watcher
// removes every temporary output itself and ends the process.
#pragma once

// Blocks the stop signals; call before any other thread starts, so that every
// thread inherits the mask.
void BlockStopSignals();
// Starts the watcher thread.
void WatchStopSignals();

// The signal that asked the run to stop, 0 while none did.
int StopSignal();
void RequestStop(int nSignal);

// "SIGINT" for SIGINT, and so on for the stop signals.
const char *StopSignalName(int nSignal);
