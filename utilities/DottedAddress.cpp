#include "utilities/DottedAddress.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>

#include "utilities/Addressable.h"
#include "utilities/Mortal.h"
#include "utilities/ReplacingFile.h"

namespace {

void writeTo(FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// One component of a pattern address: literal pieces, type filters and
// whether the name may begin or end with anything.
struct ComponentPattern {
    std::vector<std::string> pieces;
    std::vector<std::string> types;
    bool startsOpen = false;
    bool endsOpen = false;
    bool endsWithType = false;

    explicit ComponentPattern(const std::string& component) {
        parse(component);
        // No literal piece after the last type filter ("ab*{Vessel}"): the
        // name may end with anything.
        if (endsWithType)
            endsOpen = true;
    }

    void parse(const std::string& component) {
        size_t pos = 0;
        while (pos < component.size()) {
            const char c = component[pos];
            if (c == '{' || c == '|') {
                endsWithType = true;
                size_t end = component.find('|', pos + 1);
                if (end == std::string::npos)
                    end = component.find('}', pos + 1);
                if (end == std::string::npos) {
                    types.push_back(component.substr(pos + 1));
                    return;
                }
                types.push_back(component.substr(pos + 1, end - pos - 1));
                pos = end + 1;
                continue;
            }
            const size_t star = component.find('*', pos);
            if (star == std::string::npos) {
                pieces.push_back(component.substr(pos));
                endsWithType = false;
                return;
            }
            if (star > pos) {
                pieces.push_back(component.substr(pos, star - pos));
                endsWithType = false;
            } else {
                startsOpen = true;
            }
            pos = star + 1;
            if (pos >= component.size())
                endsOpen = true;
        }
    }

    bool typeMatches(const Addressable* item) const {
        if (types.empty())
            return true;
        if (!item)
            return false;  // without an item there is no type to compare
        const std::string type = item->typeName();
        return std::find(types.begin(), types.end(), type) != types.end();
    }

    bool nameMatches(const std::string& name) const {
        if (pieces.empty()) {
            if (!types.empty() || startsOpen || endsOpen)
                return true;
            return name.empty();
        }
        size_t pos = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const size_t found = name.find(pieces[i], pos);
            if (found == std::string::npos)
                return false;
            if (i == 0 && !startsOpen && found != 0)
                return false;
            pos = found + pieces[i].size();
        }
        return endsOpen || pos == name.size();
    }
};

// The items of destroyed nodes that end with their node. A subtree goes node
// by node; they are released once the outermost destruction is over, since
// their endings may run scripts, which then find the tree settled.
int destructionDepth = 0;

std::vector<Watch<Addressable>>& itemsEndingWithNode() {
    // Never freed: nodes are destroyed during exit too.
    static auto* items = new std::vector<Watch<Addressable>>;
    return *items;
}

void releaseItemsEndingWithNode() {
    std::vector<Watch<Addressable>>& pending = itemsEndingWithNode();
    while (!pending.empty()) {
        std::vector<Watch<Addressable>> now;
        now.swap(pending);
        for (const Watch<Addressable>& watched : now)
            if (Addressable* item = watched.get())
                item->release();
    }
}

}  // namespace

DottedAddress::DottedAddress(Addressable* item, const std::string& name) : name(name) {
    setItem(item);
}

DottedAddress::~DottedAddress() {
    inDestructor = true;
    ++destructionDepth;
    if (Addressable* it = item) {
        item = nullptr;
        it->detachAddress(this);  // the object lives on without a node
        if (!it->isDying() && it->endsWithNode())
            itemsEndingWithNode().emplace_back(it);
    }
    if (DottedAddress* p = parent) {
        parent = nullptr;
        p->removeChild(this);
    }
    std::vector<DottedAddress*> listedBy;
    listedBy.swap(holders);
    for (DottedAddress* holder : listedBy)
        holder->removeChild(this);
    // Children listed here but owned elsewhere are let go first: one of them
    // may hang below an owned child and die with it, and must then no longer
    // report to this node.
    for (int i = 0; i < numChildren; ++i) {
        DottedAddress* child = children[i];
        if (child->parent != this) {
            auto& h = child->holders;
            h.erase(std::remove(h.begin(), h.end(), this), h.end());
            children[i] = nullptr;
        }
    }
    for (int i = 0; i < numChildren; ++i)
        delete children[i];
    delete[] children;
    if (--destructionDepth == 0)
        releaseItemsEndingWithNode();
}

DottedAddress* DottedAddress::getChild(int index) const {
    if (index < 0 || index >= numChildren)
        return nullptr;
    return children[index];
}

