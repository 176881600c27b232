#pragma once

// Whether the program is ending because a termination signal asked it to (a desktop logout, kill,
// Ctrl+C, a closed terminal). From then on nothing on the way out may wait for the user: no modal
// window opens, errors go to standard error, and whatever can be kept is kept without asking.
// Set once by the program when the signal arrives; read from any thread.
namespace EndingBySignal {

// Marks the program as ending on that signal; the first mark stays.
void set(int signalNumber);

bool active();

// The signal that asked the program to end; 0 when none did.
int signalNumber();

// Forgets the mark. For tests.
void clear();

} // namespace EndingBySignal
