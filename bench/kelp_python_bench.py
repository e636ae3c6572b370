#!/usr/bin/python3
"""Calls per second of the kelp module beside numpy, run by hand:

    PYTHONPATH=build/python /usr/bin/python3 bench/kelp_python_bench.py [build/bin]

For Vector3f add, dot, length, normal and item, and Quaternion product and
rotate: through the shadow class, through the flat function, numpy per call
on the same float32 data (3 or 4 long), numpy vectorised over 10^6 rows
(rows per second), and the same kelp calls from C++ (kelp_vector_bench, the
floor) when the benchmark binary is found. Every way is first checked to
give the same result."""

import json
import os
import subprocess
import sys
import timeit

import numpy as np

import kelp
import _kelp

ROWS = 10 ** 6


def vec3(values):
    v = kelp.Vector3f()
    for i, value in enumerate(values):
        v[i] = float(value)
    return v


def np_hamilton(p, q):
    x1, y1, z1, w1 = p
    x2, y2, z2, w2 = q
    return np.array([w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2,
                     w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
                     w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2,
                     w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2], dtype=np.float32)


def np_rotate(q, v):
    u, w = q[:3], q[3]
    return ((w * w - u.dot(u)) * v + 2 * u.dot(v) * u + 2 * w * np.cross(u, v)).astype(np.float32)


def rows_hamilton(p, q):
    x1, y1, z1, w1 = p.T
    x2, y2, z2, w2 = q.T
    return np.stack([w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2,
                     w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
                     w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2,
                     w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2], axis=1)


def rows_rotate(q, v):
    u, w = q[:, :3], q[:, 3:4]
    uu = np.einsum("ij,ij->i", u, u)[:, None]
    uv = np.einsum("ij,ij->i", u, v)[:, None]
    return (w * w - uu) * v + 2 * uv * u + 2 * w * np.cross(u, v)


def rate(call, seconds=0.4):
    timer = timeit.Timer(call)
    count, elapsed = timer.autorange()
    repeats = max(1, int(seconds / max(elapsed, 1e-9)))
    best = min(timer.repeat(repeat=3, number=count * repeats)) / (count * repeats)
    return 1.0 / best


def cpp_floor(bin_dir):
    binary = os.path.join(bin_dir, "kelp_vector_bench")
    if not os.path.exists(binary):
        return {}
    out = subprocess.run([binary, "--benchmark_format=json"], capture_output=True, text=True,
                         check=True).stdout
    return {b["name"]: b["items_per_second"] for b in json.loads(out)["benchmarks"]}


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "bin")
    rng = np.random.default_rng(25)
    a_np, b_np = rng.normal(size=(2, 3)).astype(np.float32)
    a, b = vec3(a_np), vec3(b_np)
    p = kelp.Quaternion(0.5, vec3([1, 2, 3]))
    q = kelp.Quaternion(1.5, vec3([-1, 0, 2]))
    p_np = np.array(list(p), dtype=np.float32)
    q_np = np.array(list(q), dtype=np.float32)
    rows_a = rng.normal(size=(ROWS, 3)).astype(np.float32)
    rows_b = rng.normal(size=(ROWS, 3)).astype(np.float32)
    rows_p = np.tile(p_np, (ROWS, 1))
    rows_q = np.tile(q_np, (ROWS, 1))

    # name, shadow, flat, numpy per call, numpy over rows, C++ name
    cases = [
        ("Vector3f add", lambda: a + b, lambda: _kelp.Vector3f___add__(a, b),
         lambda: a_np + b_np, lambda: rows_a + rows_b, "Vector3fAdd"),
        ("Vector3f dot", lambda: a.dot(b), lambda: _kelp.Vector3f_dot(a, b),
         lambda: a_np.dot(b_np), lambda: np.einsum("ij,ij->i", rows_a, rows_b), "Vector3fDot"),
        ("Vector3f length", lambda: a.length(), lambda: _kelp.Vector3f_length(a),
         lambda: np.linalg.norm(a_np), lambda: np.linalg.norm(rows_a, axis=1), "Vector3fLength"),
        ("Vector3f normal", lambda: a.normal(), lambda: _kelp.Vector3f_normal(a),
         lambda: a_np / np.linalg.norm(a_np),
         lambda: rows_a / np.linalg.norm(rows_a, axis=1)[:, None], "Vector3fNormal"),
        ("Vector3f item", lambda: a[1], lambda: _kelp.Vector3f___getitem__(a, 1),
         lambda: a_np[1], lambda: rows_a[:, 1].copy(), "Vector3fItem"),
        ("Quaternion product", lambda: p * q, lambda: _kelp.Quaternion___mul__(p, q),
         lambda: np_hamilton(p_np, q_np), lambda: rows_hamilton(rows_p, rows_q),
         "QuaternionProduct"),
        ("Quaternion rotate", lambda: p.rotate(a), lambda: _kelp.Quaternion_rotate(p, a),
         lambda: np_rotate(p_np, a_np), lambda: rows_rotate(rows_p, rows_a), "QuaternionRotate"),
    ]

    def values(x):
        return np.atleast_1d(np.asarray(list(x) if isinstance(x, (kelp.Vector3f, kelp.Vector4f))
                                        else x, dtype=np.float64))

    for name, shadow, flat, per_call, _, _ in cases:
        reference = values(per_call())
        for way in (shadow, flat):
            np.testing.assert_allclose(values(way()), reference, rtol=1e-5, atol=1e-6,
                                       err_msg=name)
    # The vectorised forms agree with the per-call one on the first row.
    np.testing.assert_allclose(rows_rotate(rows_p[:1], rows_a[:1])[0],
                               np_rotate(p_np, rows_a[0]), rtol=1e-5, atol=1e-6)
    np.testing.assert_allclose(rows_hamilton(rows_p[:1], rows_q[:1])[0],
                               np_hamilton(p_np, q_np), rtol=1e-6)

    floor = cpp_floor(bin_dir)
    print("%-20s %14s %14s %14s %16s %14s" % ("calls per second", "shadow class", "flat function",
                                               "numpy per call", "numpy rows/s", "C++ kelp"))
    for name, shadow, flat, per_call, rows, cpp_name in cases:
        rows_rate = ROWS * rate(rows, seconds=1.0)
        cpp = floor.get(cpp_name)
        print("%-20s %14.3g %14.3g %14.3g %16.3g %14s" % (
            name, rate(shadow), rate(flat), rate(per_call), rows_rate,
            "%.3g" % cpp if cpp else "(not built)"))


if __name__ == "__main__":
    main()
