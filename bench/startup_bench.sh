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
# Medians of several runs. Beside them, a bare GLX program shows what the
# GL driver itself costs: its first drawn primitive and a second context. Processor time varies less with the machine's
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
    # Where the resident memory lies: the heap, LLVM (the GL driver's
    # shader compiler: its code pages are touched by compiling), the GL
    # driver, the program's own file, and the rest.
    array set part {heap 0 llvm 0 driver 0 program 0 rest 0}
    set program [file tail [info nameofexecutable]]
    set f [open /proc/self/smaps]
    foreach line [split [read $f] \n] {
        if {[regexp {^[0-9a-f]+-[0-9a-f]+ } $line]} {
            set name [file tail [lindex $line 5]]
            set group rest
            if {$name eq {[heap]}} {
                set group heap
            } elseif {[string match libLLVM* $name]} {
                set group llvm
            } elseif {[string match *_dri.so* $name]} {
                set group driver
            } elseif {$name eq $program} {
                set group program
            }
        } elseif {[regexp {^Rss:\s+(\d+)} $line -> kib]} {
            incr part($group) $kib
        }
    }
    close $f
    puts "IDLE $now $rss $ticks $part(heap) $part(llvm) $part(driver) $part(program) $part(rest)"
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

# The GL driver's own share, which a bare wish never pays: a bare GLX
# program with one window of the main window's size and buffers that
# clears and swaps (clear), also draws one triangle (triangle: the first
# primitive starts the driver's shader compiler, as ours does with its
# first frame), or also opens a second window of the time bar's size with
# a context of its own and draws there too (two). It prints the probe's
# line once the frame is shown.
cat >"$work/glfloor.c" <<'C'
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <sys/times.h>

static Display* display;

static Window makeWindow(XVisualInfo* visual, int width, int height) {
    XSetWindowAttributes attributes;
    attributes.colormap = XCreateColormap(display, RootWindow(display, visual->screen),
                                          visual->visual, AllocNone);
    attributes.border_pixel = 0;
    Window window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, width,
                                  height, 0, visual->depth, InputOutput, visual->visual,
                                  CWColormap | CWBorderPixel, &attributes);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

static void firstFrame(Window window, GLXContext context, int triangle) {
    glXMakeCurrent(display, window, context);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (triangle) {
        glBegin(GL_TRIANGLES);
        glVertex2f(-0.5f, -0.5f);
        glVertex2f(0.5f, -0.5f);
        glVertex2f(0.0f, 0.5f);
        glEnd();
    }
    glXSwapBuffers(display, window);
    glFinish();
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "clear";
    display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    int wanted[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), wanted);
    if (!visual)
        return 1;
    firstFrame(makeWindow(visual, 800, 600), glXCreateContext(display, visual, NULL, True),
               strcmp(mode, "clear") != 0);
    if (strcmp(mode, "two") == 0)
        firstFrame(makeWindow(visual, 800, 40), glXCreateContext(display, visual, NULL, True), 1);
    struct timeval now;
    gettimeofday(&now, NULL);
    long rss = 0;
    char line[256];
    FILE* status = fopen("/proc/self/status", "r");
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, "VmRSS:", 6) == 0)
            rss = atol(line + 6);
    if (status)
        fclose(status);
    struct tms used;
    times(&used);
    printf("IDLE %lld %ld %ld\n", (long long)now.tv_sec * 1000000 + now.tv_usec, rss,
           (long)(used.tms_utime + used.tms_stime));
    return 0;
}
C
cc -O1 -o "$work/glfloor" "$work/glfloor.c" -lGL -lX11

# One launch: prints "<milliseconds to the first idle pass> <VmRSS KiB>
# <processor milliseconds>".
launch() {
    local start line
    start=$(date +%s%6N)
    line=$("$@" 2>/dev/null | grep '^IDLE ' || true)
    [ -n "$line" ] || { echo "no idle pass from: $*" >&2; exit 1; }
    set -- $line
    echo "$(( ($2 - start) / 1000 )) $3 $(( $4 * 1000 / ticksPerSecond ))" "${@:5}"
}

ticksPerSecond=$(getconf CLK_TCK)

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

: >"$work/ours" ; : >"$work/bare"
modes="clear triangle two"
for mode in $modes; do : >"$work/gl-$mode"; done
for ((i = 0; i < runs; ++i)); do
    # Alternate so that all see the same machine load.
    (cd "$top/data/demo" && launch "$program" <"$work/probe.tcl") >>"$work/ours"
    launch wish <"$work/bare.tcl" >>"$work/bare"
    for mode in $modes; do launch "$work/glfloor" "$mode" >>"$work/gl-$mode"; done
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
# The resident memory of each by where it lies (medians, KiB).
printf '%-28s %9s %9s %9s %9s %9s\n' "resident by part" heap LLVM driver program rest
for who in ours bare; do
    columns=()
    for field in 4 5 6 7 8; do columns+=("$(cut -d' ' -f$field "$work/$who" | median)"); done
    printf '%-28s %9s %9s %9s %9s %9s\n' "$([ $who = ours ] && echo Tethyra || echo "wish + Togl + BWidget")" "${columns[@]}"
done
declare -A glRss glCpu
for mode in $modes; do
    glRss[$mode]=$(cut -d' ' -f2 "$work/gl-$mode" | median)
    glCpu[$mode]=$(cut -d' ' -f3 "$work/gl-$mode" | median)
    printf '%-28s %11s %9s KiB %9s ms\n' "bare GLX: $mode" "" "${glRss[$mode]}" "${glCpu[$mode]}"
done
# The floor with the driver's first primitive added: what any program
# that draws pays beyond a bare wish that only clears.
firstDraw=$((glRss[triangle] - glRss[clear]))
secondContext=$((glRss[two] - glRss[triangle]))
printf '%-28s %11s %9s KiB\n' "driver: first primitive" "" "$firstDraw"
printf '%-28s %11s %9s KiB\n' "driver: a second context" "" "$secondContext"
awk -v c="$ourRss" -v d="$bareRss" -v g="$firstDraw" \
    'BEGIN {printf "%-28s %12s %11.2fx\n", "ratio, floor + first draw", "", c / (d + g)}'
