"""What the simulator's receivers read, worked out in numpy on their own from
the model the simulator documents: the default error box of each port
(directivity, source match, the two trackings behind a cable delay, the
switch term of a port that is not driven), the leakage between ports, and
the kit standards as lossy offset lines ending in a capacitance or an
inductance. The tests compare the corrected data the analyzer gives with
these readings put through the calibration's own formulas."""
import cmath
import math

import numpy as np

PORTS = 4


def box(port, f):
    """The default error box of port 1..4 at f: e00, e11, e10, e01, G."""
    k = float(port)
    rot = cmath.exp(-2j * math.pi * f * 0.5e-9 * k)
    return {
        "e00": cmath.rect(0.02 + 0.005 * k, 0.3 * k),
        "e11": cmath.rect(0.05 + 0.01 * k, -0.5 * k),
        "e10": cmath.rect(0.92 - 0.02 * k, 0.1 * k) * rot,
        "e01": cmath.rect(0.95 - 0.01 * k, -0.2 * k) * rot,
        "G": cmath.rect(0.04 + 0.01 * k, 0.7 * k),
    }


def leakage(receiver, source):
    return cmath.rect(1e-4, 0.1 * (receiver + source))


def load_match(e):
    return e["e11"] + e["e10"] * e["e01"] * e["G"] / (1 - e["e00"] * e["G"])


def reading(s_matrix, f, receiver, source, ports=PORTS):
    """b(receiver) / a(source) with the device s_matrix (ports x ports,
    [receive][source], unconnected ports matched) driven from `source`."""
    boxes = [box(p, f) for p in range(1, ports + 1)]
    s = source - 1
    match = [boxes[i]["e11"] if i == s else load_match(boxes[i]) for i in range(ports)]
    S = np.zeros((ports, ports), complex)
    n = len(s_matrix)
    S[:n, :n] = s_matrix
    system = np.eye(ports) - S * np.array(match)[None, :]
    leaving = np.linalg.solve(system, S[:, s] * boxes[s]["e10"])
    r = receiver - 1
    e = boxes[r]
    if r == s:
        return e["e00"] + e["e01"] * leaving[r]
    return e["e01"] * leaving[r] / (1 - e["e00"] * e["G"]) + leakage(receiver, source)


def one_port(gamma, port):
    """The device matrix of a one-port `gamma` on `port`, the others matched."""
    S = np.zeros((PORTS, PORTS), complex)
    S[port - 1, port - 1] = gamma
    return S


def two_port(s11, s21, s12, s22, a=1, b=2):
    S = np.zeros((PORTS, PORTS), complex)
    S[a - 1, a - 1], S[b - 1, a - 1], S[a - 1, b - 1], S[b - 1, b - 1] = s11, s21, s12, s22
    return S


def _line(delay, z0, loss, f):
    w = 2 * math.pi * f
    skin = math.sqrt(f / 1e9)
    alpha = loss * delay / (2 * z0) * skin
    gamma_l = complex(alpha, w * delay + alpha)
    zc = complex(z0, 0) + (complex(1, -1) * (loss / (2 * w)) * skin if w > 0 else 0)
    return gamma_l, zc


def _terminated(load_z, delay, z0, loss, f, system_z0=50.0):
    if delay == 0:
        zin = load_z
    else:
        gamma_l, zc = _line(delay, z0, loss, f)
        t = cmath.tanh(gamma_l)
        zin = zc / t if load_z is None else zc * (load_z + zc * t) / (zc + load_z * t)
    if zin is None:
        return 1.0 + 0j
    return (zin - system_z0) / (zin + system_z0)


def kit_open(c, delay, z0, loss, f):
    """An open of capacitance C0..C3 (F, F/Hz, ...) behind its offset line."""
    cap = c[0] + f * (c[1] + f * (c[2] + f * c[3]))
    z = None if 2 * math.pi * f * cap == 0 else 1 / complex(0, 2 * math.pi * f * cap)
    return _terminated(z, delay, z0, loss, f)


def kit_short(l, delay, z0, loss, f):
    """A short of inductance L0..L3 (H, H/Hz, ...) behind its offset line."""
    ind = l[0] + f * (l[1] + f * (l[2] + f * l[3]))
    return _terminated(complex(0, 2 * math.pi * f * ind), delay, z0, loss, f)


def offset_open(delay, f):
    """The bench's ideal open behind a matched lossless line of `delay`."""
    return cmath.exp(-4j * math.pi * f * delay)
