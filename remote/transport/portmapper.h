#pragma once

// The system's port mapper, with which the VXI-11 programs register. When
// none answers on this machine, one is started (and noted, so that the
// program stops it at exit); one that someone else started is never stopped.
bool PortMapperAnswers();
// True when a port mapper answers, after starting one if need be.
bool EnsurePortMapper();
