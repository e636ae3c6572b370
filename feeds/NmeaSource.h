// A polled, never-blocking source of NMEA 0183 sentences (and the program's
// own "@TQ" time records) from a text file, a UDP port or a TCP connection.
// Each poll cuts what arrived into sentences, converts the fields that a
// table of registered sentences asks for into the registering code's
// members, and may append every sentence to a log file that a paced poll
// later replays in step with the scene clock. Gps and Ais derive from it.
//
// It lives in the engine because it is a real-time source the time bar can
// follow and reads the scene clock; it is not a scene object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/RTSource.h"
#include "kelp/Socket.h"
#include "utilities/Addressable.h"
#include "utilities/Mortal.h"

class NmeaSource : public RTSource, public Addressable {
public:
    // How a registered field is converted and stored.
    enum FieldType {
        SkipField = 0,    // nothing stored
        CharField = 1,    // first character into a char
        IntField = 2,     // atoi into an int
        FloatField = 3,   // atof into a float
        DoubleField = 4,  // atof into a double
        TextInPlace = 5,  // char* into the sentence, valid while it is handled
        TextCopy = 6,     // char* to a new[] copy that the receiver deletes
    };
    enum FilterMode { NoFilter = 0, DropTalker = 1, KeepTalker = 2 };

    // A datagram is taken whole; a stream chunk fills the buffer less one.
    static constexpr std::size_t receiveCapacity = 65536;
    // File lines longer than this are read in pieces.
    static constexpr std::size_t lineCapacity = 1023;
    // What a stream may carry of a sentence cut between two chunks.
    static constexpr std::size_t carryCapacity = 4096;
    // "No time record read yet".
    static constexpr double noTimeRecord = -1e50;
    // Seconds a live receiver's poll drains what waits (a pass's small
    // share: a busy device sends a few hundred datagrams or lines a second).
    static constexpr double liveDrainBudget = 0.005;

    // Network source with a log of its own (none for an empty name).
    NmeaSource(const std::string& address, int port, bool udp, const std::string& logName);
    // Network source whose sentences go into another source's log.
    NmeaSource(const std::string& address, int port, bool udp, NmeaSource* logOwner);
    // File source: a text file, a FIFO or a serial device.
    explicit NmeaSource(const std::filesystem::path& file);
    ~NmeaSource() override;
    NmeaSource(const NmeaSource&) = delete;
    NmeaSource& operator=(const NmeaSource&) = delete;

    const char* className() const override { return "NmeaSource"; }

    // Reads what waits: from a socket one datagram or chunk, from a FIFO or
    // device every whole line of one read, from a regular file one line (a
    // drain budget takes more of each while it lasts), or when paced the
    // lines up to the first time record that lies after the scene clock.
    virtual void poll(bool paced);
    // Parses one sentence (a NUL-terminated copy that the call may cut) and
    // answers its code: 0 for a time record, -1 when not taken.
    virtual int handleSentence(char* sentence);
    // Forgets the replay clock (and, in derived decoders, their state).
    virtual void resetTime();

    // UDP binds the address (127.0.0.1 when empty, every interface for
    // "ANY"); TCP connects to it (nothing for an empty address). Failures
    // are reported on the error stream and leave the socket closed.
    void openSocket(const std::string& address, int port, bool udp);
    void openFile(const std::string& name);
    void openLog(const std::string& name);
    // Null: this source's own log.
    void setLogOwner(NmeaSource* owner);

    // The host whose datagrams a UDP source takes (127.0.0.1 until set;
    // "ANY" takes every sender). Others are dropped, counted and reported
    // once per sender.
    void setPeerHost(const std::string& host);

    void setFilterPrefix(const std::string& prefix);
    // True: drop the filter talker instead of keeping only it.
    void setFilterInverted(bool inverted);
    int getFilterMode() const { return filterMode; }

    // Registers a sentence whose types and destinations arrays belong to
    // the caller and must outlive the source.
    void addSentence(char start, const char* identifier, int code, int fieldCount,
                     const int* types, void* const* destinations);
    // Registers a sentence that reads the one field at index (none when
    // the index is negative).
    void addField(char start, const char* identifier, int code, int fieldIndex, int type,
                  void* destination);

    bool isOpen() const { return open; }
    // Whether what comes is live: a socket, or a FIFO or device.
    bool isLiveInput() const { return socket.IsOpen() || (inputFd >= 0 && !regularFile); }
    // Read position over size for a regular file; 0.0 for a FIFO or device;
    // 1.0 when no file is open.
    double progress() const;

    int getFieldsParsed() const { return fieldsParsed; }
    double getLastTimeRecord() const { return lastTimeRecord; }
    double getTimeOffset() const { return timeOffset; }
    bool isUdp() const { return udp; }
    // The port the socket is bound or connected to locally (0 when none).
    int getLocalPort() const;

