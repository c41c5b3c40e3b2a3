// Whether COM is initialised anywhere in the process.
#pragma once

// True while at least one thread has called CoInitialize(Ex) more often than
// CoUninitialize. There are no apartments: every thread of such a process may
// use COM, as threads of an initialised multithreaded apartment may.
bool QrtComInitialized();
