// The serial six-degree-of-freedom head tracker and its process-wide
// station values: the latest position (centimetres, tracker frame) and
// orientation quaternion (q0 first) of each of its four stations, which
// views read whenever head tracking is on. Before any record a station
// answers the origin and the identity (q0 = 1).
//
// The tracker talks over a serial port (termios, 115200 baud, 8N1, raw) on
// a configured device. Once opened and started, a reader thread takes its
// continuous records and stores them whole under the stations' lock; it
// waits in poll() (spinning no core) and ends at stop() or with the
// process. The views start the configured tracker once head tracking is on
// and the global `headTrackerDevice` names its device; opening, resetting
// and the (bounded) wait for the device run on the reader thread.
#pragma once

#include <atomic>
#include <iosfwd>
#include <string>
#include <thread>

class HeadTracker {
public:
    // The longest wait for the device to report ready, after a reset or a
    // calibration.
    static constexpr int READY_WAIT_MS = 5000;

    HeadTracker() = default;
    // Stops the reader and closes the port.
    ~HeadTracker();
    HeadTracker(const HeadTracker&) = delete;
    HeadTracker& operator=(const HeadTracker&) = delete;

    // The longest wait for ready (READY_WAIT_MS unless set).
    void setReadyWait(int milliseconds) { readyWait = milliseconds; }

    // The device to open: a serial port's path (never created).
    void setDevice(const std::string& path) { device = path; }
    const std::string& getDevice() const { return device; }

    // Opens the device (exclusively, not as a controlling terminal), sets
    // the line, resets the tracker ("\r", 0x19) and waits until it reports
    // ready, then selects the record contents ("O2,11,1\r") and
    // centimetres ("u"). 0 on success, 1 on failure ("Error opening port"
    // on the standard output, the port closed). verbose 1 prints
    // "Resetting", a dot per wait and "Done". An open tracker answers 0.
    int open(int verbose);
    // Asks for the device's status ("S", "\rS" again while the reply
    // begins "21*"): 0 when it begins "21S" (ready), else 1.
    int status();
    // Re-aligns station 1 ("R1\r") and waits until the device is ready,
    // printing "Calibrating..." and "Done." to the stream (the standard
    // output without one).
    void calibrate();
    void calibrate(std::ostream& out);
    // Requests the record contents station by station (1 to 4).
    void configureStations();
    // Starts the reader thread once, for an open tracker: it asks for
    // continuous output ("C") and stores each whole record.
    void start();
    // The same on a tracker not yet opened: the reader thread opens it
    // first, so the reset and the wait do not hold the caller; a failed
    // open ends the thread.
    void openAndStart(int verbose);
    // Ends the reader thread (joined) and closes the port.
    void stop();
    bool isOpen() const { return port >= 0; }
    bool isReading() const { return reading.load(); }

    // Copies one station's values (station 1 to 4; any other station
    // answers zeros).
    static void read(int station, double* x, double* y, double* z, double* q0, double* q1,
                     double* q2, double* q3);
    // Stores one station's values as a whole record.
    static void store(int station, const float values[7]);
    // Writes "n: x, y, z, q0, q1, q2, q3" for the stations 1 to 4 (to the
    // standard output without a stream).
    static void print();
    static void print(std::ostream& out);
    // Every station back to the origin and the identity.
    static void resetStations();

    // Opens and starts the program's tracker once both head tracking asks
    // for it and `headTrackerDevice` names a device; does nothing after.
    static void startConfigured();
    // The program's tracker, or null before startConfigured opened it.
    static HeadTracker* configured();

private:
    // Waits until the port has bytes (true), the time passes or stop()
    // is asked (false).
    bool waitForInput(int milliseconds);
    // Sleeps, waking early for stop().
    void pause(int milliseconds);
    bool send(const char* bytes, std::size_t count);
    // Reads a reply of at most size bytes: what arrives within 250 ms,
    // and what follows it without a gap; its length.
    std::size_t readReply(char* reply, std::size_t size);
    // Waits (at most the ready wait) for status 0.
    bool waitUntilReady(int verbose);
    void closePort();
    void run(bool openFirst, int verbose);

    std::string device;
    int readyWait = READY_WAIT_MS;
    // Written by the reader thread when it opens the device.
    std::atomic<int> port{-1};
    int wake[2] = {-1, -1};
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::atomic<bool> reading{false};
};
