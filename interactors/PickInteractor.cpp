#include "interactors/PickInteractor.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/scene/PickRegistry.h"
#include "engine/scene/Pickable.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/DoubleClickInteractor.h"
#include "kelp/Selection.h"

bool PickInteractor::pickingEnabled = true;

namespace {

constexpr std::size_t pickWords = 2048;
// The side of the square of pixels around the pointer a pick looks in.
constexpr int PICK_PIXELS = 5;
constexpr std::uint32_t farthestDepth = 0xFFFFFFFFu;

// The kind bits of the button a mouse event names; all three buttons'
// when it names none.
std::uint16_t cutToButton(std::uint16_t kind, int type) {
    if (type & EventCode::Button1)
        return kind & 0x00F;
    if (type & EventCode::Button2)
        return kind & 0x0F0;
    if (type & EventCode::Button3)
        return kind & 0xF00;
    return kind;
}

}  // namespace

PickInteractor::PickInteractor() : Interactor("pickInteractor", 1) {}

PickInteractor* PickInteractor::getInstance() {
    static PickInteractor* instance = new PickInteractor();
    return instance;
}

void PickInteractor::registerPickable(Pickable* pickable, std::uint16_t flags) {
    PickRegistry::instance().registerPickable(pickable, flags);
}

void PickInteractor::clearPickFlags(Pickable* pickable, std::uint16_t flags) {
    PickRegistry::instance().clearPickFlags(pickable, flags);
}

void PickInteractor::unregisterPickable(Pickable* pickable) {
    PickRegistry::instance().unregisterPickable(pickable);
}

int PickInteractor::HandleInput(int type, Event* event) {
    if (!pickingEnabled || !event)
        return 0;
    Event* mouseEvent = nullptr;
    std::uint16_t kind = 0;
    if (type & EventCode::User) {
        const int code = type & ~EventCode::DataKindMask;
        if (code == (getClickEventType() & ~EventCode::DataKindMask))
            kind = 0x111;
        else if (code == (getDoubleClickEventType() & ~EventCode::DataKindMask))
            kind = 0x444;
        else
            return 0;
        // Only a mouse event the double-click interactor is raising now is
        // read through the value: a script may raise "click" with any word.
        void* carried = event->data.asPointer();
        if (!DoubleClickInteractor::isCarriedEvent(carried))
            return 0;
        mouseEvent = static_cast<Event*>(carried);
    } else {
        if (!(type & EventCode::Down))
            return 0;
        mouseEvent = event;
        kind = 0x222;
    }
    if (mouseEvent->data.asInt() >= 4)
        return 0;
    kind = cutToButton(kind, mouseEvent->type);
    Window3D* window = asWindow3D(dynamic_cast<ToglWindow*>(mouseEvent->source.get()));
    if (!window)
        return 0;
    pickView = window->getViewManager();
    Watch<Window3D> alive(window);
    window->pickedNothing(static_cast<unsigned char>(kind & 0xFF));
    if (!alive)
        return 0;
    return pickObject(kind, mouseEvent) ? 1 : 0;
}

bool PickInteractor::pickObject(std::uint16_t kind, Event* mouseEvent) {
    if (!mouseEvent)
        return false;
    Window3D* window = asWindow3D(dynamic_cast<ToglWindow*>(mouseEvent->source.get()));
    if (!window)
        return false;
    pickView = window->getViewManager();

    std::vector<std::uint32_t> buffer;
    bool drew = false;
    const int hits = drawForPick(kind, mouseEvent, window, buffer, drew);
    if (!drew)
        return false;
    const bool taken = offerHits(kind, mouseEvent, buffer.data(), buffer.size(), hits);
    return taken && (mouseEvent->type & EventCode::Button1);
}