const std::string& DottedAddress::getFullName() {
    if (name.empty() || !parent)
        return name;
    if (cachedFullName.empty())
        cachedFullName = parent->getFullName() + "." + name;
    return cachedFullName;
}

bool DottedAddress::setName(const std::string& newName) {
    if (newName.empty())
        return false;
    name = newName;
    clearCachedAddress();
    return true;
}

void DottedAddress::addChild(DottedAddress* child) {
    // A node may not become its own descendant: lookups, dumps and the
    // destructor would never end.
    if (!child || child == this || child->reaches(this))
        return;
    // An owned child knows its slot; a child listed here without being
    // owned names this node among its holders. Neither needs a scan of the
    // siblings, so adding N children stays near linear.
    auto& h = child->holders;
    const bool listed =
        child->parent == this || std::find(h.begin(), h.end(), this) != h.end();
    if (!listed) {
        if (numChildren == capacity) {
            const int grownCapacity = capacity < 4 ? 4 : capacity * 2;
            DottedAddress** grown = new DottedAddress*[grownCapacity]();
            std::copy(children, children + numChildren, grown);
            delete[] children;
            children = grown;
            capacity = grownCapacity;
        }
        child->slot = numChildren;
        children[numChildren++] = child;
    }
    if (!child->parent) {
        child->parent = this;
        h.erase(std::remove(h.begin(), h.end(), this), h.end());
        if (listed)
            child->slot = indexOf(child);
        child->clearCachedAddress();
    } else if (child->parent != this && !listed) {
        // Listed here as well, but it keeps its parent.
        h.push_back(this);
    }
}

int DottedAddress::indexOf(const DottedAddress* child) const {
    // The slot of the owner's array; a dying node has let go of its parent
    // pointer already but still knows its slot.
    if (child->slot >= 0 && child->slot < numChildren && children[child->slot] == child)
        return child->slot;
    for (int i = 0; i < numChildren; ++i)
        if (children[i] == child)
            return i;
    return -1;
}

bool DottedAddress::detachChild(DottedAddress* child) {
    const int index = indexOf(child);
    if (index < 0)
        return false;
    DottedAddress* moved = children[numChildren - 1];
    children[index] = moved;
    if (moved->parent == this)
        moved->slot = index;
    children[--numChildren] = nullptr;
    if (child->parent == this) {
        child->parent = nullptr;
        child->slot = -1;
        child->clearCachedAddress();
    } else {
        auto& h = child->holders;
        h.erase(std::remove(h.begin(), h.end(), this), h.end());
    }
    return true;
}

// A node whose parent is being destroyed is left to that parent's destructor.
bool DottedAddress::parentDeletesMe() const { return parent && parent->inDestructor; }

void DottedAddress::deleteIfEmpty() {
    if (item || numChildren > 0 || parentDeletesMe())
        return;
    writeTo(stdout, "FIX: deleting this!!!! SCARY\n");
    delete this;
}

void DottedAddress::removeChild(DottedAddress* child) {
    if (!child || inDestructor)
        return;
    if (detachChild(child))
        deleteIfEmpty();
}

void DottedAddress::reparent(DottedAddress* newParent) {
    if (!newParent || inDestructor || reaches(newParent))
        return;
    DottedAddress* old = parent;
    if (old)
        old->detachChild(this);
    parent = nullptr;
    newParent->addChild(this);
    clearCachedAddress();
    // Only now may the old parent go away: the new parent is safely held.
    if (old && old != newParent)
        old->deleteIfEmpty();
}

void DottedAddress::takeChildrenOf(DottedAddress* other) {
    if (!other || other == this || inDestructor || other->inDestructor || reaches(other) ||
        other->reaches(this))
        return;
    // A list of pairs, not recursion: a script may hang a deep chain.
    std::vector<std::pair<DottedAddress*, DottedAddress*>> pending{{other, this}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        // A copy: moving a child changes the array. Only owned children
        // move; one merely listed there stays with its owner.
        std::vector<DottedAddress*> moving;
        for (int i = 0; i < from->numChildren; ++i)
            if (from->children[i]->parent == from)
                moving.push_back(from->children[i]);
        for (DottedAddress* child : moving) {
            DottedAddress* same = nullptr;
            for (int i = 0; i < to->numChildren && !same; ++i)
                if (to->children[i]->name == child->name)
                    same = to->children[i];
            if (same)
                pending.emplace_back(child, same);
            else
                child->reparent(to);
        }
    }
}

void DottedAddress::clearCachedAddress() {
    cachedFullName.clear();
    for (int i = 0; i < numChildren; ++i)
        if (children[i]->parent == this)
            children[i]->clearCachedAddress();
}

