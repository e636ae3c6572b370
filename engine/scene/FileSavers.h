// Which object last saved its edits to each keyword file. Two objects
// loaded from one file (two scenes naming it, a file opened twice) each
// hold what the file held when they read it: once one has saved its edits
// there, a save of the other to that file would write over them, and is
// refused, until the other reads the file again.
#pragma once

#include <filesystem>

class Object;

class FileSavers {
public:
    // The object whose edits, saved to the file since the saver last read
    // or wrote it, its save would write over; null when none.
    static Object* clashing(const Object& saver, const std::filesystem::path& file);
    // The saver has written its state to the file.
    static void saved(Object& saver, const std::filesystem::path& file);
    // The object has just read its file (loaded or reloaded): it holds
    // what every earlier save left there.
    static void read(Object& reader);
};
