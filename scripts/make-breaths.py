#!/usr/bin/env python3
"""Makes the breath recordings of app/resources/bv.

Each file is named by its key: "m" or "f", then the duration code and the volume code
(0 to 4 each), without extension. The content is raw signed 16-bit little-endian mono
PCM at 16,000 samples a second, the sample format of the service's PCM audio, so a
recording can stand where the service's audio of a breath request would go.

The sound is band-passed noise under an inhale-shaped envelope: longer for higher
duration codes, louder for higher volume codes, a little darker for the male voices.
A fixed seed per file makes the output the same on every run.

Usage: make-breaths.py [OUTPUT_FOLDER]   (default: app/resources/bv beside this script)
"""

import math
import os
import random
import struct
import sys

RATE = 16000
DURATIONS = [0.15, 0.3, 0.45, 0.65, 0.9]   # seconds, by duration code
PEAKS = [0.05, 0.09, 0.15, 0.23, 0.33]     # fraction of full scale, by volume code
CENTRE = {"f": 1900.0, "m": 1250.0}        # band centre in Hz: darker for male
FADE = 0.008                               # seconds of linear fade at both ends


def bandpass(samples, centre, q):
    """RBJ band-pass biquad (constant 0 dB peak gain)."""
    w0 = 2 * math.pi * centre / RATE
    alpha = math.sin(w0) / (2 * q)
    b0, b1, b2 = alpha, 0.0, -alpha
    a0, a1, a2 = 1 + alpha, -2 * math.cos(w0), 1 - alpha
    b0, b1, b2, a1, a2 = b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for x in samples:
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, x, y1, y
        out.append(y)
    return out


def envelope(i, n):
    """An inhale: swells over most of its length, then falls away quickly."""
    t = i / n
    peak = 0.7
    if t < peak:
        return math.sin(0.5 * math.pi * t / peak) ** 1.5
    return math.cos(0.5 * math.pi * (t - peak) / (1 - peak)) ** 2


def breath(gender, duration_code, volume_code):
    rng = random.Random(f"breath-{gender}{duration_code}{volume_code}")
    n = int(DURATIONS[duration_code] * RATE)
    noise = [rng.uniform(-1.0, 1.0) for _ in range(n)]
    # Two bands: the throat's broad hiss and a narrower mouth resonance above it.
    low = bandpass(noise, CENTRE[gender], 0.7)
    high = bandpass(noise, CENTRE[gender] * 2.1, 1.6)
    # A slow wobble keeps long breaths from sounding like a steady hiss.
    rate = rng.uniform(5.0, 8.0)
    phase = rng.uniform(0, 2 * math.pi)
    shaped = [
        (0.75 * low[i] + 0.35 * high[i]) * envelope(i, n) * (1 + 0.12 * math.sin(2 * math.pi * rate * i / RATE + phase))
        for i in range(n)
    ]
    fade = int(FADE * RATE)
    for i in range(fade):
        shaped[i] *= i / fade
        shaped[n - 1 - i] *= i / fade
    top = max(abs(s) for s in shaped) or 1.0
    gain = PEAKS[volume_code] * 32767 / top
    return b"".join(struct.pack("<h", int(round(s * gain))) for s in shaped)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "app", "resources", "bv")
    os.makedirs(out, exist_ok=True)
    for gender in ("f", "m"):
        for d in range(5):
            for v in range(5):
                with open(os.path.join(out, f"{gender}{d}{v}"), "wb") as f:
                    f.write(breath(gender, d, v))


if __name__ == "__main__":
    main()
