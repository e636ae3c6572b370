// The serial head tracker's process-wide station values: the latest
// position (centimetres, tracker frame) and orientation quaternion of each
// of its four stations. Views read station 1 whenever head tracking is on.
// Opening the device and its reader thread come with the serial tracker
// itself; until a tracker runs the stations answer their last values,
// zero at start, so a view can read them at any time.
#pragma once

class HeadTracker {
public:
    // Copies one station's values (station 1 to 4; any other station
    // answers zeros).
    static void read(int station, double* x, double* y, double* z, double* q0, double* q1,
                     double* q2, double* q3);
    // Stores one station's values as a whole record (what the reader
    // thread does with each record it parses).
    static void store(int station, const float values[7]);
};
