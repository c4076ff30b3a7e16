#pragma once
// Command tables the remote tests run: against the recording host with the
// replies and errors listed, and against the real main window, where the
// state differs and what counts is the thread each command's window work
// runs on.

// A message and its reply.
struct ScpiReplyCase
{
    const char* message;
    const char* reply;
};

// Common, SYSTem, SERVice, CONTrol and STATus commands, from the state of
// the recording host (two channels, channel 2 active with its trace 3).
inline constexpr ScpiReplyCase kCommonReplyCases[] = {
    {"*STB?", "0x00,(0)\n"},
    {"*ESR?", "0\n"},
    {"*ESE?", "0\n"},
    {"*ESE 5", ""},
    {"*SRE?", "0\n"},
    {"*WAI", ""},
    {"*IDN?", "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n"},
    {"READY?", "0\n"},
    {"OUTP OFF;OUTP?", "0\n"},
    {"OUTP:STAT ON;OUTP:STAT?", "1\n"},
    {"ROSC 1;ROSC?", "1\n"},
    {"ROSC OFF;ROSC?", "0\n"},
    {"SYST:SERV?", "+0\n"},
    {"SYST:SEC:LEV?", "NONE\n"},
    {"SYST:CONN:SER:NUMB?", "00000000000000\n"},
    {"SYST:COMM:ECAL:POIN?", "+15000\n"},
    {"SYST:COMM:ECAL:READ?", "0\n"},
    {"SYST:CORR?", "0\n"},
    {"SYST:CAP:IFBW:MAX?", "+1.50000000000E+07\n"},
    {"SYST:CAP:IFBW:MIN?", "+1.00000000000E+00\n"},
    {"SYST:KLOC:KBD ON;SYST:KLOC:KBD?", "1\n"},
    {"SYST:KLOC:MOUS 1;SYST:KLOC:MOUS?", "1\n"},
    {"SERV:CHAN:ACT?", "2\n"},
    {"SERV:CHAN:COUN?", "16\n"},
    {"SERV:CHAN2:TRAC:ACT?", "3\n"},
    {"SERV:CHAN:TRAC:COUN?", "16\n"},
    {"SERV:PORT:COUN?", "4\n"},
    {"SERV:SWE:POIN?", "+20001\n"},
    {"SERV:SWE:FREQ:MAX?", "+8.50000000000E+09\n"},
    {"SERV:SWE:FREQ:MIN?", "+1.00000000000E+06\n"},
    {"SERV:POW:AC:OVER:DET:STAT?", "0\n"},
    {"STAT:OPER:ENAB 0", ""},
};

// A setting and a query after it.
struct ScpiStepCase
{
    const char* setup; // message sent first (may be empty)
    const char* query;
    const char* reply;
    const char* error; // error code left by setup and query ("+0": none)
};

