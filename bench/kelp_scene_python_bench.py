#!/usr/bin/python3
"""Scene-graph, node-list and spectrum calls of the kelp module per second,
each beside its peer or floor in the same run, run by hand:

    PYTHONPATH=build/python /usr/bin/python3 bench/kelp_scene_python_bench.py [build/bin]

- SFNodeVector append, item and iteration per second beside a Python list
  of the same node objects;
- X3D_Load of a generated file of 10,000 nodes beside libxml2 parsing the
  same file into a tree and freeing it (the floor, through ctypes);
- 4096-sample spectra per second: kelp's AudioSpectrum and FFTW's bare
  transform from kelp_audio_bench (when the binary is found) beside
  numpy.fft.rfft of the same window."""

import ctypes
import ctypes.util
import json
import os
import subprocess
import sys
import tempfile
import timeit

import numpy as np

import kelp
import _kelp

NODES = 10000


def rate(statement, number, setup="pass", names=None):
    seconds = min(timeit.repeat(statement, setup=setup, number=number, repeat=5, globals=names))
    return number / seconds


def node_lists():
    node = kelp.X3DNode()
    vector, plain = kelp.SFNodeVector(), []
    names = {"vector": vector, "plain": plain, "node": node, "_kelp": _kelp}
    rows = []
    rows.append(("append", rate("vector.append(node)", 100000, names=names),
                 rate("plain.append(node)", 100000, names=names)))
    rows.append(("item", rate("vector[500]", 100000, names=names),
                 rate("plain[500]", 100000, names=names)))
    # Items visited per second by a for loop over the whole sequence.
    n = len(vector)
    rows.append(("iteration", n * rate("for item in vector: pass", 3, names=names),
                 n * rate("for item in plain: pass", 3, names=names)))
    print("SFNodeVector, per second: ours / Python list")
    for name, ours, peer in rows:
        print("  %-10s %12.0f / %12.0f  (%.2fx)" % (name, ours, peer, ours / peer))


def scene_file(folder):
    path = os.path.join(folder, "nodes.x3d")
    with open(path, "w") as out:
        out.write('<?xml version="1.0"?>\n<X3D profile="Interchange" version="3.3"><Scene>\n')
        # 2,000 transforms of a shape with appearance, material and a box:
        # five nodes each.
        for i in range(NODES // 5):
            out.write('<Transform translation="%d 0 0"><Shape><Appearance>'
                      '<Material diffuseColor="1 0 0"/></Appearance><Box size="1 1 1"/>'
                      '</Shape></Transform>\n' % i)
        out.write("</Scene></X3D>\n")
    return path


def x3d_load():
    libxml2 = ctypes.CDLL(ctypes.util.find_library("xml2") or "libxml2.so.2")
    libxml2.xmlReadFile.restype = ctypes.c_void_p
    libxml2.xmlReadFile.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    libxml2.xmlFreeDoc.argtypes = [ctypes.c_void_p]
    with tempfile.TemporaryDirectory() as folder:
        path = scene_file(folder)
        name = kelp.Filename(folder, "nodes.x3d")
        scene = kelp.X3D()
        assert scene.Load(name)

        def parse():
            doc = libxml2.xmlReadFile(path.encode(), None, 0)
            assert doc
            libxml2.xmlFreeDoc(doc)

        ours = rate("scene.Load(name)", 5, names={"scene": scene, "name": name})
        floor = rate("parse()", 5, names={"parse": parse})
    print("X3D_Load of %d nodes, loads per second: ours %.1f, libxml2's parse %.1f (%.2fx the floor's time)"
          % (NODES, ours, floor, floor / ours))


def spectra(binaries):
    window = np.sin(2 * np.pi * 1000 * np.arange(4096) / 44100).astype(np.float32)
    numpy_rate = rate("np.fft.rfft(window)", 2000, names={"np": np, "window": window})
    print("4096-sample spectra per second: numpy.fft.rfft %.0f" % numpy_rate)
    program = os.path.join(binaries, "kelp_audio_bench")
    if not os.path.exists(program):
        print("  (kelp_audio_bench not found in %s)" % binaries)
        return
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_filter=Spectrum|Fftw"],
                         capture_output=True, text=True, check=True).stdout
    for row in json.loads(out)["benchmarks"]:
        print("  %-28s %.0f" % (row["name"], row["spectra_per_s"]))


def main():
    binaries = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
    node_lists()
    x3d_load()
    spectra(binaries)


if __name__ == "__main__":
    main()
