#include "engine/Object.h"

#include <algorithm>

#include "engine/EventType.h"
#include "engine/InputMediator.h"
#include "engine/PosableStateBase.h"
#include "engine/Scene3D.h"
#include "utilities/SmartValue.h"

const char* const Object::baseKeywords[] = {"PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION",
                                            "ON",      "OFF",          ""};

float Object::heightExaggeration = 1.0f;
Object* Object::selectedObject = nullptr;
Object* Object::menuObject = nullptr;
TextureMap** Object::defaultTextureSlot = nullptr;
int* Object::sceneCounters[2] = {nullptr, nullptr};

namespace {

void raiseObjectChanged() {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

}  // namespace

Object::Object(uint16_t pickKinds) : PosableStateUser(nullptr), Pickable(pickKinds) {
    // A derived type's constructor, which runs later, installs its own.
    if (getKeywordCount() == 0)
        setKeywords(baseKeywords);
    bounds.clear();
}

Object::~Object() {
    if (modified)
        Scene3D::countEdited(false);
    if (selectedObject == this)
        selectObject(nullptr, false);
    if (menuObject == this)
        menuObject = nullptr;
    delete[] auxiliaryText;
}

int Object::perform(int argc, const char** argv, Tcl_Interp* interp) {
    return PosableStateUser::perform(argc, argv, interp);
}

void Object::takeIdFrom(Object* other) {
    if (!other || other == this)
        return;
    setId(other->getId());
    delete other;
}

int Object::getAttribute(SmartValue& value, int index) {
    switch (index) {
    case 0:
        value.setByte(wireframe);
        return 0;
    case 1:
        value.setInteger(visible);
        return 0;
    case 2:
        value.setInteger(colorMode);
        return 0;
    case 3:
        value.setInteger(useTextures);
        return 0;
    case 4:
        value.setByte(editable);
        return 0;
    case 5:
        value.setInteger(respondToPress);
        return 0;
    case 6:
        value.setInteger(respondToPress2);
        return 0;
    case 7: {
        const char* keyword = getKeyword(degradation);
        value.setStringRef(keyword ? keyword : "");
        return 0;
    }
    default:
        return 1;
    }
}

int Object::setAttribute(const SmartValue& value, int index) {
    switch (index) {
    case 0:
        wireframe = value.getBool();
        break;
    case 1:
        visible = value.getInt();
        break;
    case 2:
        colorMode = value.getInt();
        break;
    case 3:
        useTextures = value.getInt();
        break;
    case 4:
        editable = value.getBool();
        break;
    case 5:
        respondToPress = value.getInt() != 0;
        return 0;
    case 6:
        respondToPress2 = value.getInt() != 0;
        return 0;
    case 7: {
        const int found = keywordIndex(value.getString(), true, true);
        if (found < 0 || found == NUMBER_INDEX)
            return 1;
        degradation = found;
        return 0;
    }
    default:
        return 1;
    }
    raiseObjectChanged();
    return 0;
}

double Object::getViewScale() const {
    if (!bounds.isSet())
        return 0.0;
    const double extent = std::max(bounds.e - bounds.w, bounds.n - bounds.s);
    // A single point (or a line along z) has no extent to fit.
    if (!(extent > 0.0))
        return 0.0;
    return 0.25 / extent;
}

void Object::hide(int id) {
    if (id != getId() && id != -1)
        return;
    visible = 0;
    raiseObjectChanged();
}

void Object::show(int id) {
    if (id != getId() && id != -1)
        return;
    visible = 1;
    raiseObjectChanged();
}

Object* Object::findByName(const std::string& wanted) { return getName() == wanted ? this : nullptr; }

Object* Object::findById(int wanted) { return getId() == wanted ? this : nullptr; }

void Object::setTextureById(int wanted, TextureMap* newTexture) {
    if (wanted == getId())
        setTexture(newTexture);
}

void Object::setTexture(TextureMap* newTexture) {
    texture = newTexture;
    if (texture)
        applyTexture(texture);
    else if (defaultTextureSlot)
        applyTexture(*defaultTextureSlot);
}

TextureMap* Object::getTexture() const {
    if (texture)
        return texture;
    return defaultTextureSlot ? *defaultTextureSlot : nullptr;
}

void Object::setModified(bool flag) {
    if (flag == modified)
        return;
    modified = flag;
    Scene3D::countEdited(flag);
}

void Object::selectObject(Object* object, bool force) {
    if (object && !force && !object->editable)
        object = nullptr;
    if (object == selectedObject)
        return;
    if (selectedObject) {
        selectedObject->selected = false;
        selectedObject->handleActive = false;
    }
    selectedObject = object;
    if (object)
        object->selected = true;
    if (force && (!selectedObject || !selectedObject->editable))
        return;
    raiseObjectChanged();
}

void Object::setSceneCounters(int* first, int* second) {
    sceneCounters[0] = first;
    sceneCounters[1] = second;
}

void Object::setRenderWindow(Window3D* window) {
    if (window == renderWindow)
        return;
    renderWindow = window;
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(sceneChangedEvent());
}

void Object::setAuxiliaryText(const char* text) {
    delete[] auxiliaryText;
    auxiliaryText = copyString(text);
}

void Object::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    InputMediator::getInternal()->trigger(objectChangedEvent());
    InputMediator::getUser()->trigger(getObjectPoseChangedEventType(),
                                      EventValue(static_cast<const Addressable*>(posable)),
                                      EventValue(mask));
}