bool DottedAddress::reaches(const DottedAddress* node) const {
    std::unordered_set<const DottedAddress*> seen;
    std::vector<const DottedAddress*> pending{this};
    while (!pending.empty()) {
        const DottedAddress* at = pending.back();
        pending.pop_back();
        if (at == node)
            return true;
        if (!seen.insert(at).second)
            continue;
        for (int i = 0; i < at->numChildren; ++i)
            pending.push_back(at->children[i]);
    }
    return false;
}

void DottedAddress::setItem(Addressable* newItem) {
    if (newItem == item)
        return;
    // The node stays alive while its item changes, even without children.
    if (Addressable* old = item) {
        item = nullptr;
        old->detachAddress(this);
    }
    item = newItem;
    if (newItem)
        newItem->setAddress(this);
}

void DottedAddress::replaceItem(Addressable* newItem) {
    if (!newItem)
        return;
    setItem(newItem);
}

void DottedAddress::releaseItem(Addressable* oldItem) {
    if (!oldItem || inDestructor || oldItem != item)
        return;
    item = nullptr;
    oldItem->detachAddress(this);
    if (numChildren == 0 && !parentDeletesMe())
        delete this;
}

// A pattern step may be reached from many nodes along many paths ("#..."
// repeated searches below every node found by the step before), but its
// answer depends only on the node and the rest of the address. Remembering
// each answer keeps a lookup within nodes x steps instead of exponential.
struct DottedAddress::Lookup {
    enum Kind : unsigned char { PATTERN = 1, DESCENDANTS = 2 };

    // The answers, in an open-addressed table: a lookup stores a few dozen
    // to a few thousand of them, and a node-based map would allocate each.
    class Answers {
    public:
        // The stored answer for (node, start, kind), or null with known false.
        DottedAddress* get(const DottedAddress* node, size_t start, Kind kind, bool& known) const {
            known = false;
            if (slots.empty())
                return nullptr;
            for (size_t i = hash(node, start, kind) & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
                const Slot& slot = slots[i];
                if (!slot.node)
                    return nullptr;
                if (slot.node == node && slot.start == start && slot.kind == kind) {
                    known = true;
                    return slot.answer;
                }
            }
        }
        void put(const DottedAddress* node, size_t start, Kind kind, DottedAddress* answer) {
            if (2 * (used + 1) > slots.size())
                grow();
            insert(Slot{node, start, answer, kind});
            ++used;
        }

    private:
        struct Slot {
            const DottedAddress* node;
            size_t start;
            DottedAddress* answer;
            Kind kind;
        };
        static size_t hash(const DottedAddress* node, size_t start, Kind kind) {
            uint64_t h = reinterpret_cast<uintptr_t>(node) ^ ((start * 4 + kind) << 40);
            h ^= h >> 33;  // mixed so that the low bits, which index the table, vary
            h *= 0xff51afd7ed558ccdULL;
            h ^= h >> 33;
            return static_cast<size_t>(h);
        }
        void insert(const Slot& entry) {
            size_t i = hash(entry.node, entry.start, entry.kind) & (slots.size() - 1);
            while (slots[i].node)
                i = (i + 1) & (slots.size() - 1);
            slots[i] = entry;
        }
        void grow() {
            std::vector<Slot> old(slots.empty() ? 64 : slots.size() * 2, Slot{});
            old.swap(slots);
            for (const Slot& entry : old)
                if (entry.node)
                    insert(entry);
        }

        std::vector<Slot> slots;
        size_t used = 0;
    };

    // Each step of a pattern nests a few calls, even where it stays on the
    // same node: an address of many thousands of steps would overflow the
    // stack, so such a lookup is given up and finds nothing.
    static constexpr int kMaxNesting = 4096;

    // Counts one level of nesting while it lives; false once the lookup is
    // given up.
    class Nest {
    public:
        explicit Nest(Lookup& lookup) : lookup(lookup) {
            if (++lookup.nesting > kMaxNesting)
                lookup.givenUp = true;
        }
        ~Nest() { --lookup.nesting; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        explicit operator bool() const { return !lookup.givenUp; }

    private:
        Lookup& lookup;
    };

    explicit Lookup(const std::string& address) : address(address) {}

