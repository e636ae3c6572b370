/*
 * Keeps an ordered list of view notes (pose, time, rate and texts), mirrors it in a Tcl panel,
 * stores it in files and flies the view between notes. Requests come through the `tqnotes` command
 * or a pick, change the list or `selected`, and many end in showSelectedNote, which refills the
 * panel and rewrites the backup. `selected` is a bare pointer to a note that `notes` owns, so
 * removing a note must move it on. selectActivated and startTour only set up a flight; repeated
 * calls of applySelectedNote carry it out. Time, rate and clock go through the bar that getTimeBar
 * picks at each call.
 */
#include "engine/view/Notes.h"

#include <GL/gl.h>
#include <GL/freeglut.h>
#include <tcl.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include <kelp/Xml.h>
#include <kelp/XmlEscape.h>

#include "engine/base/GlutOnDemand.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ScenePaths.h"
#include "engine/base/TclWordList.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "utilities/Helpers.h"
#include "kelp/ReplacingName.h"
#include "utilities/ReplacingFile.h"

namespace {

double wallClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

Notes::ClockFunction clockFunction = &wallClock;

// Holds the time and rate the notes set until the time bar takes over.
class StandInTimeBar : public Notes::TimeBar {
public:
    double getTime() override { return time; }
    double getRate() override { return rate; }
    double getClock() override { return clockFunction(); }
    void setTimeAndScale(double newTime, double newRate) override {
        // The time bar's rule: no rate of magnitude below 1e-6.
        if (std::fabs(newRate) < 1e-6)
            newRate = newRate > 0 ? 1e-6 : -1e-6;
        // The rate stored here is already clamped: 5e-7 has become 1e-6, and exactly 0 has become
        // -1e-6, because it fails the `> 0` test.
        rate = newRate;
        time = newTime;
    }

private:
    double time = 0.0;
    double rate = 1.0;
};

StandInTimeBar standIn;

// The program's time bar, once it exists.
class TimeControlBar : public Notes::TimeBar {
public:
    // These calls use `timeControl` unchecked, so this bar is valid only while that pointer is
    // set; getTimeBar hands it out on that condition.
    double getTime() override { return TimeControl::getTime(); }
    double getRate() override { return timeControl->getRate(); }
    double getClock() override { return timeControl->getClock(); }
    void setTimeAndScale(double newTime, double newRate) override {
        timeControl->setTimeAndScale(newTime, newRate);
    }
};

TimeControlBar timeControlBar;

// A notes file holds at most this many notes: each becomes a record and a
// list entry in the GUI, however small its element.
constexpr size_t maxNotesPerFile = 1000000;

// The shortest text that reads back as the same double.
std::string number(double value) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 are enough and the error code need not be looked at. to_chars writes no terminating
    // zero, hence the string built from the end pointer.
    char buffer[32];
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string fixed(double value) {
    // For the panel, with six decimals (0.1 shows as 0.100000); the files use number(), which
    // loses nothing. snprintf cuts very large values at 63 characters instead of overrunning the
    // buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

bool hasTextExtension(const std::string& path) {
    const std::string extension = scenePaths::extensionOf(path);
    return extension == ".txt" || extension == ".csv";
}

}  // namespace

// ---------------------------------------------------------------------------
// Time bar seam

Notes::TimeBar* Notes::getTimeBar() {
    if (timeControl)
        return &timeControlBar;
    return &standIn;
}

void Notes::setClockFunction(ClockFunction function) {
    clockFunction = function ? function : &wallClock;
}

// ---------------------------------------------------------------------------
// Life

Notes::Notes(Window3D* window, Tcl_Interp* interpreter)
    : Pickable(PICK_CLICK), window(window), interp(interpreter) {
    // Without an interpreter of its own the manager takes the window's, or the main one when there
    // is no window. If that is null too, no command is made and the panel calls do nothing.
    if (!interp)
        interp = window ? window->getInterp() : ToglWindow::getMainInterp();
    if (interp) {
        // Tcl holds `this` as client data from here on, so both callbacks must be in place for as
        // long as the interpreter and the manager can outlive each other.
        command = Tcl_CreateObjCommand(interp, "tqnotes", &Notes::tqnotesCommand, this,
                                       &Notes::commandDeleted);
        Tcl_CallWhenDeleted(interp, &Notes::interpDeleted, this);
    }
}

Notes::~Notes() {
    declareDead();
    if (interp) {
        // The interpreter would otherwise call interpDeleted on a manager that is gone. Deleting
        // the command runs commandDeleted at once, which still finds the members alive because
        // this is the destructor's body.
        Tcl_DontCallWhenDeleted(interp, &Notes::interpDeleted, this);
        if (command)
            Tcl_DeleteCommandFromToken(interp, command);
    }
}

// Tcl calls this however the command goes, also when a script removes it, so the destructor does
// not delete a token that is no longer valid.
void Notes::commandDeleted(void* clientData) { static_cast<Notes*>(clientData)->command = nullptr; }

void Notes::interpDeleted(void* clientData, Tcl_Interp*) {
    auto* self = static_cast<Notes*>(clientData);
    // With `interp` null the destructor skips its Tcl calls and panelCommand returns early.
    self->interp = nullptr;
    self->command = nullptr;
}

// ---------------------------------------------------------------------------
// The list

Notes::Note* Notes::findNote(int number) const {
    // Numbers are handed out from the rising `nextNumber`, for added and for loaded notes alike,
    // so a deleted note's number is not given to another one.
    for (const auto& note : notes)
        if (note->number == number)
            return note.get();
    return nullptr;
}

size_t Notes::indexOf(const Note* note) const {
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i].get() == note)
            return i;
    // The size means "not in the list". deleteSelected erases at the index without testing for it,
    // so `selected` must be null or a note in the list.
    return notes.size();
}

