#pragma once

namespace zentor::platform {

// A named place in a run where the end-to-end tests stop the program the way
// a power cut, the OOM killer or "kill -9" would: at once, with nothing
// cleaned up, flushed or logged; or where they pause it, to change the world
// around it (fill its disk) before it goes on. Only builds for testing have
// these places (ZENTOR_STOP_POINTS); they read the variables
// ZENTOR_TEST_STOP_AT (SIGKILL) and ZENTOR_TEST_PAUSE_AT (SIGSTOP, until the
// test sends SIGCONT) once: "name" acts the first time the place is reached,
// "name:N" the N-th time. In every other build the call is empty and the
// variables are never read.
#ifdef ZENTOR_STOP_POINTS
void stopPoint(const char* name);
#else
inline void stopPoint(const char*) {}
#endif

} // namespace zentor::platform
