/*
 * Prints one target line: the measured value to the given decimals, the limit in %g form, and met
 * when not above.
 */
#include "BenchTarget.h"

#include <cstdio>

void PrintTarget(const char* name, double measured, double limit, const char* unit, int decimals)
{
    std::printf("target %s: %.*f%s (limit %g%s) %s\n", name, decimals, measured, unit, limit, unit,
                measured <= limit ? "met" : "missed");
    std::fflush(stdout);
}