// Takes a position in the list, whereas find takes a note's number: with notes 1, 2 and 3, once
// note 1 is deleted, at(0) is note 2.
const Notes::Note* Notes::at(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= notes.size())
        return nullptr;
    return notes[static_cast<size_t>(index)].get();
}

const Notes::Note* Notes::find(int number) const { return findNote(number); }

void Notes::captureView(Note& note) const {
    // Time and rate are taken even without a window. The pose fields then keep what the note held:
    // the defaults for a new note, the old pose for one being adjusted.
    TimeBar* bar = getTimeBar();
    note.time = bar->getTime();
    note.timeScale = bar->getRate();
    Window3D* view = window.get();
    PosableStateBase* pose = view ? view->getPoseState() : nullptr;
    if (!pose)
        return;
    PoseRecord record;
    pose->getPoseInto(record, PoseMask::ALL_CURRENT);
    note.x = record.x;
    note.y = record.y;
    note.z = record.z;
    note.orientation = record.orientation;
    note.scale = record.scale;
}

void Notes::addNote() {
    auto note = std::make_unique<Note>();
    captureView(*note);
    note->number = nextNumber++;
    note->label = std::to_string(note->number);
    // Taken before the move below empties `note`. The pointer stays good, since moving a
    // unique_ptr, or growing the vector, does not move the note itself.
    selected = note.get();
    notes.push_back(std::move(note));
    listInsert(*selected);
    listSelect(*selected);
    showSelectedNote();
}

void Notes::deleteSelected() {
    if (!selected)
        return;
    // Must come before the erase, which frees the note whose number the panel needs.
    listDelete(*selected);
    const size_t index = indexOf(selected);
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(index));
    // The note that slid into the gap is selected. After the last one the selection wraps to the
    // front: deleting the third of three selects the first. A flight under way then heads for the
    // newly selected note.
    if (index < notes.size())
        selected = notes[index].get();
    else
        selected = notes.empty() ? nullptr : notes.front().get();
    showSelectedNote();
}

void Notes::selectByNumber(int number) {
    // Choosing a note by hand ends a tour, even if the number is unknown or already selected.
    // `flying` stays set; the next applySelectedNote finds no start and clears it.
    if (touring) {
        touring = 0;
        flightStart.reset();
    }
    Note* note = findNote(number);
    if (!note || note == selected)
        return;
    // A single flight under way is not stopped: it keeps its start and its clock and heads for
    // this note instead.
    selected = note;
    showSelectedNote();
}

