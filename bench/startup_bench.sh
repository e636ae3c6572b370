#!/usr/bin/env bash
# Start-up cost of the viewer beside a bare wish that loads Togl and
# BWidget and creates one Togl widget (of the main window's size and
# buffers), measured in the same run: the time from launch to the first
# idle pass of the event loop, the processor time spent by then (user and
# system, every thread) and the resident memory then. The viewer draws and
# shows its first frame in that idle pass, so the bare wish clears and
# swaps its widget's buffers there too (the buffers made and a frame sent
# to the X server). Each program gets the same probe on its standard input
# (Tk reads commands from there once its event loop runs): an idle handler
# that notes the time, the processor time and VmRSS and ends the process.
# Medians of several runs. Processor time varies less with the machine's
# load than the time to the first idle pass, which includes waiting.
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
    # utime and stime, in clock ticks, follow the parenthesised name.
    set f [open /proc/self/stat]
    regexp {\)\s+(.*)} [read $f] -> fields
    close $f
    set ticks [expr {[lindex $fields 11] + [lindex $fields 12]}]
    puts "IDLE $now $rss $ticks"
    flush stdout
    exit 0
}
TCL

cat >"$work/bare.tcl" <<'TCL'
package require Togl
package require BWidget
togl .view -width 800 -height 600 -rgba true -double true -depth true
pack .view -fill both -expand true
# The first frame: colour and depth cleared (GL_COLOR_BUFFER_BIT |
# GL_DEPTH_BUFFER_BIT) and shown.
after idle {.view makecurrent; .view clear 16640; .view swapbuffers}
TCL
cat "$work/probe.tcl" >>"$work/bare.tcl"

# One launch: prints "<milliseconds to the first idle pass> <VmRSS KiB>
# <processor milliseconds>".
launch() {
    local start line
    start=$(date +%s%6N)
    line=$("$@" 2>/dev/null | grep '^IDLE ' || true)
    [ -n "$line" ] || { echo "no idle pass from: $*" >&2; exit 1; }
    set -- $line
    echo "$(( ($2 - start) / 1000 )) $3 $(( $4 * 1000 / ticksPerSecond ))"
}

ticksPerSecond=$(getconf CLK_TCK)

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
ourCpu=$(cut -d' ' -f3 "$work/ours" | median)
bareCpu=$(cut -d' ' -f3 "$work/bare" | median)
printf '%-28s %10s %12s %12s\n' "" "first idle" "resident" "processor"
printf '%-28s %8s ms %9s KiB %9s ms\n' "Tethyra" "$ourTime" "$ourRss" "$ourCpu"
printf '%-28s %8s ms %9s KiB %9s ms\n' "wish + Togl + BWidget" "$bareTime" "$bareRss" "$bareCpu"
awk -v a="$ourTime" -v b="$bareTime" -v c="$ourRss" -v d="$bareRss" -v e="$ourCpu" -v f="$bareCpu" \
    'BEGIN {printf "%-28s %10.2fx %11.2fx %11.2fx\n", "ratio", a / b, c / d, e / f}'
