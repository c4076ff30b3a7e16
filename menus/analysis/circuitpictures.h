#pragma once

class CSkinBtn;

// Draws the key pictures of a matching circuit type (1..9 the two-element
// circuits "SeriesL-ShuntC" .. "ShuntL-SeriesL", 10 a user network): the
// signal line on top, the ground below, the first element nearer the test
// port (left). Differential: the lower line is the other leg (dashed).
void SetCircuitPictures(CSkinBtn& key, int type, bool differential);
