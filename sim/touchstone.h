#pragma once

// Touchstone (version 1) files as a device under test for the simulator:
// ".s1p" to ".s4p", frequency units HZ to GHZ, data as MA, DB or RI,
// reference 50 ohm. Between the file's frequencies the S-parameters are
// interpolated linearly in real and imaginary part; outside them the
// nearest end holds.

#include <string>
#include <vector>

#include "sim/devicemodel.h"

namespace sim
{

struct TouchstoneData
{
    int ports = 0;
    std::vector<double> frequencies; // Hz, strictly ascending
    std::vector<SMatrix> matrices;   // [receive][source], one per frequency
};

// false with a message naming the file and the line for anything the
// reader cannot take.
bool ReadTouchstone(const std::string& path, TouchstoneData& out, std::string& error);
bool ParseTouchstone(const std::string& text, int ports, TouchstoneData& out, std::string& error);
// Port count from the name's ".sNp" ending; 0 when it has none.
int TouchstonePortsFromName(const std::string& path);

SMatrix InterpolateTouchstone(const TouchstoneData& data, double f);
SMatrixFunction TouchstoneDevice(TouchstoneData data);

} // namespace sim
