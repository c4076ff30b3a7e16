"""The System menu's remote side in the running program: the keyboard and
mouse locks switched and read back, the front-panel takeover switched on,
entered by a command and handed back, and a preset afterwards (it resets
the System pages on the interface thread), the instrument's serial number
and the SYSTem headers with nothing behind them, on the raw socket and over
VXI-11. The program keeps answering throughout."""
import pyvisa

from scpilink import Link, check, finish


def key_locks(link):
    for lock in ("KBD", "MOUS"):
        for state, want in (("ON", "1"), ("OFF", "0"), ("1", "1"), ("0", "0")):
            link.write(f"SYST:KLOC:{lock} {state}")
            got = link.query(f"SYST:KLOC:{lock}?")
            check(f"{link.tag} KLOC:{lock} {state}", got == want, got)
    link.errors_empty("key locks")


def takeover(link):
    link.write("REMOTE:HOOK ON")
    # A command after the switch takes the front panel over.
    got = link.query("*ESE?")
    check(f"{link.tag} command under the takeover", got == "0", got)
    link.write("REMOTE:HOOK OFF")
    got = link.query("*RST;*OPC?")
    check(f"{link.tag} preset after the takeover", got == "+1", got)
    got = link.query("SYST:KLOC:KBD?")
    check(f"{link.tag} no key lock left", got == "0", got)
    link.errors_empty("takeover")


def identity(link):
    """The connected instrument's serial number, as *IDN? gives it; the
    headers with nothing behind them are undefined in both forms."""
    serial = link.query("SYST:CONN:SER:NUMB?")
    idn = link.query("*IDN?").split(",")
    check(f"{link.tag} serial number of *IDN?", len(idn) == 4 and serial == idn[2] and serial.isdigit(), serial)
    check(f"{link.tag} security level", link.query("SYST:SEC:LEV?") == "NONE")
    link.errors_empty("serial number")
    for query in ("SYST:BACK?", "SYST:BEEP:COMP:STAT?", "SYST:DYN:RANG:EXT?", "SYST:CYCL:TIME:MEAS?",
                  "SYST:COMM:PSEN:READ?"):
        got = link.query(query)
        check(f"{link.tag} {query} NONE", got == "NONE", got)
        got = link.query("SYST:ERR?")
        check(f"{link.tag} {query} -113", got.startswith("-113,"), got)
    for setting in ("SYST:BACK OFF", "SYST:BEEP:WARN:STAT OFF", "SYST:CORR OFF", "SYST:CONN:SER:NUMB 1"):
        link.write(setting)
        got = link.query("SYST:ERR?")
        check(f"{link.tag} {setting} -113", got.startswith("-113,"), got)
    link.errors_empty("undefined SYSTem headers")


def main():
    rm = pyvisa.ResourceManager("@py")
    for resource, socket in (("TCPIP0::127.0.0.1::5025::SOCKET", True), ("TCPIP0::127.0.0.1::inst0::INSTR", False)):
        link = Link(rm, resource, socket)
        key_locks(link)
        identity(link)
        takeover(link)
        link.close()
    rm.close()


finish(main, "key locks, identity and the front-panel takeover: ok")
