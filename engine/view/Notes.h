// Notes bookmark the scene: each records a scene time and rate, the view's
// position, orientation and scale, a label, three free codes and a
// description. One manager serves the program (the main window makes it);
// it shows the notes in the GUI's notes panel, flies the view to a note,
// and reads and writes notes files (XML, with CSV and text exports).
// Everything the GUI does with notes goes through the Tcl command
// `tqnotes`, which lives exactly as long as the manager.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/pose/PoseRecord.h"
#include "engine/scene/Pickable.h"
#include "utilities/Mortal.h"

namespace kelp {
class Xml;
}

struct Tcl_Interp;
struct Tcl_Command_;
struct Tcl_Obj;
class Window3D;

// A pickable for clicks: a click on a note's sphere selects the note.
class Notes : public Mortal, public Pickable {
public:
    struct Note {
        double time = 0;
        double timeScale = 0;
        std::string description;
        double x = 0, y = 0, z = 0;
        // Pitch/heading kind: o1 pitch, o2 heading, o3 roll.
        Orientation orientation;
        double scale = 0;
        int number = 0;
        std::string label;
        std::string code1, code2, code3;
    };

    // What the notes use of the time bar: its time and rate (captured and
    // set) and its clock (which paces a flight). The program's time bar
    // once it exists; before it (and in tests without one) a stand-in that
    // holds a time and rate, with the clock of setClockFunction.
    class TimeBar {
    public:
        virtual ~TimeBar() = default;
        virtual double getTime() = 0;
        virtual double getRate() = 0;
        virtual double getClock() = 0;
        virtual void setTimeAndScale(double time, double rate) = 0;
    };
    static TimeBar* getTimeBar();
    // The stand-in's clock in seconds; null restores the wall clock.
    using ClockFunction = double (*)();
    static void setClockFunction(ClockFunction function);

    // A flight to a note lasts this long on the time bar's clock.
    static constexpr double flightSeconds = 0.75;
    // The backup that every change of the shown note rewrites, in the
    // working directory.
    static constexpr const char* backupFileName = "notes_backup.tqnotes";

    // Creates `tqnotes` in the interpreter (the window's, else the main
    // one) with this manager as its client data. window: whose view the
    // notes capture and move.
    explicit Notes(Window3D* window, Tcl_Interp* interp = nullptr);
    // Deletes `tqnotes`; the notes go with the manager.
    ~Notes() override;
    Notes(const Notes&) = delete;
    Notes& operator=(const Notes&) = delete;

    // --- the list ---
    void addNote();
    void deleteSelected();
    // Ends a tour; selects the note with that number unless it already is.
    void selectByNumber(int number);
    // Selects the note and starts a flight to it from the current view.
    void selectActivated(int number);
    void changeLabel(const std::string& label);
    void changeDescription(const std::string& description);
    // which: 1, 2 or 3; another number changes nothing.
    void changeCode(int which, const std::string& code);
    // The selected note takes the current view and time again.
    void adjust();
    // Starts a tour through all notes, from the first.
    void startTour();

    // --- files ---
    // Appends the notes of an XML notes file, which becomes the manager's
    // file name. 0, or 1 (with the reason on the error stream) when the
    // file cannot be read or is not XML; then the file name stays.
    int open(const std::string& path);
    // Writes the notes: ".txt" and ".csv" as comma-separated text, any
    // other name as XML (an empty path: the manager's file name, or the
    // GUI is asked for one). 0 when written or when there was nothing to
    // write; 1 when the file could not be written.
    int save(const std::string& path);
    // Rewrites notes_backup.tqnotes; the manager keeps its file name.
    int writeBackup();
    // Fills the GUI's details form with the selected note, then backs up.
    void showSelectedNote();
    const std::string& getFileName() const { return fileName; }
    void setFileName(const std::string& path) { fileName = path; }

    // --- flights ---
    // One step of the flight or tour toward the selected note.
    void applySelectedNote();
    bool isFlying() const { return flying != 0; }
    bool isTouring() const { return touring != 0; }

    // --- drawing and picking ---
    // Red spheres at the notes, relative to the view's position; the
    // label of a note within 10 pixels (or 2 world units) of the pointer.
    // pointer: the pointer's world position, null when unknown.
    void Draw(Window3D* window, const double* pointer = nullptr);
    // Draws the notes with their numbers as pick names, below the
    // manager's own.
    void DrawForPick(Window3D* window) override;
    // Selects the note the hit names (word 0 the count of further names,
    // word 1 the note's number); true.
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;

    // --- note times for the time bar ---
    void resetNoteIterator() { iteration = 0; }
    // The next note's time; 0.0 after the last note.
    double nextNoteTime();
    double firstNoteTime() const;
    double lastNoteTime() const;

    // --- reading the list ---
    int count() const { return static_cast<int>(notes.size()); }
    const Note* at(int index) const;
    const Note* find(int number) const;
    const Note* getSelected() const { return selected; }
    Window3D* getWindow() const { return window.get(); }
    // Why the last open or save failed.
    const std::string& getLastError() const { return lastError; }

    // The comma-separated form of one field: quoted (quotes doubled) when
    // it holds a comma, a quote, a line break or surrounding blanks.
    static std::string csvField(const std::string& text);

    // `tqnotes <sub-command> ...`; client data is the manager.
    static int tqnotesCommand(void* clientData, Tcl_Interp* interp, int objc,
                              Tcl_Obj* const objv[]);

private:
    Note* findNote(int number) const;
    size_t indexOf(const Note* note) const;
    void captureView(Note& note) const;
    // Puts the view and the time bar at the note (or between start and
    // target at fraction t).
    void applyNote(const Note& target, const Note* start, double t);
    static void readNote(const kelp::Xml& xml, Note& note);
    int writeXml(const std::string& path);
    int writeText(const std::string& path);

    // GUI panel commands: each is one command built as a list, its widget
    // path read from the namespace variable (Notes::left, Notes::details,
    // Notes::codes) plus the suffix; the result is ignored.
    void panelCommand(const char* variable, const char* suffix,
                      std::initializer_list<std::string> words) const;
    void listInsert(const Note& note) const;
    void listSelect(const Note& note) const;
    void listDelete(const Note& note) const;

    static void commandDeleted(void* clientData);
    static void interpDeleted(void* clientData, Tcl_Interp* interp);

    Watch<Window3D> window;
    Tcl_Interp* interp;
    Tcl_Command_* command = nullptr;
    std::string fileName;
    std::string lastError;

    std::vector<std::unique_ptr<Note>> notes;
    Note* selected = nullptr;
    std::unique_ptr<Note> flightStart;
    size_t iteration = 0;
    int flying = 0;
    double flightStartClock = 0.0;
    int touring = 0;
    int nextNumber = 0;
    int picking = 0;
};