void Notes::selectActivated(int number) {
    // Comes first because it ends a tour and drops its start, which would otherwise wipe out the
    // flight set up below. An unknown number leaves the earlier selection, and the flight goes
    // there.
    selectByNumber(number);
    if (!selected)
        return;
    // The start is a note of its own, outside the list, holding the view as it is now, so later
    // changes to the list cannot touch it.
    flightStart = std::make_unique<Note>();
    captureView(*flightStart);
    flying = 1;
    flightStartClock = getTimeBar()->getClock();
}

void Notes::changeLabel(const std::string& label) {
    if (!selected)
        return;
    selected->label = label;
    // The panel gets a label only when an entry is inserted, so a new label means taking the entry
    // out and putting it back.
    listDelete(*selected);
    listInsert(*selected);
    // The note put back is still the one selected.
    listSelect(*selected);
}

void Notes::changeDescription(const std::string& description) {
    // Texts set here and in changeCode neither refill the panel nor write the backup; they reach
    // it at the next showSelectedNote.
    if (selected)
        selected->description = description;
}

void Notes::changeCode(int which, const std::string& code) {
    if (!selected)
        return;
    switch (which) {
    case 1: selected->code1 = code; break;
    case 2: selected->code2 = code; break;
    case 3: selected->code3 = code; break;
    // Other numbers are ignored without an error, so `tqnotes changeCode 4 x` succeeds and changes
    // nothing.
    default: break;
    }
}

void Notes::adjust() {
    if (!selected)
        return;
    // Overwrites time, rate and pose; the number, label, description and codes stay.
    captureView(*selected);
    showSelectedNote();
}

void Notes::startTour() {
    if (notes.empty() || touring)
        return;
    // The tour's first leg starts from a copy of the first note, and the view jumps there before
    // any flying. With a single note, start and target have the same time, so the first step
    // arrives at once and ends the tour.
    flightStart = std::make_unique<Note>(*notes.front());
    selected = notes.size() > 1 ? notes[1].get() : notes.front().get();
    applyNote(*flightStart, nullptr, 1.0);
    touring = 1;
    flying = 1;
}

// ---------------------------------------------------------------------------
// The GUI panel

void Notes::panelCommand(const char* variable, const char* suffix,
                         std::initializer_list<std::string> words) const {
    if (!interp)
        return;
    // Without the GUI's notes panel there is nothing to show.
    const char* path = Tcl_GetVar2(interp, variable, nullptr, TCL_GLOBAL_ONLY);
    if (!path)
        return;
    std::vector<std::string> call;
    call.reserve(words.size() + 1);
    // The variable holds a widget path to which the suffix is added: `.n` gives
    // `.n.listScroll.list`. The path is copied out of Tcl's variable before the call, since a
    // script may change that variable.
    call.push_back(std::string(path) + suffix);
    call.insert(call.end(), words.begin(), words.end());
    evalWordListInBackground(interp, call, nullptr, ResultAfterCall::previous);
}

void Notes::listInsert(const Note& note) const {
    // The number doubles as the entry's name, by which listSelect and listDelete find it again.
    const std::string number = std::to_string(note.number);
    panelCommand("Notes::left", ".listScroll.list",
                 {"insert", number, number, "-text", note.label, "-image",
                  "bitmap_notes_red_ball"});
}

void Notes::listSelect(const Note& note) const {
    panelCommand("Notes::left", ".listScroll.list",
                 {"selection", "set", std::to_string(note.number)});
}

void Notes::listDelete(const Note& note) const {
    panelCommand("Notes::left", ".listScroll.list", {"delete", std::to_string(note.number)});
}

