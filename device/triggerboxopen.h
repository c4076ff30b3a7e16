#pragma once

#include "device/hidtrigger.h"

// Finds the trigger box among the HID devices and opens it into `box`:
// closes a box that is open (after a "Clear" report), opens the first device
// with the box's vendor id, product id and version for reading and for
// writing, starts the box's threads, sends "*IDN?" and "Clear" and makes
// `target` the receiver of its trigger messages. `count` is the number of
// opened boxes (0 or 1): a second box would share the one object, so only
// the first one found is used.
int OpenTriggerBox(CHidTrigger& box, int& count, CHidTrigger::TargetWindow target);