    const std::string& address;
    Answers answers;
    int nesting = 0;
    bool givenUp = false;
};

DottedAddress* DottedAddress::find(const std::string& address, bool pattern) {
    if (address.empty())
        return nullptr;
    Lookup lookup(address);
    DottedAddress* found = findFrom(lookup, 0, pattern);
    return lookup.givenUp ? nullptr : found;
}

DottedAddress* DottedAddress::findFrom(Lookup& lookup, size_t start, bool pattern) {
    const std::string& address = lookup.address;
    const Lookup::Nest nest(lookup);
    if (!nest || start >= address.size())
        return nullptr;
    // Exact steps follow one child each, so only pattern steps can be reached
    // twice; their answers are remembered.
    if (pattern) {
        bool known;
        DottedAddress* answer = lookup.answers.get(this, start, Lookup::PATTERN, known);
        if (known)
            return answer;
    }
    const bool remember = pattern;

    size_t at = start;
    if (address[at] == '#') {
        pattern = true;
        ++at;
    }
    // A leading dot means "from the root" when searching from the root.
    if (at < address.size() && address[at] == '.' && name.empty())
        ++at;
    DottedAddress* found = nullptr;
    if (at < address.size()) {
        const size_t dot = address.find('.', at);
        const bool hasRest = dot != std::string::npos;
        const std::string first =
            address.substr(at, hasRest ? dot - at : std::string::npos);
        const size_t restStart = hasRest ? dot + 1 : address.size();
        if (pattern) {
            found = findPattern(lookup, first, hasRest, restStart);
        } else {
            for (int i = 0; i < numChildren; ++i) {
                if (children[i]->name == first) {
                    found = hasRest ? children[i]->findFrom(lookup, restStart, false)
                                    : children[i];
                    break;
                }
            }
        }
    }
    if (remember)
        lookup.answers.put(this, start, Lookup::PATTERN, found);
    return found;
}

DottedAddress* DottedAddress::findPattern(Lookup& lookup, const std::string& component,
                                          bool hasRest, size_t restStart) {
    const std::string& address = lookup.address;
    if (component.empty() && hasRest && restStart < address.size() &&
        address[restStart] == '.') {
        const size_t from = address.find_first_not_of('.', restStart);
        if (from == std::string::npos)
            return nullptr;
        return descendantSearch(lookup, from);
    }
    const ComponentPattern pattern(component);
    for (int i = 0; i < numChildren; ++i) {
        DottedAddress* child = children[i];
        if (!pattern.typeMatches(child->item) || !pattern.nameMatches(child->name))
            continue;
        if (!hasRest)
            return child;
        if (DottedAddress* found = child->findFrom(lookup, restStart, true))
            return found;
    }
    return nullptr;
}

DottedAddress* DottedAddress::descendantSearch(Lookup& lookup, size_t start) {
    const Lookup::Nest nest(lookup);
    if (!nest)
        return nullptr;
    bool known;
    DottedAddress* found = lookup.answers.get(this, start, Lookup::DESCENDANTS, known);
    if (known)
        return found;
    found = findFrom(lookup, start, true);
    for (int i = 0; !found && i < numChildren; ++i)
        found = children[i]->descendantSearch(lookup, start);
    lookup.answers.put(this, start, Lookup::DESCENDANTS, found);
    return found;
}

Addressable* DottedAddress::findItem(const std::string& address, bool pattern) {
    DottedAddress* node = find(address, pattern);
    return node ? node->item : nullptr;
}

void DottedAddress::writeEdges(std::ostream& out, int depth, int step) const {
    for (int i = 0; i < numChildren; ++i) {
        out << std::string(depth, '\t') << '\t' << name << " -> " << children[i]->name
            << "; // " << i << "\n";
        children[i]->writeEdges(out, depth + step, step);
    }
}

bool DottedAddress::writeGraphViz(const std::string& fileName) {
    if (fileName.empty()) {
        writeTo(stderr, "ERROR: writeGraphViz needs a file name\n");
        return false;
    }
    const std::string target = fileName + ".dot";
    writeTo(stdout, "Opened " + target + "\n");

    std::ostringstream graph;
    graph << "digraph " << fileName << " {" << "\n";
    writeEdges(graph, 0, 0);
    graph << "} // digraph " << fileName << "\n";
    const std::string text = graph.str();

    // Written beside the target under a temporary name and renamed into
    // place, so an old graph is never left half overwritten.
    ReplacingFile file(target);
    if (!file.Open()) {
        writeTo(stderr, "ERROR: writeGraphViz unable to open file (" + fileName + ")\n");
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), file.Stream());
    if (!file.Commit()) {
        writeTo(stderr, "ERROR: writeGraphViz unable to write file (" + fileName + ")\n");
        return false;
    }
    return true;
}

void DottedAddress::printTree(int depth) {
    std::ostringstream out;
    writeEdges(out, depth < 0 ? 0 : depth, 1);
    writeTo(stdout, out.str());
}

DottedAddress* DottedAddress::root() {
    // Never deleted: addresses may be looked up and released during exit.
    static DottedAddress* const theRoot = new DottedAddress(new Addressable(), "");
    return theRoot;
}