void Notes::showSelectedNote() {
    // A panel script may destroy the manager (a pick reaches here outside
    // `tqnotes`): it goes once this is done.
    KeepAlive keep(this);
    panelCommand("Notes::details", ".name.e", {"delete", "0", "end"});
    panelCommand("Notes::details", ".time.e", {"delete", "0", "end"});
    panelCommand("Notes::details", ".position.e", {"delete", "0", "end"});
    // A Tk text widget counts lines from 1 and characters from 0, so its start is 1.0, where the
    // entry fields start at 0.
    panelCommand("Notes::details", ".textScroll.text", {"delete", "1.0", "end"});
    panelCommand("Notes::codes", ".one", {"delete", "0", "end"});
    panelCommand("Notes::codes", ".two", {"delete", "0", "end"});
    panelCommand("Notes::codes", ".three", {"delete", "0", "end"});
    if (selected) {
        const Note& note = *selected;
        panelCommand("Notes::details", ".name.e", {"insert", "0", note.label});
        panelCommand("Notes::details", ".time.e", {"insert", "0", fixed(note.time)});
        panelCommand("Notes::details", ".position.e",
                     {"insert", "0", fixed(note.x) + " " + fixed(note.y) + " " + fixed(note.z)});
        panelCommand("Notes::details", ".textScroll.text", {"insert", "end", note.description});
        panelCommand("Notes::codes", ".one", {"insert", "0", note.code1});
        panelCommand("Notes::codes", ".two", {"insert", "0", note.code2});
        panelCommand("Notes::codes", ".three", {"insert", "0", note.code3});
    }
    // Runs with nothing selected too, and on a mere change of selection. A failed backup is
    // reported on the error stream and does not fail the command that led here.
    writeBackup();
}

// ---------------------------------------------------------------------------
// Files

int Notes::writeBackup() {
    // save makes the path it is given the current file. Without putting the old name back, the
    // next plain save would go to the backup instead of the user's file.
    const std::string previous = fileName;
    const int code = save(backupFileName);
    fileName = previous;
    if (code != 0)
        std::cerr << "Cannot write the notes backup " << backupFileName << ": " << lastError
                  << std::endl;
    return code;
}

int Notes::save(const std::string& path) {
    lastError.clear();
    // An empty list writes nothing and counts as success, so an existing file, the backup
    // included, keeps its last notes when the list has been emptied.
    if (notes.empty())
        return 0;
    // Returns before `fileName` is touched, so a text export does not become the target of later
    // plain saves.
    if (hasTextExtension(path))
        return writeText(path);
    if (path.empty()) {
        if (fileName.empty()) {
            // The GUI asks for a file and saves there.
            if (interp) {
                // The dialog script leaves its own result and errors in the interpreter. Saving
                // the state around it keeps the caller's result; a failure is reported in the
                // background, and this call still answers 0.
                Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
                if (evalWordList(interp, {"savenotesas"}) != TCL_OK)
                    Tcl_BackgroundException(interp, TCL_ERROR);
                Tcl_RestoreInterpState(interp, state);
            }
            return 0;
        }
    } else {
        fileName = path;
    }
    return writeXml(fileName);
}

int Notes::writeXml(const std::string& path) {
    ReplacingFile file(path);
    if (!file.Open()) {
        lastError = "Cannot write " + path + ": " + file.Error();
        return 1;
    }
    FILE* out = file.Stream();
    std::string text = "<?xml version=\"1.0\"?>\n<Notes>\n";
    for (const auto& entry : notes) {
        const Note& note = *entry;
        text += "\t<Note label=\"" + kelp::xmlEscape(note.label);
        text += "\" code1=\"" + kelp::xmlEscape(note.code1);
        text += "\" code2=\"" + kelp::xmlEscape(note.code2);
        text += "\" code3=\"" + kelp::xmlEscape(note.code3);
        text += "\" x=\"" + number(note.x);
        text += "\" y=\"" + number(note.y);
        text += "\" z=\"" + number(note.z);
        // The attribute order differs from the field order: o2 is heading, o1 pitch, o3 roll, and
        // readNote maps them back the same way. The kind is not written; readNote sets
        // pitch-heading.
        text += "\" heading=\"" + number(note.orientation.o2);
        text += "\" pitch=\"" + number(note.orientation.o1);
        text += "\" roll=\"" + number(note.orientation.o3);
        text += "\" scale=\"" + number(note.scale);
        text += "\" time=\"" + number(note.time);
        text += "\" timeScale=\"" + number(note.timeScale);
        text += "\">" + kelp::xmlEscape(note.description) + "</Note>\n";
        // Written out in pieces of about 1 MiB (1048576 bytes), so a long list is not held in
        // memory as one string. The test comes after a whole note, so a piece can exceed that by
        // one note.
        if (text.size() > (1u << 20)) {
            std::fwrite(text.data(), 1, text.size(), out);
            text.clear();
        }
    }
    text += "</Notes>\n";
    std::fwrite(text.data(), 1, text.size(), out);
    if (!file.Commit()) {
        lastError = "Cannot write " + path + ": " + file.Error();
        return 1;
    }
    return 0;
}