    // Says a line about the input being handled: as it is for a regular
    // file, through the program's repeat limiter (by sender and kind) for
    // what a device sends, so that a device repeating a fault cannot fill
    // the log. A device on the network is its address and port on this
    // feed's port.
    void reportInput(const char* kind, const std::string& text) const;
    // A line of fixed text, which is its kind.
    void reportInput(const char* text) const { reportInput(text, text); }

    // Counters of input that was refused.
    long getDroppedDatagrams() const { return droppedDatagrams; }
    long getChecksumFailures() const { return checksumFailures; }
    long getDroppedCarries() const { return droppedCarries; }

protected:
    // Takes received bytes as the socket part does: a datagram whole, a
    // stream chunk after what the last chunk left unfinished.
    void takeReceived(const char* data, std::size_t length, bool datagram);
    // Cuts the registered fields of a sentence in place and stores them.
    int parseSentence(char* sentence);
    // Seconds a poll may spend draining a socket or an input file; 0 takes
    // one receive, one read of a FIFO or device, one line of a file. Without
    // regularFiles a regular file still gives one line a poll (a replay
    // that moves the scene clock a line a pass).
    void setDrainBudget(double seconds, bool regularFiles = true) {
        drainBudget = seconds;
        drainsRegularFiles = regularFiles;
    }
    // The scene time (the time bar's).
    static double sceneTime();

private:
    struct Entry {
        char start;
        char identifier[3];
        int code;
        int fieldCount;
        const int* types;
        void* const* destinations;
        // Arrays that addField made.
        std::vector<int> ownTypes;
        std::vector<void*> ownDestinations;
    };
    enum class Origin { FileLine, Datagram, Stream };
    enum class ReadResult { Line, Wait, End };

    void init();
    void pollSocket();
    void pollFile(bool paced);
    // Handles the stream text now in the receive buffer and keeps its
    // unfinished end for the next chunk.
    void finishStream(std::size_t total);
    // Handles every sentence in text; answers how many characters it used
    // (a stream's unfinished last sentence stays unused).
    std::size_t handleText(const char* text, std::size_t length, Origin origin);
    void handleOne(const char* text, std::size_t length, Origin origin);
    void writeLog(const char* text, std::size_t length);
    void closeInput();
    ReadResult readLine(const char*& line, std::size_t& length);
    // Whether this poll may read the input again: always when paced, else
    // once, and again while the drain budget lasts.
    bool mayReadNow() const;
    void reportSocketError(const std::string& what);
    void refuseSender(const kelp::Socket::Address& sender);

    std::vector<Entry> entries;
    kelp::Socket socket;
    bool udp = false;
    kelp::Socket::Address peer;
    bool anyPeer = false;
    std::vector<std::uint32_t> refusedSenders;
    long droppedDatagrams = 0;
    long checksumFailures = 0;
    long droppedCarries = 0;
    bool socketErrorReported = false;
    double drainBudget = 0.0;
    bool drainsRegularFiles = true;
    // Where the input being handled comes from: a datagram's sender, the
    // peer of a stream, the device of a FIFO or serial line; none for a
    // regular file.
    enum class Sender { None, Host, Device };
    Sender inputSender = Sender::None;
    kelp::Socket::Address senderAddress;
    // The port the socket was bound or connected from (0 before).
    int receivingPort = 0;
    std::string inputPath;
    std::vector<char> receiveBuffer;
    std::size_t carried = 0;

    int inputFd = -1;
    bool regularFile = false;
    bool inputEnded = false;
    bool inputSawData = false;
    long fileSize = 0;
    long consumed = 0;
    std::vector<char> fileBuffer;
    std::size_t fileBegin = 0;
    std::size_t fileEnd = 0;
    // The file poll under way.
    bool pollPaced = true;
    int readsThisPoll = 0;
    double pollBudget = 0.0;
    double pollDeadline = 0.0;

    FILE* logFile = nullptr;
    bool open = false;
    int writesTimeRecords = 1;
    int fieldsParsed = 0;
    Watch<NmeaSource> logOwner;
    double lastTimeRecord = noTimeRecord;
    double timeOffset = 0.0;
    int filterMode = NoFilter;
    char filterTalker[2] = {0, 0};
    bool filterInverted = false;
    // The copy of the sentence being handled, cut by the parser.
    std::vector<char> sentence;

protected:
    void setWritesTimeRecords(bool on) { writesTimeRecords = on ? 1 : 0; }
    // Whether the last parse refused the sentence for its checksum.
    bool lastChecksumFailed = false;
};
