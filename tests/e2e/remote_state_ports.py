"""The state files of a four-port instrument on a two-port one.

store: on the four-port instrument, channel 1 with traces S21 and S31 and
channel 2 with S21 and S12 are stored as "four.sta" and channel state A
(channel 1), and channel 2 as channel state B.
recall: on the two-port instrument, "four.sta" and channel state A are
refused with error 100 and every trace keeps its parameter; channel state
B, which measures ports 1 and 2 only, recalls."""
import sys

import pyvisa

from scpilink import check, finish, open_socket


def parameters(inst):
    """The parameter of every trace of channels 1 and 2."""
    names = []
    for c in (1, 2):
        count = int(inst.query(f"CALC{c}:PAR:COUN?"))
        names += [inst.query(f"CALC{c}:PAR{t}:DEF?").strip() for t in range(1, count + 1)]
    return names


def error(inst):
    return inst.query("SYST:ERR?").strip()


def store(inst):
    inst.write("DISP:SPL D12;:TRIG:SOUR BUS")
    inst.write("CALC1:PAR:COUN 2;:CALC1:PAR1:DEF S21;:CALC1:PAR2:DEF S31")
    inst.write("CALC2:PAR:COUN 2;:CALC2:PAR1:DEF S21;:CALC2:PAR2:DEF S12")
    check("four ports: the traces", parameters(inst) == ["S21", "S31", "S21", "S12"], parameters(inst))
    inst.write('MMEM:STOR "four.sta"')
    inst.write("DISP:WIND1:ACT;:MMEM:STOR:CHAN A")
    inst.write("DISP:WIND2:ACT;:MMEM:STOR:CHAN B")
    check("four ports: stored", error(inst) == '+0,"No error"')


def recall(inst):
    check("two ports", inst.query("SERV:PORT:COUN?").strip() == "2")
    inst.write("DISP:SPL D12;:TRIG:SOUR BUS")
    inst.write("CALC1:PAR:COUN 2;:CALC1:PAR1:DEF S22;:CALC1:PAR2:DEF S11")
    inst.write("CALC2:PAR:COUN 1;:CALC2:PAR1:DEF S12")
    before = parameters(inst)
    check("two ports: the traces", before == ["S22", "S11", "S12"], before)
    check("two ports: the set-up", error(inst) == '+0,"No error"')
    for command in ('MMEM:LOAD "four.sta"', "DISP:WIND1:ACT;:MMEM:LOAD:CHAN A"):
        inst.write(command)
        check(f"{command}: *OPC?", inst.query("*OPC?").strip() == "+1")
        got = error(inst)
        check(f"{command}: refused", got == '+100,"Read file failed;"', got)
        now = parameters(inst)
        check(f"{command}: the traces kept", now == before, f"{before} -> {now}")
    inst.write("DISP:WIND1:ACT;:MMEM:LOAD:CHAN B")
    check("channel state B: *OPC?", inst.query("*OPC?").strip() == "+1")
    check("channel state B: recalled", error(inst) == '+0,"No error"')
    now = parameters(inst)
    check("channel state B: its traces in channel 1", now == ["S21", "S12", "S12"], now)


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    {"store": store, "recall": recall}[sys.argv[1]](inst)
    inst.close()


finish(main, "four-port state files on a two-port instrument: refused, settings kept")
