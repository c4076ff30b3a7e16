#include "app/instrumentconnect.h"

// Least form until the instrument link exists: no instrument is connected.
void ConnectInstrument() {}
