#pragma once

#include "toolkit/table/TablePacket.h"

// A schedule as users keep one: tasks with parameters, a date on every third task and weekdays on
// the others, a time to the millisecond, a rich-text comment, and a change log of one entry a task.
TablePacket BenchSchedulePacket(int tasks);
