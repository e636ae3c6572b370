#!/usr/bin/env bash
# Start-up cost of the viewer beside a bare wish that loads Togl and
# BWidget and creates one Togl widget (of the main window's size and
# buffers), measured in the same run: the time from launch to the first
# idle pass of the event loop and the resident memory then. Each program gets the same probe on its standard input (Tk
# reads commands from there once its event loop runs): an idle handler that
# notes the time and VmRSS and ends the process. Medians of several runs.
#
# Run by hand on a display, e.g.
#   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" bench/startup_bench.sh build/bin/Tethyra [runs]
set -euo pipefail

program=$(readlink -f "${1:?usage: startup_bench.sh path/to/Tethyra [runs]}")
runs=${2:-11}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/probe.tcl" <<'TCL'
after idle {
    set now [clock microseconds]
    set f [open /proc/self/status]
    regexp {VmRSS:\s+(\d+)} [read $f] -> rss
    close $f
    puts "IDLE $now $rss"
    flush stdout
    exit 0
}
TCL

cat >"$work/bare.tcl" <<'TCL'
package require Togl
package require BWidget
togl .view -width 800 -height 600 -rgba true -double true -depth true
pack .view -fill both -expand true
TCL
cat "$work/probe.tcl" >>"$work/bare.tcl"

# One launch: prints "<milliseconds to the first idle pass> <VmRSS KiB>".
launch() {
    local start line
    start=$(date +%s%6N)
    line=$("$@" 2>/dev/null | grep '^IDLE ' || true)
    [ -n "$line" ] || { echo "no idle pass from: $*" >&2; exit 1; }
    set -- $line
    echo "$(( ($2 - start) / 1000 )) $3"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

: >"$work/ours" ; : >"$work/bare"
for ((i = 0; i < runs; ++i)); do
    # Alternate so that both see the same machine load.
    (cd "$top/data/demo" && launch "$program" <"$work/probe.tcl") >>"$work/ours"
    launch wish <"$work/bare.tcl" >>"$work/bare"
done

ourTime=$(cut -d' ' -f1 "$work/ours" | median)
ourRss=$(cut -d' ' -f2 "$work/ours" | median)
bareTime=$(cut -d' ' -f1 "$work/bare" | median)
bareRss=$(cut -d' ' -f2 "$work/bare" | median)
printf '%-28s %10s %12s\n' "" "first idle" "resident"
printf '%-28s %8s ms %9s KiB\n' "Tethyra" "$ourTime" "$ourRss"
printf '%-28s %8s ms %9s KiB\n' "wish + Togl + BWidget" "$bareTime" "$bareRss"
awk -v a="$ourTime" -v b="$bareTime" -v c="$ourRss" -v d="$bareRss" \
    'BEGIN {printf "%-28s %10.2fx %11.2fx\n", "ratio", a / b, c / d}'