int PickInteractor::drawForPick(std::uint16_t kind, Event* mouseEvent, Window3D* window,
                                std::vector<std::uint32_t>& buffer, bool& drew) {
    drew = false;
    PickRegistry& registry = PickRegistry::instance();
    if (registry.getEntries().empty())
        return 0;
    // Each window draws in a context of its own, and the press may come
    // while another's is current (the time bar's, an editor's): the pick
    // draws in this window's, under its own viewport.
    if (!window->makeCurrent())
        return 0;

    const double savedHint = Scene3D::interactivityHint;
    if (Scene3D::interactivityHint < 0.5)
        Scene3D::interactivityHint = 0.5;
    const short savedTransparency = window->getTransparencyLevel();
    window->setTransparencyLevel(0);
    // A pickable's drawing may close the window (a script it runs).
    Watch<Window3D> alive(window);
    ViewManager* view = pickView;

    // The pick matrix and the view are set up once for the whole pick:
    // screen-space pickables draw under the pick matrix alone with the
    // modelview unchanged, world-space ones under the pick matrix and the
    // view's eye and pose.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The pixel is picked in the viewport and with the eye that drew it:
    // side by side, those of the half it lies in.
    GLint pickViewport[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    if (view) {
        view->takeEyeAt(static_cast<double>(mouseEvent->x));
        if (const int* eye = view->getViewport(true))
            std::copy(eye, eye + 4, pickViewport);
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPickMatrix(static_cast<GLdouble>(mouseEvent->x),
                  static_cast<GLdouble>(pickViewport[3] - mouseEvent->y), PICK_PIXELS, PICK_PIXELS,
                  pickViewport);
    GLdouble screenProjection[16], screenModelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, screenProjection);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glGetDoublev(GL_MODELVIEW_MATRIX, screenModelview);
    GLdouble worldProjection[16], worldModelview[16];
    bool worldReady = false;
    auto makeWorldMatrices = [&] {
        if (worldReady)
            return;
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (view) {
            // The eye's set-up sets the window's viewport: the selection's
            // stays.
            glPushAttrib(GL_VIEWPORT_BIT);
            view->pushView(false);
            glGetDoublev(GL_PROJECTION_MATRIX, worldProjection);
            glGetDoublev(GL_MODELVIEW_MATRIX, worldModelview);
            view->popView();
            glPopAttrib();
        } else {
            std::copy(screenProjection, screenProjection + 16, worldProjection);
            glGetDoublev(GL_MODELVIEW_MATRIX, worldModelview);
        }
        worldReady = true;
    };

    // A pickable may delete entries while it draws: the list is copied.
    const std::vector<PickRegistry::Entry> entries = registry.getEntries();

    // Every name costs the GL's selection a batch of drawing of its own.
    // Among many pickables a coarse pass first draws them in groups, one
    // name a group, and the exact pass below then draws name by name only
    // the members of the groups that were hit, and the pickables that
    // cannot be drawn coarsely. A pickable outside every hit group has no
    // hit of its own, so the hits, their names, depths and order are those
    // of drawing every pickable name by name. When the first pass leaves
    // many (a column of things under the pointer puts a member in every
    // group), a second pass in small groups sorts the survivors before the
    // exact pass. (Further passes cost more than they save: the GL's
    // selection is slow per primitive too, not only per name.)
    // 1: drawn in the exact pass unless a coarse pass rules it out; 2: always.
    std::vector<char> exact;
    int projection = -1;  // the projection loaded: 0 screen, 1 world
    // One coarse pass over the members (entry indices), the member at
    // position p named p / group; rules out the members of groups without
    // a hit.
    auto coarsePass = [&](const std::vector<std::size_t>& members, std::size_t group) {
        const std::size_t groups = (members.size() + group - 1) / group;
        std::vector<char> drawn(members.size(), 0);
        std::vector<std::size_t> brokenGroups;
        // A record of two names a group, and room for pickables that name
        // their parts; an overflow keeps every group.
        std::vector<std::uint32_t> coarse(16 * groups + 64);
        kelp::Selection::begin(coarse.data(), static_cast<int>(coarse.size()), PICK_PIXELS,
                               PICK_PIXELS);
        // The group's name lies under a name of the pickables' own: one
        // that names its parts (records, waypoints, edges) loads their
        // names over that one, as it does over the name its object pushes
        // in the exact pass, and the group's name stays the first of
        // every record.
        kelp::Selection::pushName(0);
        kelp::Selection::pushName(0);
        std::size_t named = groups;
        const auto nameGroup = [&named](std::size_t g) {
            named = g;
            kelp::Selection::popName();
            kelp::Selection::loadName(static_cast<GLuint>(g));
            kelp::Selection::pushName(0);
        };
        for (std::size_t p = 0; p < members.size() && alive; ++p) {
            const std::size_t i = members[p];
            Pickable* pickable = registry.find(entries[i].name);
            if (!pickable)
                continue;
            if (named != p / group)
                nameGroup(p / group);
            const bool world = pickable->isPickable();
            if (world)
                makeWorldMatrices();
            if (projection != int(world)) {
                glMatrixMode(GL_PROJECTION);
                glLoadMatrixd(world ? worldProjection : screenProjection);
                glMatrixMode(GL_MODELVIEW);
                projection = int(world);
            }
            if (pickable->drawForCoarsePick(window)) {
                drawn[p] = 1;
                drew = true;
            } else {
                exact[i] = 2;
            }
            // Names a pickable left behind, or took away, would give the
            // next records another first name: its group is drawn name by
            // name, and the stack is made again.
            GLint depth = kelp::Selection::nameStackDepth();
            if (depth != 2) {
                brokenGroups.push_back(p / group);
                for (; depth > 0; --depth)
                    kelp::Selection::popName();
                kelp::Selection::pushName(static_cast<GLuint>(named));
                kelp::Selection::pushName(0);
            }
        }
        kelp::Selection::popName();
        kelp::Selection::popName();
        const GLint hits = kelp::Selection::end();
        std::vector<char> groupHit(groups, hits < 0 ? 1 : 0);
        for (std::size_t g : brokenGroups)
            groupHit[g] = 1;
        for (std::size_t at = 0, record = 0; hits > 0 && record < std::size_t(hits); ++record) {
            if (at + 3 > coarse.size())
                break;
            const std::uint32_t names = coarse[at];
            if (names > 0 && at + 3 < coarse.size() && coarse[at + 3] < groups)
                groupHit[coarse[at + 3]] = 1;
            at += 3 + std::size_t(names);
        }
        for (std::size_t p = 0; p < members.size(); ++p)
            if (exact[members[p]] == 1 && drawn[p] && !groupHit[p / group])
                exact[members[p]] = 0;
    };
    if (entries.size() >= coarsePickFrom) {
        exact.assign(entries.size(), 1);
        std::vector<std::size_t> members;
        members.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].flags & kind)
                members.push_back(i);
        coarsePass(members, coarsePickGroup);
        members.clear();
        for (std::size_t i = 0; i < entries.size() && alive; ++i)
            if (exact[i] == 1 && (entries[i].flags & kind))
                members.push_back(i);
        if (members.size() >= coarsePickFrom && alive)
            coarsePass(members, coarsePickSubgroup);
    }

    // Room for a record of a few names from every pickable left, so that a
    // crowd under the pointer rarely overflows; an overflow leaves no
    // usable count, and the exact pass is drawn again into a buffer four
    // times larger, up to a cap.
    std::size_t left = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if ((entries[i].flags & kind) && (exact.empty() || exact[i]))
            ++left;
    buffer.assign(std::min(maxSelectWords, std::max(pickWords, 6 * left)), 0u);
    GLint hits = -1;
    for (;;) {
        kelp::Selection::begin(buffer.data(), static_cast<int>(buffer.size()), PICK_PIXELS,
                               PICK_PIXELS);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const PickRegistry::Entry& entry = entries[i];
            if (!(entry.flags & kind) || (!exact.empty() && !exact[i]))
                continue;
            Pickable* pickable = registry.find(entry.name);
            if (!pickable)
                continue;
            const bool world = pickable->isPickable();
            if (!alive)
                break;
            if (world)
                makeWorldMatrices();
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixd(world ? worldProjection : screenProjection);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixd(world ? worldModelview : screenModelview);

            const GLint depth = kelp::Selection::nameStackDepth();
            kelp::Selection::pushName(entry.name);
            pickable->DrawForPick(window);
            // Names a pickable left behind would be put in front of every
            // later hit's names and send those picks to the wrong pickable.
            for (GLint leftNames = kelp::Selection::nameStackDepth(); leftNames > depth; --leftNames)
                kelp::Selection::popName();
            drew = true;
        }
        hits = kelp::Selection::end();
        if (hits >= 0 || !alive || buffer.size() >= maxSelectWords)
            break;
        buffer.assign(std::min(maxSelectWords, buffer.size() * 4), 0u);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    if (alive) {
        // The eye's set-up narrowed the viewport to its half.
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        window->setTransparencyLevel(savedTransparency);
    }
    Scene3D::interactivityHint = savedHint;
    return hits;
}

