#include "utilities/Addressable.h"

#include "utilities/DottedAddress.h"
#include "utilities/HtmlText.h"

Addressable::Addressable(DottedAddress* node) { setAddress(node); }

Addressable::Addressable(const std::string& name) { Addressable::setName(name); }

Addressable::~Addressable() {
    if (DottedAddress* node = address) {
        address = nullptr;
        node->releaseItem(this);  // the node goes too when it has no children
    }
}

void Addressable::setName(const std::string& name) {
    if (name.empty())
        return;
    // The new node binds itself to this object and so releases the old one.
    new DottedAddress(this, name);
}

void Addressable::htmlInfo(std::ostream& out, short level) {
    const char* full = addressText();
    // Names come from scripts and files: escaped, they stay text on the page.
    out << "<h" << level << ">Addressable:</h" << level << ">"
        << ((full && *full) ? htmlEscaped(full) : std::string("Homeless...")) << "<br>";
}

void Addressable::setAddress(DottedAddress* node) {
    if (node == address)
        return;
    DottedAddress* old = address;
    // Bind the new node before letting the old one go: releasing the old node
    // may delete it, and with it an otherwise empty parent, which could be
    // the new node.
    address = node;
    if (node)
        node->setItem(this);
    if (old)
        old->releaseItem(this);
}

void Addressable::detachAddress(DottedAddress* node) {
    if (!node || node != address)
        return;
    address = nullptr;
    node->releaseItem(this);
}