// SENSe sweep settings of two preset channels, in order.
inline constexpr ScpiStepCase kSenseSweepCases[] = {
    {"SENS1:AVER:COUN 0", "SENS1:AVER:COUN?", "1\n", "+0"},
    {"SENS1:AVER:COUN 5000", "SENS1:AVER:COUN?", "999\n", "+0"},
    {"SENS1:AVER ON", "SENS1:AVER?", "1\n", "+0"},
    {"SENS1:AVER:STAT OFF", "SENS1:AVER:STAT?", "0\n", "+0"},
    {"SENS1:BWID 1k", "SENS1:BWID?", "+1.00000000000E+03\n", "+0"},
    {"SENS1:BWID 0.5", "SENS1:BAND:RES?", "+1.00000000000E+03\n", "-222"},
    {"SENS1:BWID 1", "SENS1:BWID?", "+1.00000000000E+00\n", "+0"},
    {"SENS2:FREQ:STAR 1", "SENS2:FREQ:STAR?", "+1.00000000000E+06\n", "+0"},
    {"SENS2:FREQ:STOP 1e12", "SENS2:FREQ:STOP?", "+8.50000000000E+09\n", "+0"},
    {"SENS2:FREQ:CENT 1", "SENS2:FREQ:STOP?", "+8.50000000000E+09\n", "-222"},
    {"SENS1:FREQ:SPAN 0", "SENS1:FREQ:SPAN?", "+0.00000000000E+00\n", "+0"},
    {"SENS1:FREQ:SPAN 9e9", "SENS1:FREQ:SPAN?", "+0.00000000000E+00\n", "-222"},
    {"SENS1:SWE:POIN 1", "SENS1:SWE:POIN?", "201\n", "-222"},
    {"SENS1:SWE:POIN 20001", "SENS1:SWE:POIN?", "20001\n", "+0"},
    {"SENS1:SWE:POIN 20002", "SENS1:SWE:POIN?", "20001\n", "-222"},
    {"SENS1:SWE:TYPE lin", "SENS1:SWE:TYPE?", "LINear\n", "+0"},
    {"SENS1:SWE:TYPE LINE", "SENS1:SWE:TYPE?", "LINear\n", "-220"},
    {"SENS1:SWE:TYPE logarithmic", "SENS1:SWE:TYPE?", "LOGarithmic\n", "+0"},
    {"SENS1:SWE:TYPE POW", "SENS1:SWE:TYPE?", "POWer\n", "+0"},
    {"SENS1:SWE:TYPE LIN", "SENS1:SWE:DEL?", "+0.00000000000E+00\n", "+0"},
    {"SENS1:SWE:DEL 0.3", "SENS1:SWE:MEAS:DEL?", "+3.00000000000E-01\n", "+0"},
    {"SENS1:SWE:MEAS:DEL 0.31", "SENS1:SWE:DEL?", "+3.00000000000E-01\n", "-222"},
    {"", "SENS1:OFFS?", "0\n", "+0"},
    {"SENS1:OFFS 1", "SENS1:ROSC:SOUR?", "INTernal\n", "-113"},
    {"SENS1:ROSC:SOUR INT", "SENS1:OFFS?", "0\n", "-113"},
    {"ROSC 1", "SENS1:ROSC:SOUR?", "EXTernal\n", "+0"}, // the reference in use
    {"ROSC OFF", "SENS2:ROSC:SOUR?", "INTernal\n", "+0"},
    {"SENS2:FREQ 1e9", "SENS2:FREQ?", "+1.00000000000E+09\n", "+0"},
    {"SENS2:FREQ:CW:FIX 2e9", "SENS2:FREQ:FIX?", "+2.00000000000E+09\n", "+0"},
    {"SENS2:FREQ 1e10", "SENS2:FREQ:CW:FIX?", "+2.00000000000E+09\n", "-222"},
    {"SENS3:FREQ 1e9", "SENS1:OFFS?", "0\n", "+50"},
    {"SENS1:FREQ:DATA 1", "SENS1:OFFS?", "0\n", "-113"},
};

// SOURce power settings of two preset channels, in order.
inline constexpr ScpiStepCase kSourceCases[] = {
    {"SOUR2:POW -100", "SOUR2:POW?", "-6.00000000000E+01\n", "+0"},
    {"SOUR:POW:LEV:IMM:AMPL 5", "SOUR:POW:LEV:IMM:AMPL?", "+5.00000000000E+00\n", "+0"},
    {"SOUR:POW:ATT 10", "SOUR:POW:ATT?", "+10\n", "+0"},
    {"", "SOUR:POW:STAR?", "-2.50000000000E+01\n", "+0"},
    {"", "SOUR:POW:STOP?", "-1.00000000000E+01\n", "+0"},
    {"", "SOUR:POW:SPAN?", "+1.50000000000E+01\n", "+0"},
    {"", "SOUR:POW:CENT?", "-1.75000000000E+01\n", "+0"},
    {"SOUR:POW:STAR -30", "SOUR:POW:ATT:DATA?", "-1\n", "+0"},
    {"SOUR:POW:ATT:DATA 0", "SOUR:POW:ATT?", "+0\n", "+0"},
    {"SOUR:POW:ATT 12", "SOUR:POW:ATT?", "+0\n", "-222"},
    {"SOUR:POW:ATT 40", "SOUR:POW:ATT?", "+0\n", "-222"},
    // No slope reaches the instrument: only the stored slope is answered.
    {"SOUR:POW:SLOP 2.5", "SOUR:POW:SLOP?", "+0.00000000000E+00\n", "-113"},
    {"SOUR:POW:LEV:SLOP:DATA 1.5", "SOUR:POW:SLOP?", "+0.00000000000E+00\n", "-113"},
    {"SOUR:POW:SLOP:STAT ON", "SOUR:POW:LEV:SLOP:STAT?", "0\n", "-113"},
    {"SOUR:POW:STAR -70", "SOUR:POW:STAR?", "-1.50000000000E+01\n", "-222"},
    {"SOUR:POW:STAR 0", "SOUR:POW:STOP?", "+0.00000000000E+00\n", "+0"},
    {"SOUR:POW:STOP -20", "SOUR:POW:STOP?", "+0.00000000000E+00\n", "+0"}, // never below the start
    {"SOUR:POW:SPAN 70", "SOUR:POW:SPAN?", "+2.00000000000E+01\n", "+0"},  // narrowed around 0 dBm
    {"SOUR:POW:SPAN 71", "SOUR:POW:SPAN?", "+2.00000000000E+01\n", "-222"},
    {"SOUR:POW:CENT -50", "SOUR:POW:SPAN?", "+2.00000000000E+01\n", "+0"},
    // No attenuator setting but the power range, and no level of a port's
    // own: every port sources the channel's level.
    {"SOUR:POW:ATT:AUTO ON", "SOUR:POW:ATT:AUTO?", "NONE\n", "-113"},
    {"SOUR:POW:PORT:COUP OFF", "SOUR:POW:PORT:COUP?", "+1\n", "-113"},
    {"SOUR:POW:PORT2 3", "SOUR:POW:PORT2?", "+5.00000000000E+00\n", "-113"},
    {"", "SOUR1:POW:PORT?", "+5.00000000000E+00\n", "+0"},
    {"", "SOUR1:POW:PORT4?", "+5.00000000000E+00\n", "+0"},
    {"", "SOUR2:POW:PORT3?", "-6.00000000000E+01\n", "+0"},
    {"", "SOUR:POW:PORT5?", "", "+49"},
    {"SOUR:POW:XYZ 1", "SOUR:POW?", "+5.00000000000E+00\n", "-113"},
    {"SOUR3:POW 1", "SOUR:POW?", "+5.00000000000E+00\n", "+50"},
    {"SOUR", "SOUR:POW?", "+5.00000000000E+00\n", "-113"},
};

