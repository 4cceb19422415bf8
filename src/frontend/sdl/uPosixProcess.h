// What the Linux player does about its own process so that it behaves as a
// screen saver must: the signals that end a run as a close does, a priority
// no thread of it raises, no session bus started on its behalf, and its
// fresh images backed with memory at once.
#pragma once

#include <cstddef>

namespace veldra {

// SIGHUP, SIGINT and SIGTERM, from now on, only mark the run as asked to
// close; the window's message pump turns that into the window's close, so
// the scene's files are removed on the usual way out.
void InstallCloseSignals();
// The signal that asked for the close; 0 while none has.
int CloseSignalReceived();

// Keeps every thread at the priority the process was started with, or a
// lower one: the sound library raises its mixing thread's priority when it
// starts, which a screen saver run at a low priority must not do. Call
// before any thread starts.
void KeepGivenPriority();

// A session bus is used when one is running and never started: without one
// the bus library would launch a bus daemon (and its launcher) that outlive
// the player. Call before the video or sound library starts.
void PreventSessionBusLaunch();

// Has the kernel back the memory from start on with pages in one call: a 4K
// frame is eight thousand pages, each a fault of its own when first written.
// Only advice: a kernel without it faults the pages in as they are written.
void PopulatePages(void* start, size_t bytes);

}  // namespace veldra
