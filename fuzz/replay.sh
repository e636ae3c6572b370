#!/bin/sh
# Runs a fuzz harness once over every file of its seed corpus (no fuzzing).
# Exit 77 (a skipped test) when the harness has not been built. A fault the
# harness finds fails: libFuzzer would end with its own default, 77 too.
program=$1
corpus=$2
if [ ! -x "$program" ]; then
    echo "fuzz harness $program is not built (make fuzz builds it): skipped"
    exit 77
fi
if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
    echo "no seed corpus in $corpus"
    exit 1
fi
exec "$program" -runs=0 -error_exitcode=1 "$corpus"