// TRIGger settings from the internal source, in order.
inline constexpr ScpiStepCase kTriggerCases[] = {
    {"", "TRIG:SOUR?", "INTernal\n", "+0"},
    {"TRIG:SOUR INTernal", "TRIG:SOUR?", "INTernal\n", "+0"},
    {"TRIG:SOUR INTERN", "TRIG:SOUR?", "INTernal\n", "-220"},
    {"TRIG:SOUR EXT", "TRIG:SOUR?", "EXTernal\n", "+0"},
    {"TRIG:SEQ:SOUR MANUAL", "TRIG:SOUR?", "MANual\n", "+0"},
    {"TRIG:SOUR BUS", "TRIG:SEQ:SOUR?", "BUS\n", "+0"},
    {"TRIG:SOUR bus", "TRIG:SOUR?", "BUS\n", "+0"},
    {"TRIG:SOUR BU", "TRIG:SOUR?", "BUS\n", "-220"},
    {"TRIG:SOUR EXTERNAL", "TRIG:SOUR?", "EXTernal\n", "+0"},
    {"TRIG:SCOP ACT", "TRIG:SCOP?", "ACTive\n", "+0"},
    {"TRIG:SCOP all", "TRIG:SCOP?", "ALL\n", "+0"},
    {"TRIG:SCOP active", "TRIG:SCOP?", "ACTive\n", "+0"},
    {"TRIG:SCOP ALL", "TRIG:SCOP?", "ALL\n", "+0"},
    {"TRIG:POIN ON", "TRIG:POIN?", "+1\n", "+0"},
    {"TRIG:POIN OFF", "TRIG:POIN?", "+0\n", "+0"},
    {"TRIG:POIN MAYBE", "TRIG:POIN?", "+0\n", "-220"},
    {"TRIG:OUTP:POL NEG", "TRIG:OUTP:POL?", "NEGative\n", "+0"},
    {"TRIG:OUTP:POL UP", "TRIG:OUTP:POL?", "NEGative\n", "-220"},
    {"TRIG:OUTP:POS BEFore", "TRIG:OUTP:POS?", "BEFore\n", "+0"},
    {"TRIG:OUTP:STAT ON", "TRIG:OUTP?", "1\n", "+0"},
    {"TRIG:EXT:DEL 2.9", "TRIG:EXT:DEL?", "2.00000000000E+00\n", "+0"},
    {"TRIG:EXT:DEL -1", "TRIG:EXT:DEL?", "2.00000000000E+00\n", "-222"},
    {"TRIG:EXT:LLAT ON", "TRIG:EXT:LLAT?", "NONE\n", "-113"},
};
