// Typed values and typed arrays driven by the input: each step takes an
// operation byte and its arguments (numbers, indexes and texts) from the
// bytes that follow, on two values and two arrays. Texts come from the
// input; a borrowed text is one the harness keeps alive for the whole run,
// as the classes ask of their callers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "utilities/SmartArray.h"
#include "utilities/SmartValue.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool done() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    template <typename T>
    T raw() {
        T value{};
        uint8_t bytes[sizeof(T)] = {};
        for (auto& b : bytes)
            b = byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // A text: a length byte, then that many bytes (no NUL inside).
    std::string text() {
        const size_t length = byte();
        std::string out;
        for (size_t i = 0; i < length && !done(); ++i) {
            const char c = static_cast<char>(byte());
            out.push_back(c ? c : ' ');
        }
        return out;
    }
    // A small index, sometimes out of range on either side.
    int index() { return static_cast<int>(byte() % 40) - 4; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// Reads a text to its end, so that a freed or unterminated one shows.
size_t touch(const char* text) { return text ? std::strlen(text) : 0; }

void read(const SmartValue& value) {
    touch(value.getString());
    value.getInt();
    value.getFloat();
    value.getDouble();
    value.getBool();
    value.getPointer();  // a number only: never followed
    value.getTypeName();
    value.getFormat();
}

void read(const SmartArray& array) {
    touch(array.getString());
    array.getInt();
    array.getFloat();
    array.getDouble();
    array.getBool();
    array.getPointer();
    read(array.getCurrent());
    array.getSize();
    array.getCapacity();
    array.getCurrentIndex();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // Borrowed texts outlive every value and array below.
    std::deque<std::string> kept;
    auto keep = [&](std::string text) -> char* {
        kept.push_back(std::move(text));
        return kept.back().data();
    };
    SmartValue values[2];
    SmartArray arrays[2];

    for (int step = 0; step < 2000 && !in.done(); ++step) {
        const uint8_t op = in.byte();
        SmartValue& v = values[op >> 7];
        SmartArray& a = arrays[op >> 7];
        SmartArray& other = arrays[1 - (op >> 7)];
        switch (op & 0x3f) {
        // Values.
        case 0: v.setInteger(in.raw<int>()); break;
        case 1: v.setFloat(in.raw<float>()); break;
        case 2: v.setPointer(reinterpret_cast<void*>(in.raw<uintptr_t>())); break;
        case 3: v.setByte(in.byte()); break;
        case 4: v.setString(strdup(in.text().c_str()), false); break;
        case 5: v.setString(keep(in.text()), true); break;
        case 6: v.setStringRef(keep(in.text())); break;
        case 7: v = values[1 - (op >> 7)]; break;
        case 8: { SmartValue copy(v); read(copy); v = copy; } break;
        case 9: { const SmartValue& same = v; v = same; } break;
        case 10: read(v); break;
        case 11: v.setString(nullptr, in.byte() & 1); break;
        case 12: v.setDouble(in.raw<double>()); break;
        // Arrays.
        case 16: {
            const int count = in.index();
            // Every type, Double (6) among them, and invalid ones.
            const int type = in.byte() % 8;
            a.allocate(count, type, in.byte() & 1);
        } break;
        case 17: a.clear(); break;
        case 18: a.select(in.index()); break;
        case 19: a.setInteger(in.raw<int>()); break;
        case 20: a.setFloat(in.raw<float>()); break;
        case 21: a.setPointer(reinterpret_cast<void*>(in.raw<uintptr_t>())); break;
        case 22:
            // A borrowing array keeps only what others keep alive.
            if (a.isBorrowed())
                a.setString(keep(in.text()), true);
            else
                a.setString(strdup(in.text().c_str()), false);
            break;
        case 23: a.setString(keep(in.text()), true); break;
        case 24: a.setStringRef(keep(in.text())); break;
        case 25: a.storeCurrent(); break;
        case 26: a.insertAt(in.index()); break;
        case 27: a.removeAt(in.index()); break;
        case 28: a = other; break;
        case 29: { SmartArray copy(a); read(copy); other = std::move(copy); } break;
        case 30: { SmartArray moved(std::move(a)); read(moved); read(a); a = moved; } break;
        case 31: a = std::move(other); break;
        case 32: { const SmartArray& same = a; a = same; } break;
        case 33: read(a); break;
        case 35: a.setDouble(in.raw<double>()); break;
        case 36: a.widenToDouble(); break;
        case 34:
            // Walk every element through select.
            for (int i = -1; i <= a.getSize(); ++i)
                read(a.select(i));
            break;
        default: break;
        }
    }
    for (const SmartValue& v : values)
        read(v);
    for (const SmartArray& a : arrays)
        read(a);
    return 0;
}