bool PickInteractor::offerHits(std::uint16_t kind, Event* mouseEvent, const std::uint32_t* buffer,
                               std::size_t words, int hits) {
    if (!buffer || hits <= 0)
        return false;
    PickRegistry& registry = PickRegistry::instance();
    std::array<std::uint32_t, pickWords> newBuffer{};
    std::uint32_t bestName = 0;
    std::uint32_t bestDepth = farthestDepth;
    bool taken = false;
    int count = 0;

    auto offer = [&]() {
        if (Pickable* pickable = registry.find(bestName))
            taken = pickable->picked(kind, mouseEvent, newBuffer.data(), count);
    };

    std::size_t at = 0;
    for (int record = 0; record < hits; ++record) {
        if (at + 3 > words)
            break;
        const std::uint32_t names = buffer[at];
        const std::uint32_t minDepth = buffer[at + 1];
        const std::uint32_t maxDepth = buffer[at + 2];
        const std::size_t first = at + 3;
        if (names > words - first)
            break;
        at = first + names;
        // Flat screen-space items lose against everything with real depth.
        const std::uint32_t depth = (minDepth == 0 && maxDepth == 0) ? farthestDepth : minDepth;
        if (names > 0 && depth <= bestDepth) {
            if (depth == bestDepth && bestName != 0 && !taken)
                offer();
            bestName = buffer[first];
            bestDepth = depth;
            count = 0;
            const std::uint32_t further =
                std::min<std::uint32_t>(names - 1, static_cast<std::uint32_t>(pickWords - 1));
            newBuffer[0] = further;
            std::copy(buffer + first + 1, buffer + first + 1 + further, newBuffer.begin() + 1);
        }
        ++count;
    }
    if (bestName != 0 && !taken)
        offer();
    return taken;
}
