#pragma once

// Connects to the instrument at start-up (or sets up demonstration mode).
void ConnectInstrument();
