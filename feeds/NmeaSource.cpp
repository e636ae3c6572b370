/*
 * Takes NMEA text from a UDP or TCP socket and from a file, FIFO or device, cuts it into sentences
 * and stores their fields through a table of destinations. Each poll goes from pollSocket or
 * pollFile through handleText and handleOne to the virtual handleSentence, and then to the log.
 * Derived sources must register their sentences before the first poll, and read fieldsParsed right
 * after parsing to learn which destinations were filled. All inputs share one sentence buffer, so
 * text fields stored in place last only until the next sentence. Time records found in a file pace
 * its replay against the scene clock.
 */
#include "feeds/NmeaSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "engine/view/TimeControl.h"
#include "ledgerline/RepeatLimiter.h"
#include "utilities/AppendFile.h"

namespace {

// "@" is not among them, so a time record is parted from the text before it only by a line end.
bool isSentenceStart(char c) { return c == '$' || c == '!'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The terminating zero also gives -1, which lets the checksum test stop before it reads past the
// end of the text.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Used for drain deadlines: a change of the wall clock neither stretches nor cuts short a poll.
double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// Most senders the once-per-sender report remembers.
constexpr std::size_t maxRefusedSenders = 256;

}  // namespace

// ---------------------------------------------------------------------------
// Construction

NmeaSource::NmeaSource(const std::string& address, int port, bool udp,
                       const std::string& logName) {
    // Must come before openLog, which sets timeOffset: init resets it to zero.
    init();
    openSocket(address, port, udp);
    if (!logName.empty())
        openLog(logName);
}

NmeaSource::NmeaSource(const std::string& address, int port, bool udp, NmeaSource* owner) {
    init();
    openSocket(address, port, udp);
    if (owner)
        setLogOwner(owner);
}

NmeaSource::NmeaSource(const std::filesystem::path& file) {
    init();
    // openFile calls the virtual resetTime, but during construction this class's version runs; a
    // derived constructor resets its own fields itself.
    openFile(file.native());
}

NmeaSource::~NmeaSource() {
    // Watchers (a time bar, sources writing into this log) learn of the
    // death before the members go.
    declareDead();
    closeInput();
    if (logFile)
        std::fclose(logFile);
}

// Registers the two time records every source understands. They enter the table first and the
// first match wins, so their codes 1 and 2 must stay distinct from those of derived sources.
void NmeaSource::init() {
    peer = kelp::Socket::Address("127.0.0.1", 0);
    // The extra byte holds the terminator that handleOne writes after a sentence of full length.
    sentence.resize(receiveCapacity + 1);
    NmeaSource::resetTime();
    addField('@', "TIM", 1, 0, DoubleField, &lastTimeRecord);
    addField('@', "TOF", 2, 0, DoubleField, &timeOffset);
}

double NmeaSource::sceneTime() { return TimeControl::getTime(); }

// ---------------------------------------------------------------------------
// Inputs and the log

void NmeaSource::openSocket(const std::string& address, int port, bool asUdp) {
    // Without an address there is no TCP peer to connect to, while UDP falls back to listening on
    // the loopback address.
    if (address.empty() && !asUdp)
        return;
    const std::string host = address.empty() ? std::string("127.0.0.1") : address;
    try {
        const kelp::Socket::Address where(host, static_cast<std::uint16_t>(port));
        if (asUdp)
            socket = kelp::UDPSocket();
        else
            socket = kelp::TCPSocket();
        // pollSocket relies on this: it reads until WouldBlockException tells it that nothing is
        // waiting.
        socket.SetNonBlocking();
        if (asUdp) {
            socket.Bind(where);
        } else {
            socket.Connect(where);
            // A stream has one sender, known from here on; for UDP the sender is set anew with
            // each datagram accepted.
            senderAddress = where;
        }
    } catch (const kelp::Socket::Exception& error) {
        std::cerr << "Error opening NMEA socket " << host << ":" << port << ": " << error.what()
                  << "\n";
        socket.Close();
        return;
    }
    udp = asUdp;
    open = true;
    // The tail of an earlier stream must not be put in front of the new one.
    carried = 0;
    // Part of every sender's name in the log: the feed a device is heard on.
    receivingPort = getLocalPort();
    socketErrorReported = false;
    if (receiveBuffer.empty())
        receiveBuffer.resize(receiveCapacity + 1);
}

// "ANY" turns the sender check off and any other host turns it on. A host that cannot be resolved
// changes neither the peer nor the check.
void NmeaSource::setPeerHost(const std::string& host) {
    if (host == "ANY") {
        anyPeer = true;
        return;
    }
    try {
        peer = kelp::Socket::Address(host, 0);
        anyPeer = false;
    } catch (const kelp::Socket::Exception& error) {
        std::cerr << "NMEA source: peer host " << host << " kept at " << peer.GetName() << ": "
                  << error.what() << "\n";
    }
}

int NmeaSource::getLocalPort() const {
    if (!socket)
        return 0;
    try {
        kelp::Socket::Address local;
        socket.GetLocalAddress(local);
        return local.GetPort();
    } catch (const kelp::Socket::Exception&) {
        return 0;
    }
}

// Closes the file side only. A source can have a socket as well, so open then follows the socket.
// The counters are cleared because readLine and progress would otherwise mix two files.
void NmeaSource::closeInput() {
    if (inputFd >= 0)
        ::close(inputFd);
    inputFd = -1;
    open = socket.IsOpen();
    fileSize = 0;
    consumed = 0;
    fileBegin = fileEnd = 0;
    inputEnded = false;
    inputSawData = false;
}

void NmeaSource::openFile(const std::string& name) {
    // The old input goes first, so an empty name or a failed open leaves the source without a
    // file.
    closeInput();
    if (name.empty())
        return;
    // Non-blocking, so that a FIFO without a writer or a quiet serial line
    // never holds the viewer.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    // A directory can be opened read-only without an error, so it has to be refused by its type.
    if (fd < 0 || fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        std::cerr << "Error opening NMEA source file: " << name << "\n";
        return;
    }
    inputFd = fd;
    inputPath = name;
    // Decides much of what follows: progress, lines per poll, how reports are limited, and whether
    // an empty read means the end.
    regularFile = S_ISREG(info.st_mode);
    fileSize = regularFile ? static_cast<long>(info.st_size) : 0;
    // The buffer must hold at least lineCapacity bytes; a smaller one could fill up without a
    // line, and the read of zero bytes would then look like the end of the input.
    if (fileBuffer.empty())
        fileBuffer.resize(receiveCapacity);
    open = true;
    // Forgets the last time record, so that pollFile reads the new file unpaced until its first
    // one arrives.
    resetTime();
}

void NmeaSource::openLog(const std::string& name) {
    if (logFile)
        std::fclose(logFile);
    logFile = nullptr;
    // A log of its own replaces a shared one: writeLog prefers the owner for as long as one is
    // set.
    logOwner = Watch<NmeaSource>();
    if (name.empty())
        return;
    std::string why;
    logFile = openAppendRegular(name, why);
    if (!logFile) {
        // A FIFO, device or folder would block or swallow the log.
        std::cerr << "Error opening NMEA log file: " << name
                  << (why == appendRefusal ? " (" + why + ")" : std::string()) << "\n";
        return;
    }
    // Time records are written relative to this moment. With the log opened at scene time 1000, a
    // sentence at 1012.5 is stamped 12.500; on replay the offset record restores 1000 and
    // handleSentence adds the two to 1012.5 again.
    timeOffset = sceneTime();
    std::fprintf(logFile, "@TQTOF,%f\n", timeOffset);
    std::fflush(logFile);
}

void NmeaSource::setLogOwner(NmeaSource* owner) {
    // Null or the source itself clears the watch, and writeLog then uses this source's own file.
    logOwner = owner && owner != this ? Watch<NmeaSource>(owner) : Watch<NmeaSource>();
}

double NmeaSource::progress() const {
    if (inputFd < 0)
        return 1.0;
    // A FIFO or device has no length to measure against.
    if (!regularFile)
        return 0.0;
    if (fileSize <= 0)
        return 1.0;
    const double fraction = static_cast<double>(consumed) / static_cast<double>(fileSize);
    return fraction > 1.0 ? 1.0 : fraction;
}

void NmeaSource::resetTime() {
    lastTimeRecord = noTimeRecord;
    timeOffset = 0.0;
}

// ---------------------------------------------------------------------------
// The sentence table and the filter

void NmeaSource::addSentence(char start, const char* identifier, int code, int fieldCount,
                             const int* types, void* const* destinations) {
    // The two arrays are kept by pointer, not copied, so they must outlive the source's last
    // parse; Gps passes member arrays for this reason.
    Entry entry;
    entry.start = start;
    // Exactly three characters are taken, without a terminator, so a shorter identifier is not
    // allowed.
    std::memcpy(entry.identifier, identifier, 3);
    entry.code = code;
    entry.fieldCount = fieldCount > 0 ? fieldCount : 0;
    entry.types = types;
    entry.destinations = destinations;
    entries.push_back(std::move(entry));
}

void NmeaSource::addField(char start, const char* identifier, int code, int fieldIndex,
                          int type, void* destination) {
    Entry entry;
    entry.start = start;
    std::memcpy(entry.identifier, identifier, 3);
    entry.code = code;
    // The fields before the wanted one are entered as skipped: index 2 makes three fields, of
    // which only the third is stored. A negative index makes a sentence that is recognised but
    // stores nothing.
    entry.fieldCount = fieldIndex < 0 ? 0 : fieldIndex + 1;
    entry.ownTypes.assign(static_cast<std::size_t>(entry.fieldCount), SkipField);
    entry.ownDestinations.assign(static_cast<std::size_t>(entry.fieldCount), nullptr);
    if (fieldIndex >= 0) {
        entry.ownTypes[fieldIndex] = type;
        entry.ownDestinations[fieldIndex] = destination;
    }
    entries.push_back(std::move(entry));
    // The vectors' buffers stay where they are when the entry moves.
    Entry& stored = entries.back();
    stored.types = stored.ownTypes.data();
    stored.destinations = stored.ownDestinations.data();
}

void NmeaSource::setFilterPrefix(const std::string& prefix) {
    // An empty prefix ends filtering but leaves filterInverted as it is, so the next prefix takes
    // it up again.
    if (prefix.empty()) {
        filterMode = NoFilter;
        filterTalker[0] = filterTalker[1] = 0;
        return;
    }
    filterTalker[0] = prefix[0];
    filterTalker[1] = prefix.size() > 1 ? prefix[1] : 0;
    if (filterMode == NoFilter || filterInverted)
        filterMode = filterInverted ? DropTalker : KeepTalker;
}

void NmeaSource::setFilterInverted(bool inverted) {
    // Remembered even while no filter is set; setFilterPrefix then chooses the mode from it.
    filterInverted = inverted;
    if (filterMode != NoFilter)
        filterMode = inverted ? DropTalker : KeepTalker;
}

// ---------------------------------------------------------------------------
// Parsing

int NmeaSource::parseSentence(char* text) {
    // Cleared before the early returns, so that a refused sentence never shows the field count of
    // the one before. The parser writes zeros over the star and commas of the text it is given, so
    // the caller must pass a writable copy.
    fieldsParsed = 0;
    lastChecksumFailed = false;
    if (!text || !text[0])
        return -1;

    // A checksum ("*" and two hex digits) is the exclusive or of the
    // characters between the start character and the star.
    char* star = std::strchr(text, '*');
    if (star) {
        const int high = hexValue(star[1]);
        const int low = high >= 0 ? hexValue(star[2]) : -1;
        // A sentence without a star, or without two hex digits after it, is taken unchecked.
        if (low >= 0) {
            // For "$AB*03" the sum is 0x41 xor 0x42, which is 3, and the digits give 0 * 16 + 3,
            // so the two agree.
            unsigned sum = 0;
            for (const char* c = text + 1; c < star; ++c)
                sum ^= static_cast<unsigned char>(*c);
            if (sum != static_cast<unsigned>(high * 16 + low)) {
                ++checksumFailures;
                lastChecksumFailed = true;
                return -1;
            }
        }
    }

    // Time records pass the filter: a filtered replay must stay paced.
    if (filterMode != NoFilter && text[0] != '@') {
        // The test of text[1] for zero keeps text[2] from being read past the end of a
        // one-character text.
        const bool ofTalker =
            text[1] == filterTalker[0] && text[1] && text[2] == filterTalker[1];
        // One comparison serves both modes: KeepTalker refuses the sentences of other talkers,
        // DropTalker those of this one.
        if ((filterMode == KeepTalker) != ofTalker)
            return -1;
    }

    // The start character, two of talker and three of identifier must be there before the table
    // compares text + 3 and the field search starts at text + 6.
    if (!text[1] || !text[2] || !text[3] || !text[4] || !text[5])
        return -1;
    const Entry* found = nullptr;
    // The talker takes no part in the match: "$GPGGA" and "$GNGGA" find the same entry.
    for (const Entry& entry : entries)
        if (entry.start == text[0] && std::memcmp(entry.identifier, text + 3, 3) == 0) {
            found = &entry;
            break;
        }
    if (!found)
        return -1;

    // The last field ends at the checksum.
    if (star)
        *star = '\0';
    char* separator = std::strchr(text + 6, ',');
    // Destinations beyond the last field present keep their values from an earlier sentence, which
    // is why callers test fieldsParsed. "$GPHDT,90.5,T" with one registered field stores 90.5 and
    // counts 1.
    for (int i = 0; separator && i < found->fieldCount; ++i) {
        char* field = separator + 1;
        // An empty field at the very end is not counted. An empty one between two commas is: it is
        // stored as 0 or as an empty text.
        if (!*field)
            break;
        char* next = std::strchr(field, ',');
        if (next)
            *next = '\0';
        separator = next;
        // Null for a skipped field, which is allowed because SkipField reaches only the default
        // branch.
        void* destination = found->destinations[i];
        switch (found->types[i]) {
        case CharField:
            *static_cast<char*>(destination) = field[0];
            break;
        case IntField:
            *static_cast<int*>(destination) = std::atoi(field);
            break;
        case FloatField:
            *static_cast<float*>(destination) = static_cast<float>(std::atof(field));
            break;
        case DoubleField:
            *static_cast<double*>(destination) = std::atof(field);
            break;
        // Points into the caller's buffer; through handleOne that is the shared sentence buffer,
        // overwritten by the next sentence.
        case TextInPlace:
            *static_cast<char**>(destination) = field;
            break;
        // The copy belongs to the holder of the destination, who frees it with delete[].
        case TextCopy: {
            const std::size_t length = std::strlen(field);
            char* copy = new char[length + 1];
            std::memcpy(copy, field, length + 1);
            *static_cast<char**>(destination) = copy;
            break;
        }
        default:
            break;
        }
        // Skipped fields count too, so the number is the position of the last field reached, not
        // the number of values stored.
        ++fieldsParsed;
    }
    return found->code;
}

int NmeaSource::handleSentence(char* text) {
    const int code = parseSentence(text);
    if (code == 1) {
        // Without a new value the old record already contains the offset, and adding it again
        // would move the replay clock.
        if (fieldsParsed >= 1)
            lastTimeRecord += timeOffset;
        return 0;
    }
    // The parser has stored the offset already. It applies to the time records after it, so it has
    // to precede them in the file.
    if (code == 2)
        return 0;
    return code;
}

// ---------------------------------------------------------------------------
// Polling

void NmeaSource::poll(bool paced) {
    pollSocket();
    pollFile(paced);
}

// Says one error per opened socket, since a lasting error would come back at every poll;
// openSocket allows the next report.
void NmeaSource::reportSocketError(const std::string& what) {
    if (socketErrorReported)
        return;
    socketErrorReported = true;
    std::cerr << "NMEA source socket error: " << what << "\n";
}

void NmeaSource::refuseSender(const kelp::Socket::Address& sender) {
    // Every refused datagram is counted, but a host is reported once, whatever port it sends from.
    // When the list is full, further hosts are only counted.
    ++droppedDatagrams;
    const std::uint32_t host = sender.native().sin_addr.s_addr;
    for (std::uint32_t known : refusedSenders)
        if (known == host)
            return;
    if (refusedSenders.size() >= maxRefusedSenders)
        return;
    refusedSenders.push_back(host);
    std::cerr << "NMEA source: dropped datagram from " << sender.GetName() << " (not from "
              << peer.GetName() << ")\n";
}

void NmeaSource::pollSocket() {
    if (!socket)
        return;
    // Without a budget the loop makes one receive a poll; with one it goes on until the socket is
    // empty or the time is up.
    const double deadline = drainBudget > 0.0 ? monotonicSeconds() + drainBudget : 0.0;
    char* buffer = receiveBuffer.data();
    for (;;) {
        try {
            if (udp) {
                kelp::Socket::Address sender;
                std::size_t got = socket.RecvFrom(buffer, receiveCapacity, sender);
                if (got > receiveCapacity)
                    got = receiveCapacity;
                if (!anyPeer && !sender.SameHost(peer)) {
                    refuseSender(sender);
                } else {
                    senderAddress = sender;
                    // Set around the handling only, so that reportInput names this sender for what
                    // the sentences cause and nobody for what comes later.
                    inputSender = Sender::Host;
                    handleText(buffer, got, Origin::Datagram);
                    inputSender = Sender::None;
                }
            } else {
                // What is left of a sentence cut by the last chunk stays in
                // front of the new chunk.
                const std::size_t got =
                    socket.Recv(buffer + carried, receiveCapacity - 1 - carried);
                inputSender = Sender::Host;
                finishStream(carried + got);
                inputSender = Sender::None;
            }
        } catch (const kelp::Socket::WouldBlockException&) {
            return;
        } catch (const kelp::Socket::Exception& error) {
            // Ends this poll but leaves the socket open, so the next poll tries again.
            reportSocketError(error.what());
            return;
        }
        // Refused datagrams come past here as well, so a stream of them cannot hold the poll
        // beyond its budget.
        if (drainBudget <= 0.0 || monotonicSeconds() >= deadline)
            return;
    }
}

void NmeaSource::finishStream(std::size_t total) {
    char* buffer = receiveBuffer.data();
    const std::size_t used = handleText(buffer, total, Origin::Stream);
    // What handleText left is an unfinished sentence. With 100 bytes of which 80 were used, the
    // last 20 move to the front and the next chunk is written behind them.
    carried = total - used;
    // A tail that never ends would fill the buffer and leave no room to receive, so it is dropped
    // beyond this length.
    if (carried > carryCapacity) {
        ++droppedCarries;
        reportInput("long sentence", "NMEA sentence longer than " +
                                         std::to_string(carryCapacity) + " characters dropped");
        carried = 0;
    } else if (carried > 0) {
        std::memmove(buffer, buffer + used, carried);
    }
}

void NmeaSource::takeReceived(const char* data, std::size_t length, bool datagram) {
    // This can be called on a source that never opened a socket, whose buffer is still empty.
    if (receiveBuffer.empty())
        receiveBuffer.resize(receiveCapacity + 1);
    inputSender = Sender::Host;
    if (datagram) {
        handleText(data, length < receiveCapacity ? length : receiveCapacity, Origin::Datagram);
        inputSender = Sender::None;
        return;
    }
    while (length > 0) {
        // Must stay above zero or the loop would not advance: finishStream leaves at most
        // carryCapacity bytes, which therefore has to be less than receiveCapacity - 1.
        const std::size_t room = receiveCapacity - 1 - carried;
        const std::size_t take = length < room ? length : room;
        std::memcpy(receiveBuffer.data() + carried, data, take);
        finishStream(carried + take);
        data += take;
        length -= take;
    }
    inputSender = Sender::None;
}

void NmeaSource::reportInput(const char* kind, const std::string& text) const {
    // Senders and devices go through the repeat limiter, each under its own name. Input without a
    // sender, such as a regular file, is reported every time.
    switch (inputSender) {
    case Sender::Host:
        RepeatLimiter::shared().say(RepeatLimiter::networkSender(senderAddress.GetName(),
                                                                 senderAddress.GetPort(),
                                                                 static_cast<unsigned>(receivingPort)),
                                    kind, text);
        return;
    case Sender::Device:
        RepeatLimiter::shared().say(inputPath, kind, text);
        return;
    case Sender::None:
        break;
    }
    std::cerr << text << "\n";
}

// The line points into fileBuffer and includes its newline, so it must be used before the next
// call, which may move the buffer's contents.
NmeaSource::ReadResult NmeaSource::readLine(const char*& line, std::size_t& length) {
    char* buffer = fileBuffer.data();
    for (;;) {
        const std::size_t available = fileEnd - fileBegin;
        const std::size_t limit = available < lineCapacity ? available : lineCapacity;
        const void* newline = std::memchr(buffer + fileBegin, '\n', limit);
        // A line is handed out when its newline is there, when lineCapacity bytes hold none (a
        // longer line comes in pieces), or when the input has ended and leaves an unfinished one.
        if (newline || available >= lineCapacity || (inputEnded && available > 0)) {
            length = newline ? static_cast<const char*>(newline) - (buffer + fileBegin) + 1 : limit;
            line = buffer + fileBegin;
            fileBegin += length;
            consumed += static_cast<long>(length);
            return ReadResult::Line;
        }
        if (inputEnded)
            return ReadResult::End;
        if (!mayReadNow())
            return ReadResult::Wait;
        // The unread rest moves to the front so that the read has the whole remaining buffer to
        // fill.
        if (fileBegin > 0) {
            std::memmove(buffer, buffer + fileBegin, available);
            fileBegin = 0;
            fileEnd = available;
        }
        ++readsThisPoll;
        const ssize_t got = ::read(inputFd, buffer + fileEnd, fileBuffer.size() - fileEnd);
        if (got > 0) {
            fileEnd += static_cast<std::size_t>(got);
            inputSawData = true;
            continue;
        }
        if (got == 0) {
            // A FIFO without a writer yet reads as empty: wait for one.
            if (regularFile || inputSawData) {
                // Goes round once more, so that a last line without a newline is still handed out
                // before End.
                inputEnded = true;
                continue;
            }
            return ReadResult::Wait;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return ReadResult::Wait;
        std::cerr << "Error reading NMEA source file: " << std::strerror(errno) << "\n";
        // A failed read counts as the end: what is buffered is still delivered, then pollFile
        // closes the input.
        inputEnded = true;
    }
}

bool NmeaSource::mayReadNow() const {
    // The first read of a poll is always allowed. Further ones need a paced replay, which the
    // scene clock stops, or time left in the budget.
    return pollPaced || readsThisPoll == 0 ||
           (pollBudget > 0.0 && monotonicSeconds() < pollDeadline);
}

void NmeaSource::pollFile(bool paced) {
    if (inputFd < 0)
        return;
    // Before the first time record there is nothing to compare the scene clock with.
    if (lastTimeRecord <= noTimeRecord)
        paced = false;
    // Unpaced, a FIFO or a device is read as a socket is: every whole line
    // that has arrived, from one read and from more while the drain budget
    // lasts (a terminal in line mode gives one line a read). A regular file
    // gives one line a poll (callers that record a fix a poll rely on it),
    // or lines while the budget lasts when it drains regular files too.
    pollPaced = paced;
    readsThisPoll = 0;
    pollBudget = regularFile && !drainsRegularFiles ? 0.0 : drainBudget;
    pollDeadline = pollBudget > 0.0 ? monotonicSeconds() + pollBudget : 0.0;
    for (;;) {
        // The log puts a time record before its sentence, so a record of 1012.5 read at scene time
        // 1010 holds back the lines after it until the clock reaches 1012.5.
        if (paced && sceneTime() < lastTimeRecord)
            return;
        const char* line = nullptr;
        std::size_t length = 0;
        const ReadResult result = readLine(line, length);
        if (result == ReadResult::Wait)
            return;
        if (result == ReadResult::Line) {
            inputSender = regularFile ? Sender::None : Sender::Device;
            handleText(line, length, Origin::FileLine);
            inputSender = Sender::None;
        }
        // A regular file ends with its last line.
        const bool atEnd = result == ReadResult::End ||
                           (regularFile && fileBegin == fileEnd && consumed >= fileSize);
        if (atEnd) {
            closeInput();
            open = socket.IsOpen();
            return;
        }
        // An unpaced FIFO or device does not stop here but in readLine, when it has to wait.
        if (!paced && regularFile && (pollBudget <= 0.0 || monotonicSeconds() >= pollDeadline))
            return;
    }
}

// ---------------------------------------------------------------------------
// Cutting sentences

std::size_t NmeaSource::handleText(const char* text, std::size_t length, Origin origin) {
    // Answers how many characters were dealt with. Only a stream can get fewer than length back,
    // and finishStream keeps the rest.
    std::size_t position = 0;
    while (position < length) {
        // Skip line ends between sentences.
        while (position < length && isLineEnd(text[position]))
            ++position;
        if (position >= length)
            return length;
        // A sentence runs to a line end or to the next start character.
        std::size_t end = position + 1;
        // The search starts after the first character, so a start character does not end its own
        // sentence, but the next one does even without a line end between them.
        while (end < length && !isLineEnd(text[end]) && !isSentenceStart(text[end]))
            ++end;
        // In a stream "$GPHDT,90" may go on as "90.5" in the next chunk. A datagram or file line
        // is complete, so there the end of the text ends the sentence.
        if (end >= length && origin == Origin::Stream)
            return position;  // its end has not arrived yet
        handleOne(text + position, end - position, origin);
        position = end;
    }
    return length;
}

void NmeaSource::handleOne(const char* text, std::size_t length, Origin origin) {
    // A peer does not set the replay clock: time records come from files.
    if (origin != Origin::FileLine && text[0] == '@')
        return;
    if (length > receiveCapacity)
        length = receiveCapacity;
    // The parser cuts its text apart, so it works on a copy and the log gets the sentence as
    // received.
    std::memcpy(sentence.data(), text, length);
    sentence[length] = '\0';
    handleSentence(sentence.data());
    // Logged whatever the answer was, so sentences that were refused or not recognised are in the
    // log too.
    writeLog(text, length);
}

void NmeaSource::writeLog(const char* text, std::size_t length) {
    // With a shared log, the owner's file, time offset and choice of time records all apply, which
    // keeps the stamps of several sources on one clock.
    NmeaSource* owner = logOwner.get();
    if (!owner)
        owner = this;
    if (!owner->logFile)
        return;
    if (owner->writesTimeRecords)
        std::fprintf(owner->logFile, "@TQTIM,%.3f\n", sceneTime() - owner->timeOffset);
    std::fwrite(text, 1, length, owner->logFile);
    std::fputc('\n', owner->logFile);
    // Each sentence is flushed, so the log is current up to the last one even if the program ends
    // abruptly.
    std::fflush(owner->logFile);
}
