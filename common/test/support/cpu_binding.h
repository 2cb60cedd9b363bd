#ifndef TARNVIEW_TEST_SUPPORT_CPU_BINDING_H
#define TARNVIEW_TEST_SUPPORT_CPU_BINDING_H

// Tests that load every core to make the machine's CPU usage high cannot do so when the run
// is bound to some of the cores (taskset): the usage read from /proc/stat counts all of them.

#include <sched.h>

#include <thread>

namespace tarnview_test {

// The cores this process may run on, when fewer than the machine has; 0 when it may use all.
inline int BoundToFewerCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
        return 0;
    }
    const int count = CPU_COUNT(&allowed);
    return count < static_cast<int>(std::thread::hardware_concurrency()) ? count : 0;
}

}  // namespace tarnview_test

#endif
