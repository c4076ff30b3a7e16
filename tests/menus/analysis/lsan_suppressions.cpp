// The leak checker ignores fontconfig's process-long cache (see the user-interface tests).
#include "ui/lsan_suppressions.cpp"