std::string Notes::csvField(const std::string& text) {
    // Blanks at either end need quotes because writeText puts ", " between fields, and a reader
    // that skips that blank would drop the field's own as well.
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' ' ||
                                          text.front() == '\t' || text.back() == '\t'));
    if (!quote)
        return text;
    std::string field = "\"";
    for (char c : text) {
        // A quote inside the field is doubled: a "b", c becomes "a ""b"", c".
        if (c == '"')
            field += '"';
        field += c;
    }
    field += '"';
    return field;
}

int Notes::writeText(const std::string& path) {
    ReplacingFile file(path);
    if (!file.Open()) {
        lastError = "Cannot write " + path + ": " + file.Error();
        return 1;
    }
    FILE* out = file.Stream();
    // Orientation, scale and rate are left out, so this format cannot restore a view; open reads
    // XML only.
    std::string text = "label, code1, code2, code3, x, y, z, time, description\n";
    for (const auto& entry : notes) {
        const Note& note = *entry;
        text += csvField(note.label) + ", " + csvField(note.code1) + ", " +
                csvField(note.code2) + ", " + csvField(note.code3) + ", " + number(note.x) +
                ", " + number(note.y) + ", " + number(note.z) + ", " + number(note.time) + ", " +
                csvField(note.description) + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), out);
    if (!file.Commit()) {
        lastError = "Cannot write " + path + ": " + file.Error();
        return 1;
    }
    return 0;
}

void Notes::readNote(const kelp::Xml& xml, Note& note) {
    xml.getString(note.label, "label");
    xml.getString(note.code1, "code1");
    xml.getString(note.code2, "code2");
    xml.getString(note.code3, "code3");
    // Numbers that are not finite are left at zero: they would carry the
    // view and the time bar off to nowhere.
    const auto readNumber = [&](double& value, const char* name) {
        // Read into a local first, so a missing or infinite value leaves the field as it was.
        double read = 0;
        if (xml.getDouble(read, name) && std::isfinite(read))
            value = read;
    };
    readNumber(note.time, "time");
    readNumber(note.timeScale, "timeScale");
    readNumber(note.x, "x");
    readNumber(note.y, "y");
    readNumber(note.z, "z");
    readNumber(note.scale, "scale");
    // Reset before the three angles are read, so an angle that is missing keeps the value of a
    // fresh Orientation.
    note.orientation = Orientation();
    note.orientation.kind = ORIENTATION_PITCH_HEADING;
    readNumber(note.orientation.o2, "heading");
    readNumber(note.orientation.o1, "pitch");
    readNumber(note.orientation.o3, "roll");
    xml.getString(note.description, "");
}

