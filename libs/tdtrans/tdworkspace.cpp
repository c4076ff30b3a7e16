/*
 * Gives each thread its own workspace, built on first use and destroyed at thread exit.
 */
#include "tdworkspace.h"

TdWorkspace& TdThreadWorkspace()
{
    thread_local TdWorkspace workspace;
    return workspace;
}
