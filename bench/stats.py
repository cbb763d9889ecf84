"""Small statistics for the benchmark figures."""
from __future__ import annotations

import math


def median(values: list[float]) -> float:
    s = sorted(values)
    if not s:
        return math.nan
    mid = len(s) // 2
    return s[mid] if len(s) % 2 else (s[mid - 1] + s[mid]) / 2


def grouped_quantile(values: list[float], p: float, step: float) -> float:
    """The p-quantile of samples that a clock of resolution `step` quantised:
    each value stands for the interval of one step around it, and the quantile is
    interpolated inside the interval that holds it (the grouped-data estimate),
    so a median is not stuck on a multiple of the clock's step."""
    if not values:
        return math.nan
    counts: dict[int, int] = {}
    for v in values:
        k = round(v / step)
        counts[k] = counts.get(k, 0) + 1
    target = p * len(values)
    below = 0
    for k in sorted(counts):
        f = counts[k]
        if below + f >= target:
            return (k - 0.5) * step + (target - below) / f * step
        below += f
    return max(counts) * step


def clock_step(values: list[float], fallback: float) -> float:
    """The resolution of the clock that took these durations: the smallest gap
    between two distinct values (`fallback` when all are equal)."""
    distinct = sorted({round(v, 6) for v in values})
    gaps = [b - a for a, b in zip(distinct, distinct[1:]) if b - a > 1e-6]
    return min(gaps) if gaps else fallback


def ratio(a: float, b: float) -> float:
    return a / b if b else math.nan