int Notes::open(const std::string& path) {
    lastError.clear();
    // A save of it that did not end left its old bytes in a copy: what it
    // holds now may be half new and half old.
    if (const std::string copy = kelp::ReplacingName::InterruptedCopy(path); !copy.empty()) {
        lastError = path + ": " + kelp::ReplacingName::InterruptedText(copy, true);
        std::cerr << lastError << std::endl;
        return 1;
    }
    kelp::Xml xml;
    if (!xml.parse(path) || !xml.hasDoc()) {
        std::cerr << "Error parsing " << path << std::endl;
        lastError = "Error parsing " + path;
        if (!xml.lastError().empty())
            lastError += ": " + xml.lastError();
        return 1;
    }
    // Another kind of XML document is not an error: it adds no notes and leaves `fileName` alone.
    if (xml.docName() != "Notes")
        return 0;
    // Counted in a pass of its own, so a file over the limit is refused before a single note has
    // been added.
    size_t found = 0;
    if (xml.childNode()) {
        do {
            if (xml.nodeName() == "Note")
                ++found;
        } while (xml.nextNode());
        // Back up to the root, so that the reading pass can enter the children again from the
        // first.
        xml.parentNode();
    }
    if (found > maxNotesPerFile) {
        lastError = path + " holds " + std::to_string(found) + " notes, more than the " +
                    std::to_string(maxNotesPerFile) + " a notes file may hold";
        std::cerr << lastError << std::endl;
        return 1;
    }
    // Only a notes file that was read becomes the file a plain save writes
    // to: a file opened by mistake is never overwritten with the notes.
    fileName = path;
    if (found == 0)
        return 0;
    // Notes read are appended to those already in the list, not put in their place.
    notes.reserve(notes.size() + found);
    // The panel scripts run for each note may destroy the manager.
    KeepAlive keep(this);
    xml.childNode();
    do {
        // In a do-while, `continue` goes to the condition, so nextNode still moves past the other
        // element.
        if (xml.nodeName() != "Note")
            continue;
        auto note = std::make_unique<Note>();
        readNote(xml, *note);
        // Numbers are not stored in the file; a fresh one keeps loaded notes apart from those
        // already listed.
        note->number = nextNumber++;
        selected = note.get();
        notes.push_back(std::move(note));
        listInsert(*selected);
        listSelect(*selected);
    } while (xml.nextNode());
    // The details and the backup once, for the last note read: showing
    // them per note would rewrite the whole backup for every note.
    showSelectedNote();
    return 0;
}

// ---------------------------------------------------------------------------
// Flights

void Notes::applyNote(const Note& target, const Note* start, double t) {
    TimeBar* bar = getTimeBar();
    PoseRecord record;
    // Without a start, or once t reaches 1, the target is applied exactly, free of rounding from
    // the interpolation.
    if (start && t < 1.0) {
        // The time moves along with the pose: from 10 to 30 at t = 0.25 it is set to 15. The rate
        // is the target's from the first step.
        bar->setTimeAndScale(start->time + (target.time - start->time) * t, target.timeScale);
        record.x = lerp(start->x, target.x, t);
        record.y = lerp(start->y, target.y, t);
        record.z = lerp(start->z, target.z, t);
        // Start and target angles are mixed field by field under the target's kind, which makes
        // sense only if both notes use the same kind.
        record.orientation.kind = target.orientation.kind;
        record.orientation.o0 = target.orientation.o0;
        record.orientation.o1 = interpolateAngle(start->orientation.o1, target.orientation.o1, t);
        record.orientation.o2 = interpolateAngle(start->orientation.o2, target.orientation.o2, t);
        record.orientation.o3 = interpolateAngle(start->orientation.o3, target.orientation.o3, t);
        record.scale = lerp(start->scale, target.scale, t);
    } else {
        bar->setTimeAndScale(target.time, target.timeScale);
        record.x = target.x;
        record.y = target.y;
        record.z = target.z;
        record.orientation = target.orientation;
        record.scale = target.scale;
    }
    Window3D* view = window.get();
    if (PosableStateBase* pose = view ? view->getPoseState() : nullptr)
        pose->setPoseRecord(record, PoseMask::ALL_CURRENT);
}

void Notes::applySelectedNote() {
    if (!flying)
        return;
    // The target went away and nothing took its place, or a tour was
    // ended under the flight.
    if (!selected || !flightStart) {
        flying = 0;
        touring = 0;
        return;
    }
    TimeBar* bar = getTimeBar();
    double t;
    if (touring) {
        // A tour advances with the time bar: between notes at 10 and 30, a bar at 15 gives t =
        // 0.25. Falling times work too, as both differences are negative: from 30 to 10, a bar at
        // 25 gives -5 / -20 = 0.25. Equal times would divide by zero, so t is 1 and the view
        // jumps.
        const double span = selected->time - flightStart->time;
        t = span != 0.0 ? (bar->getTime() - flightStart->time) / span : 1.0;
    } else {
        // A single flight runs on the clock instead, because applyNote moves the bar's time
        // itself; it arrives after `flightSeconds`.
        t = (bar->getClock() - flightStartClock) / flightSeconds;
    }
    if (t < 1.0) {
        // In a tour this sets the bar to the time it already shows, apart from rounding, so it is
        // the bar's own running that carries the tour on.
        applyNote(*selected, flightStart.get(), t);
        return;
    }
    applyNote(*selected, nullptr, 1.0);
    flying = 0;
    if (!touring)
        return;
    // Looked up at each arrival, since notes may have been added or deleted during the leg. After
    // the last note the tour ends and that note stays selected.
    const size_t next = indexOf(selected) + 1;
    if (next >= notes.size()) {
        touring = 0;
        flightStart.reset();
        return;
    }
    *flightStart = *selected;
    // Set directly, without showSelectedNote, so the legs of a tour neither refill the panel nor
    // rewrite the backup.
    selected = notes[next].get();
    flying = 1;
}

