/*
 * Turns a coupling string into a bit mask by looking up each character in one table, and hands out
 * running numbers from a counter that lasts as long as the process. The table alone decides the
 * bits, so a new letter needs an entry and a help line, but no new parsing code.
 */
#include "relationships/CouplingType.h"

#include <tcl.h>

#include <cstdint>

#include "relationships/PosableStateLock.h"

namespace {

int couplingCounter = 0;

const char* const couplingHelp =
    "Bad coupling-type string.  Must consist of subset of the following:\n"
    " (t)T - (Relative-)couple translation\n"
    " (h)H - (Relative-)couple heading\n"
    " (p)P - (Relative-)couple pitch\n"
    " (r)R - (Relative-)couple roll\n"
    " (s)S - (Relative-)couple scale\n"
    "    l - Localized-relative coupling (apply scale, orientation to translation)\n"
    "    d - Dynamic coupling (one-way couplings allow target objects to \"rachet\")\n"
    "    + - Two-way coupling (changes in either will affect either)\n"
    "    < - Reverse coupling (changes in left-hand posable affect right-hand posable)\n"
    "For instance: \"THPR\" or \"T hpr\" or \"T\" or \"th\"\n";

const std::uint32_t ONE_WAY = PosableStateLock::OWNER_DRIVES;
// Just the target's bit: both directions hold because parsing starts from ONE_WAY.
const std::uint32_t TWO_WAY = PosableStateLock::TARGET_DRIVES;

struct CouplingLetter {
    char letter;
    std::uint32_t set;
    std::uint32_t clear;
};

// When a letter is applied, clear goes before set. As no entry sets ONE_WAY again, "+<" and "<+"
// both end with the target driving alone.
const CouplingLetter couplingLetters[] = {
    {'T', 0x1500, 0},     {'t', 0x2a00, 0},       {'H', 0x40000, 0},  {'h', 0x80000, 0},
    {'P', 0x10000, 0},    {'p', 0x20000, 0},      {'R', 0x100000, 0}, {'r', 0x200000, 0},
    {'S', 0x15, 0},       {'s', 0x2a, 0},         {'l', PosableStateLock::LOCALIZED, 0},
    {'d', PosableStateLock::DYNAMIC, 0},          {'+', TWO_WAY, 0},
    {'<', TWO_WAY, ONE_WAY},
};

bool isCouplingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

int parseCouplingType(Tcl_Interp* interp, const char* text, bool report) {
    // Letters accumulate: "Th" gives 0x2000000 | 0x1500 | 0x80000 = 0x2081500, and an empty string
    // gives 0x2000000.
    std::uint32_t mask = ONE_WAY;
    for (const char* at = text; *at; ++at) {
        if (isCouplingBlank(*at)) continue;
        const CouplingLetter* found = nullptr;
        for (const CouplingLetter& letter : couplingLetters)
            if (letter.letter == *at) found = &letter;
        if (!found) {
            Tcl_AppendResult(interp, couplingHelp, (char*)nullptr);
            return -1;
        }
        mask = (mask & ~found->clear) | found->set;
    }
    return static_cast<int>(mask);
}

int nextCouplingNumber() { return couplingCounter++; }
