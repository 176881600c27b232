#pragma once

// The one line every benchmark ends a target with:
// "target <name>: <measured><unit> (limit <limit><unit>) met|missed", met when measured <= limit.
void PrintTarget(const char* name, double measured, double limit, const char* unit = "", int decimals = 2);