// ---------------------------------------------------------------------------
// Drawing and picking

void Notes::Draw(Window3D* window, const double* pointer) {
    if (notes.empty())
        return;
    ViewManager* view = window ? window->getViewManager() : nullptr;
    double centre[3] = {0, 0, 0};
    if (view) {
        // Notes are drawn relative to the view's position. Subtracting in double keeps the small
        // digits that large coordinates would lose once OpenGL goes to float.
        const double* position = view->getPosition();
        centre[0] = position[0];
        centre[1] = position[1];
        centre[2] = position[2];
    }
    double pixel = 0;
    if (pointer && view)
        pixel = view->getPixelSizeAt(pointer);
    glColor3f(1.0f, 0.3f, 0.3f);
    glPointSize(10.0f);
    for (const auto& entry : notes) {
        const Note& note = *entry;
        const double x = note.x - centre[0];
        const double y = note.y - centre[1];
        const double z = note.z - centre[2];
        // The number is the name that picked gets back. It has to be pushed before glBegin, since
        // the name stack may not change between glBegin and glEnd.
        if (picking)
            glPushName(static_cast<GLuint>(note.number));
        glBegin(GL_POINTS);
        glVertex3d(x, y, z);
        glEnd();
        glPushMatrix();
        glTranslated(x, y, z);
        // freeglut stops the program when a shape is drawn before it is initialised, so this must
        // come before the sphere.
        GlutOnDemand::ensureStarted();
        glutSolidSphere(0.5, 20, 20);
        glPopMatrix();
        if (picking)
            glPopName();
        if (!pointer || picking)
            continue;
        const double dx = pointer[0] - note.x;
        const double dy = pointer[1] - note.y;
        const double d2 = dx * dx + dy * dy;
        // Compares squares: the label shows within 10 pixels (100 is 10 squared) or within 2 units
        // (4 is 2 squared). At 0.5 units per pixel the first reach is 5 units. Height is ignored,
        // and without a view `pixel` is 0, which leaves the 2 units.
        if (d2 < 100.0 * pixel * pixel || d2 < 4.0) {
            // Saves the enable flags, so lighting comes back as it was. The current colour is not
            // among them, which is why it is set again by hand after the pop.
            glPushAttrib(GL_ENABLE_BIT);
            glDisable(GL_LIGHTING);
            glColor3f(1.0f, 1.0f, 1.0f);
            ToglWindow::drawString(static_cast<float>(x), static_cast<float>(y),
                                   static_cast<float>(z), note.label.c_str(), 0, 8, 0, 0);
            glPopAttrib();
            glColor3f(1.0f, 0.3f, 0.3f);
        }
    }
}

void Notes::DrawForPick(Window3D* window) {
    // Makes Draw push names and skip labels; it must be cleared afterwards, or normal drawing
    // would do the same.
    picking = 1;
    Draw(window, nullptr);
    picking = 0;
}

bool Notes::picked(uint16_t, Event*, const uint32_t* hit, int) {
    // hit[0] is the count of names and hit[1] the first of them, the number Draw pushed. A hit
    // without names selects nothing but is still answered with true.
    if (hit && hit[0] >= 1)
        selectByNumber(static_cast<int>(hit[1]));
    return true;
}

double Notes::nextNoteTime() {
    // Past the end the answer is 0.0, which a note may also have as its time, so it does not by
    // itself mark the end. `iteration` is not reset here.
    if (iteration >= notes.size())
        return 0.0;
    return notes[iteration++]->time;
}

// First and last go by list order, not by the smallest and largest time.
double Notes::firstNoteTime() const { return notes.empty() ? 0.0 : notes.front()->time; }

