// The base of a mission command's items: a scene object with the item's
// id, colours and size, listening on the "user" mediator for its own
// selection, which it reports to its command.
#pragma once

#include <memory>
#include <string>

#include "engine/events/Interactor.h"
#include "engine/scene/ObjectCollection.h"
#include "kelp/Xml.h"
#include "utilities/Mortal.h"

class MPCommand;

class MPItemBase : public ObjectCollection {
public:
    // The item's ear on the "user" mediator: it hears every event and
    // takes none.
    class Listener : public Interactor {
    public:
        explicit Listener(MPItemBase* item) : Interactor(1), item(item) {}
        int HandleInput(int type, Event* event) override;

    private:
        MPItemBase* item;
    };

    // Made by the registry: id 0, no command. An item that turns (a
    // handle) has a pose with an orientation, the others a position only.
    explicit MPItemBase(bool turns = false);
    // Reads the item's own part of the element (size and colours).
    MPItemBase(int id, MPCommand* command, kelp::Xml& xml, bool turns = false);
    ~MPItemBase() override;

    // A later element naming the item; the name is the command element's.
    virtual void command(kelp::Xml& xml, const std::string& commandName);
    int HandleInput(int type, Event* event);

    int getId() const { return id; }
    MPCommand* getCommand() const { return owner.get(); }
    const float* getColor() const { return colour; }
    const float* getSelectedColor() const { return selectedColour; }
    float getSize() const { return size; }
    Interactor* getListener() const { return listener.get(); }

protected:
    // The child elements of the item's element, in order; the cursor comes
    // back to the element.
    template <class Visit>
    static void eachChild(kelp::Xml& xml, Visit visit);

    int id = 0;
    float colour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float selectedColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float size = 0.5f;
    Watch<MPCommand> owner;

private:
    void readOwn(kelp::Xml& xml);
    void listen();

    std::unique_ptr<Listener> listener;
};

template <class Visit>
void MPItemBase::eachChild(kelp::Xml& xml, Visit visit) {
    const kelp::Xml::Place where = xml.place();
    if (xml.childNode()) {
        do {
            visit(xml.nodeName());
        } while (xml.nextNode());
    }
    xml.restore(where);
}
