// One OpenGL display list: its name is made at the first compile (a context
// is needed only then) and deleted with it when a context is current (a
// context that went took it along).
#pragma once

namespace kelp {

class DisplayList {
public:
    DisplayList() = default;
    ~DisplayList();
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    // Records what draw sends to GL, without drawing it; false when GL
    // gives no list name.
    template <class Draw>
    bool Compile(Draw&& draw) {
        if (!begin())
            return false;
        draw();
        end();
        return true;
    }
    // Draws what was recorded; nothing before the first compile.
    void Call() const;
    bool IsCompiled() const { return compiled; }
    unsigned int Name() const { return name; }

private:
    bool begin();
    void end();

    unsigned int name = 0;
    bool compiled = false;
};

}  // namespace kelp