double Notes::lastNoteTime() const { return notes.empty() ? 0.0 : notes.back()->time; }

// ---------------------------------------------------------------------------
// tqnotes

namespace {

enum class NoteVerb {
    Add, Delete, SelectChanged, SelectActivated, ChangeLabel, ChangeDescription, ChangeCode,
    Save, Adjust, Open
};

struct NoteSubCommand {
    const char* word;
    NoteVerb verb;
    int words;            // words after the sub-command that it needs
    const char* usage;    // what follows the sub-command in its usage text
};

// A new sub-command needs a row here and a case in the switch of tqnotesCommand. The usage text
// appears when words are missing.
const NoteSubCommand noteSubCommands[] = {
    {"add", NoteVerb::Add, 0, ""},
    {"delete", NoteVerb::Delete, 0, ""},
    {"selectChanged", NoteVerb::SelectChanged, 1, "number"},
    {"selectActivated", NoteVerb::SelectActivated, 1, "number"},
    {"changeLabel", NoteVerb::ChangeLabel, 1, "text"},
    {"changeDescription", NoteVerb::ChangeDescription, 1, "text"},
    {"changeCode", NoteVerb::ChangeCode, 2, "1|2|3 text"},
    {"save", NoteVerb::Save, 1, "file"},
    {"adjust", NoteVerb::Adjust, 0, ""},
    {"open", NoteVerb::Open, 1, "file"},
};

}  // namespace

// tqnotes <sub-command> ?word ...?: works on the notes list and files;
// answers empty, or an error for an unknown sub-command, a missing word,
// or a file that cannot be read or written.
int Notes::tqnotesCommand(void* clientData, Tcl_Interp* interp, int objc,
                          Tcl_Obj* const objv[]) {
    auto* self = static_cast<Notes*>(clientData);
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "subcommand ?arg ...?");
        return TCL_ERROR;
    }
    const char* word = Tcl_GetString(objv[1]);
    const NoteSubCommand* sub = nullptr;
    for (const NoteSubCommand& candidate : noteSubCommands)
        if (std::strcmp(word, candidate.word) == 0)
            sub = &candidate;
    if (!sub) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("Unknown tqnotes command.\n", -1));
        return TCL_ERROR;
    }
    // The 2 counts `tqnotes` and the sub-command themselves, so changeCode needs objc of at least
    // 4. Extra words are ignored.
    if (objc < 2 + sub->words) {
        Tcl_WrongNumArgs(interp, 2, objv, sub->usage);
        return TCL_ERROR;
    }
    // A panel script may destroy the manager: it goes once this is done.
    KeepAlive keep(self);
    // Copies the word, so the methods work on their own text while panel scripts run.
    const auto text = [&](int i) { return std::string(Tcl_GetString(objv[i])); };
    int code = 0;
    switch (sub->verb) {
    case NoteVerb::Add: self->addNote(); break;
    case NoteVerb::Delete: self->deleteSelected(); break;
    // atoi answers 0 for a word that is no number, and that 0 is then looked up like other
    // numbers.
    case NoteVerb::SelectChanged: self->selectByNumber(std::atoi(Tcl_GetString(objv[2]))); break;
    case NoteVerb::SelectActivated:
        self->selectActivated(std::atoi(Tcl_GetString(objv[2])));
        break;
    case NoteVerb::ChangeLabel: self->changeLabel(text(2)); break;
    case NoteVerb::ChangeDescription: self->changeDescription(text(2)); break;
    case NoteVerb::ChangeCode: self->changeCode(std::atoi(Tcl_GetString(objv[2])), text(3)); break;
    case NoteVerb::Save: code = self->save(text(2)); break;
    case NoteVerb::Adjust: self->adjust(); break;
    case NoteVerb::Open: code = self->open(text(2)); break;
    }
    // Only save and open can set a code, and both leave the reason in `lastError`.
    if (code != 0) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(self->lastError.data(),
                                                  static_cast<int>(self->lastError.size())));
        return TCL_ERROR;
    }
    // Panel scripts run on the way may have left a result; without this it would become the
    // command's answer.
    Tcl_ResetResult(interp);
    return TCL_OK;
}
