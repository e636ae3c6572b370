"""`make run` builds what the viewer needs and nothing more.

Asks make what `make run` would do (make -n, nothing is run), takes the
targets of its `cmake --build`, and asks Ninja for every command that
building them from nothing takes: the program and its chart module are
among them, no test program, benchmark, fuzz harness or Python module is.

    run_builds_the_viewer.py SOURCE_DIR BUILD_DIR
"""

import re
import shlex
import subprocess
import sys


def main():
    source, build = sys.argv[1], sys.argv[2]
    plan = subprocess.run(["make", "-n", "-s", "-C", source, "run", "BUILD_DIR=" + build],
                          capture_output=True, text=True, check=True).stdout
    builds = [line for line in plan.splitlines() if line.startswith("cmake --build ")]
    if len(builds) != 1:
        sys.exit("expected one 'cmake --build' in make run's plan, found:\n" + plan)
    words = shlex.split(builds[0])
    if "--target" not in words:
        sys.exit("make run builds everything: " + builds[0])
    targets = words[words.index("--target") + 1:]
    commands = subprocess.run(["ninja", "-C", build, "-t", "commands"] + targets,
                              capture_output=True, text=True, check=True).stdout
    made = re.findall(r"-o (\S+)", commands)
    unwanted = [path for path in made
                if re.search(r"(^|/)(tests|bench|fuzz|python)/|test_|_bench|_fuzz|tethyra_tclsh",
                             path)]
    wanted = {"bin/Tethyra": False, "lib/tethyra_s57.so": False}
    for path in made:
        for name in wanted:
            if path.endswith(name):
                wanted[name] = True
    problems = []
    if unwanted:
        problems.append("make run would build %d things the viewer does not need, such as %s"
                        % (len(unwanted), ", ".join(sorted(unwanted)[:5])))
    problems += ["make run would not build " + name for name, found in wanted.items() if not found]
    if problems:
        sys.exit("\n".join(problems))
    print("make run builds %d outputs for %s" % (len(made), " ".join(targets)))


if __name__ == "__main__":
    main()
