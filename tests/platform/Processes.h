// Process ids for tests of what is left behind by writers that are gone.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The id of a process that has ended (its own child, reaped).
inline long EndedPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}
