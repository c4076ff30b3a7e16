#pragma once

#include "calparastd.h"

class CCalKit;

// The calibration standard table: twelve standard definitions taken from a
// kit by label, read by the factory-term correction. Record r holds the
// standard of kind r mod 6: 0 open, 1 short, 2 and 3 load, 4 and 5 thru.
using StandardRecord = CalParaStd;

// Fills all twelve records from the kit's standards "Open", "Short",
// "Broadband" and "Thru" (each also with " -M-").
void LoadStandardTable(CCalKit kit);
// Index of the kit standard labelled for kind 1 "Open", 2 "Short",
// 3 "Broadband", 4 "Thru", or that label followed by " -M-" (gender 0) or
// " -F-" (otherwise); 0 when none matches.
int FindKitStandard(int gender, int kind, CCalKit kit);

// The twelve records (the table is filled before the measurement starts and
// only read afterwards).
const StandardRecord* GetPortConfigRecords();
// Copies record i (0..11) without its waveguide flag, which keeps the
// caller's value; other indexes leave the record as it is.
void GetPortConfigRecord(int i, CalParaStd& out);
