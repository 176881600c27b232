/*
 * Keeps the ending signal in one atomic integer, 0 meaning none; set() stores only over 0, so the
 * first signal stays until clear().
 */
#include "toolkit/base/EndingBySignal.h"

#include <atomic>

namespace {
std::atomic<int> g_signal{0};
} // namespace

namespace EndingBySignal {

void set(int signalNumber)
{
    int none = 0;
    g_signal.compare_exchange_strong(none, signalNumber);
}

bool active()
{
    return g_signal.load() != 0;
}

int signalNumber()
{
    return g_signal.load();
}

void clear()
{
    g_signal.store(0);
}

} // namespace EndingBySignal
